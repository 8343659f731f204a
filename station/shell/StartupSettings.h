#pragma once

#include <wx/string.h>

// The video standard and display mode start-up runs with, as stored in the system settings file
// (Init_Settings): the values the first-run dialog chose last.
struct StartupChoice {
    int videoStandard = 1;  // 0 NTSC, 1 PAL
    int videoMode = 0;      // 0..3
};

// Reads the stored choice. An unusable stored value cannot start the engine, so the standard
// is read as the dialog's radio button does (0 NTSC, any other PAL). A missing mode is the RGB
// off-screen mode.
StartupChoice ReadStoredStartupChoice(const wxString& sysBasePath = "config/SysBase.xml");

// After the display failed to start: the first-run dialog shows at the next start.
bool RequestFirstRunDialog(const wxString& sysBasePath = "config/SysBase.xml");
