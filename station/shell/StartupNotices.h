#pragma once

#include <wx/string.h>

class EventLogStore;

// Start-up messages: a box with the caption "Message", an OK button and the information icon,
// centred; the text as given (callers translate it).
void ShowStartupMessage(const wxString& text);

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
