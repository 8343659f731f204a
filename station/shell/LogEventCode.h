#pragma once

#include <vector>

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
    LogNetLocked = 90012,        // remote logins from an address or for a name refused for a while
    LogSettingsDamaged = 90013,  // a settings file could not be read; the value says what was done
    LogEventLogDamaged = 90014,  // the month's event log could not be read and was set aside
    LogDiskFault = 90015,        // a record drive failed, vanished or is full of other files
    LogNetFault = 90016,         // a port for viewers could not be bound or was bound after all, or a viewer was dropped
    LogRecordFault = 90017,      // a camera's pictures cannot be recorded
    LogDeviceFault = 90018,      // a serial device (alarm controller, PTZ port) failed or works again
    LogLastCode = LogDeviceFault,
    // Codes apart from the run above.
    LogSettingsNotSaved = 90024,  // a settings file or the autostart entry could not be written; the value says which and why
};

// The English text of a code ("Login", ... "Log Damaged"), empty for any other code.
wxString GetEventTextUntranslated(int code);

// The text shown for a code, through the message catalog; empty for any other code.
wxString GetEventText(int code);

// Every code that has a text, in order.
std::vector<int> AllEventCodes();
