#include "StartupSettings.h"

#include "SettingsValue.h"
#include "XmlSettingsFile.h"

namespace {
constexpr int kFallbackMode = 3;  // the RGB off-screen mode
}

StartupChoice ReadStoredStartupChoice(const wxString& sysBasePath)
{
    XmlSettingsFile file;
    file.Load(sysBasePath);
    StartupChoice choice;
    choice.videoStandard = settings_value::Int(file, "Init_Settings", "VideoStandard", 1) != 0 ? 1 : 0;
    // A mode the display cannot start fails start-up, which makes the next start offer the
    // first-run dialog again; it is kept as stored.
    choice.videoMode = settings_value::Int(file, "Init_Settings", "VideoMode", kFallbackMode);
    return choice;
}

bool RequestFirstRunDialog(const wxString& sysBasePath)
{
    XmlSettingsFile file;
    file.Load(sysBasePath);
    return file.SetValue("Init_Settings", "ShowInitSet", "1") && file.Save();
}
