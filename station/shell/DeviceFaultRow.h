#pragma once

#include <wx/string.h>

class EventLogStore;

// A serial device that failed or works again (the alarm controller, a PTZ port): one Device
// Fault row, booked to whoever is logged in, and one line on standard error.
void BookDeviceFault(EventLogStore& log, const wxString& what);
