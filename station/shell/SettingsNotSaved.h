#pragma once

#include <wx/string.h>

class EventLogStore;

// A setting the station could not keep (a settings file not saved, the autostart entry not
// written or removed): one event-log row, booked to whoever is logged in, and one line on
// standard error. `what` names the file or setting, what failed and why.
void BookSettingsNotSaved(EventLogStore& log, const wxString& what);
