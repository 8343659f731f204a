#include "PageValues.h"

#include <filesystem>
#include <system_error>

#include "SettingsValue.h"

namespace page_values {

void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, int& value)
{
    value = settings_value::Int(file, section, key, value);
}

void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, bool& value)
{
    int number = value ? 1 : 0;
    Read(file, section, key, number);
    value = number != 0;
}

void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, wxString& value)
{
    file.GetValue(section, key, value);
}

void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, int value)
{
    file.SetValue(section, key, wxString::Format("%d", value));
}

void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, bool value)
{
    Write(file, section, key, value ? 1 : 0);
}

void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, const wxString& value)
{
    file.SetValue(section, key, value);
}

wxString CameraSection(int channel)
{
    return wxString::Format("Camera%d", channel + 1);
}

void RestrictToOwner(const wxString& path)
{
    std::error_code ec;
    std::filesystem::permissions(path.utf8_string(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
}

}  // namespace page_values
