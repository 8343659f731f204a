#pragma once

#include <wx/string.h>

#include "XmlSettingsFile.h"

// The first-run choices: what the engine needs before it starts (video standard, display mode)
// and the HTTP service's switch and port.
struct InitSetValues {
    bool startHttp = true;
    int httpPort = 80;
    bool showInitSet = false;  // offer the first-run dialog at the next start
    int videoStandard = 0;     // 0 NTSC, 1 PAL
    int videoMode = 0;         // 0 overlay 1, 1 overlay 2, 2 YUV, 3 RGB
};

enum class FirstRunDecision {
    Skip,                 // ShowInitSet is not set: the stored values are used
    Show,                 // the dialog is shown
    SkipOnceAfterReboot,  // the station restarted after its own timed reboot; shown next time
};

// The first-run settings as stored: Init_Settings of SysBase.xml and Net_Port of NetBase.xml in
// the configuration folder. Files that cannot be loaded leave the values at their defaults.
class InitSetSettings {
public:
    explicit InitSetSettings(const wxString& configFolder = "config");

    // Loads both files and reads the five values (each parsed with "%d"; a missing or
    // unreadable value keeps the default). Any stored standard other than 0 is PAL.
    void Load();

    const InitSetValues& Values() const { return m_values; }

    // Whether the dialog is due. After a timed reboot (AutoReboot/CloseByAutoRun not 0, read only
    // when ShowInitSet is set) the mark is cleared to "0" and saved, and the dialog is skipped
    // this once.
    FirstRunDecision Decide();

    // Writes the values into both loaded files and saves them; false when a file could not be
    // written (the settings file reports why on the log).
    bool Save(const InitSetValues& values);

    static bool IsValidHttpPort(int port) { return port >= 1 && port <= 65535; }

    // Reads a port typed into the field the way "%d" does: optional blanks and sign, then digits;
    // anything after them is ignored. False when the text does not start with a number. Numbers
    // beyond the int range read as INT_MAX or INT_MIN, which no port is.
    static bool ParsePort(const wxString& text, int& port);

    const wxString& SystemPath() const { return m_systemPath; }
    const wxString& NetworkPath() const { return m_networkPath; }

private:
    wxString m_systemPath;
    wxString m_networkPath;
    XmlSettingsFile m_system;
    XmlSettingsFile m_network;
    InitSetValues m_values;
};
