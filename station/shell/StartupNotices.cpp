#include "StartupNotices.h"

#include <cstdio>
#include <vector>

#include <wx/intl.h>

#include "EventLogStore.h"
#include "LogEventCode.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "SettingsRecovery.h"

namespace {

struct StartupMessage {
    wxString text;
    wxString caption;
    long style = 0;
};

// Only the GUI thread gives start-up messages.
struct StartupMessages {
    std::vector<StartupMessage> waiting;
    bool released = false;
};

StartupMessages& Messages()
{
    static StartupMessages messages;
    return messages;
}

}  // namespace

void ShowStartupMessage(const wxString& text)
{
    ShowStartupMessage(text, "Message", wxOK | wxICON_INFORMATION | wxCENTRE);
}

void ShowStartupMessage(const wxString& text, const wxString& caption, long style)
{
    if (Messages().released) {
        ShowMessage(text, caption, style);
        return;
    }
    Messages().waiting.push_back({text, caption, style});
}

void ReleaseStartupMessages(const std::function<bool()>& stopRequested)
{
    StartupMessages& messages = Messages();
    messages.released = true;
    while (!messages.waiting.empty()) {
        // Taken off first: a box closed by a stop request is not shown again.
        const StartupMessage message = messages.waiting.front();
        messages.waiting.erase(messages.waiting.begin());
        ShowMessage(message.text, message.caption, message.style);
        if (stopRequested && stopRequested())
            return;
    }
}

void ReportUnshownStartupMessages()
{
    for (const StartupMessage& message : Messages().waiting)
        std::fprintf(stderr, "station: %s: %s\n", static_cast<const char*>(message.caption.utf8_str()),
                     static_cast<const char*>(message.text.utf8_str()));
    Messages().waiting.clear();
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
    (void)log.Open();  // a failure shows in each row's write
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
