#include "StartupNotices.h"

#include <wx/intl.h>

#include "EventLogStore.h"
#include "LogEventCode.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "SettingsRecovery.h"

void ShowStartupMessage(const wxString& text)
{
    ShowMessage(text, "Message", wxOK | wxICON_INFORMATION | wxCENTRE);
}

bool RecoverSettingsAtStart()
{
    SettingsRecovery recovery("config", ProgramFolder() + "/defaults/config",
                              plat::Protector(plat::Protector::DefaultKeyPath()));
    const bool usable = recovery.CheckAll();
    for (const SettingsRepair& repair : recovery.Repairs())
        ShowStartupMessage(repair.text);
    StartupSettingsRepairs() = recovery.Repairs();
    return usable;
}

void WriteSettingsRepairRows(EventLogStore& log)
{
    for (const SettingsRepair& repair : StartupSettingsRepairs())
        log.WriteLog(wxString(), LogSettingsDamaged, repair.text);
}

void ReportSetAsideEventLog(EventLogStore& log)
{
    if (const auto aside = log.TakeSetAsideFile())
        ShowStartupMessage(wxString::Format(
            _("The event log file was damaged and is kept as %s; a new log file for this month was started."),
            wxString::FromUTF8(aside->string())));
}
