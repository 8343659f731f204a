#include "StartupNotices.h"

#include <cstdio>
#include <vector>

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
    std::vector<SettingsRepair>& pending = StartupSettingsRepairs();
    for (const SettingsRepair& repair : pending)
        if (!log.WriteLog(wxString(), LogSettingsDamaged, repair.text))
            std::fprintf(stderr, "station: the event log did not store the settings repair \"%s\"\n",
                         static_cast<const char*>(repair.text.utf8_str()));
    // Booked once: a start that ends later finds nothing left to book.
    pending.clear();
}

void WritePendingSettingsRepairRows()
{
    // The repairs are done on disk already; a start that ends before the main window books them
    // (a stop request while a box is up, a failure) must not lose them, or the next start, finding
    // good files, never tells of the damage.
    if (StartupSettingsRepairs().empty())
        return;
    EventLogStore log;
    log.Open();  // a failure shows in each row's write
    WriteSettingsRepairRows(log);
}

void ReportEventLogAtStart(EventLogStore& log)
{
    if (log.HasFault(EventLogStore::Fault::Open))
        ShowStartupMessage(_("The event log cannot be written: the station records no events. "
                             "Standard error says why."));
    if (const auto aside = log.TakeSetAsideFile())
        ShowStartupMessage(wxString::Format(
            _("The event log file was damaged and is kept as %s; a new log file for this month was started."),
            wxString::FromUTF8(aside->string())));
}
