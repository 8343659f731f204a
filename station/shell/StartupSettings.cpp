#include "StartupSettings.h"

#include "XmlSettingsFile.h"

// Sets ShowInitSet to 1; false when setting or saving fails.
bool RequestFirstRunDialog(const wxString& sysBasePath)
{
    XmlSettingsFile file;
    file.Load(sysBasePath);
    return file.SetValue("Init_Settings", "ShowInitSet", "1") && file.Save();
}
