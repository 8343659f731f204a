#pragma once

#include <functional>

#include <wx/defs.h>
#include <wx/string.h>

class EventLogStore;

// Start-up messages: a box with the caption "Message", an OK button and the information icon,
// centred; the text as given (callers translate it). Until the station records and serves, the
// messages wait (see ReleaseStartupMessages): a box up before then would hold up the whole start
// until someone presses OK, and after an unattended restart nobody may be there to press it.
void ShowStartupMessage(const wxString& text);
// Any other message that the start may give (a missing PTZ folder): waits as a start-up message
// does, and once they are released shows at once.
void ShowStartupMessage(const wxString& text, const wxString& caption, long style);

// Shows the waiting messages, oldest first, then lets every later one show at once. Stops early
// when `stopRequested` says so after a box closed (the stop closed it); the rest stay waiting.
void ReleaseStartupMessages(const std::function<bool()>& stopRequested = {});
// A start that ends with messages still waiting (a stop request came first) says each on
// standard error, so none is lost; the boxes are not shown any more.
void ReportUnshownStartupMessages();

// Checks and mends the settings files in "config" before anything reads them (the shipped
// copies lie in "defaults/config" beside the program), telling the operator about each repair.
// False when the station cannot start.
bool RecoverSettingsAtStart();

// The repairs of this start-up as event-log rows, and a message when the month's log file had
// to be set aside.
// Each repair is booked once: the rows written are no longer pending.
void WriteSettingsRepairRows(EventLogStore& log);
// Books the repairs not booked yet into this month's log file, for a start that ends before the
// main window has booked them.
void WritePendingSettingsRepairRows();
// Tells the operator at start when the month's log file had to be set aside, or when the log
// cannot be written at all (the reason is on standard error).
void ReportEventLogAtStart(EventLogStore& log);
