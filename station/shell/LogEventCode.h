#pragma once

#include <wx/string.h>

// The codes the station books into its event log.
enum LogEventCode : int {
    LogLogin = 90000,
    LogLogout = 90001,
    LogLockControl = 90002,  // never written; shown for rows that carry it
    LogSignalRecovered = 90003,
    LogSignalLost = 90004,
    LogClearDisk = 90005,
    LogMotionRecord = 90006,  // never written; shown for rows that carry it
    LogEnterPlayback = 90007,
    LogLeavePlayback = 90008,
    LogEnterSystem = 90009,
    LogLeaveSystem = 90010,
    LogNetLogon = 90011,
};

// The English text of a code ("Login", ... "Net Logon"), empty for any other code.
wxString GetEventTextUntranslated(int code);

// The text shown for a code, through the message catalog; empty for any other code.
wxString GetEventText(int code);
