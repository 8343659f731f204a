/*
 * Converts page values to and from the text of the settings file. The flag overloads go through
 * the number ones and colours are written through the string one, so each text form is made in one
 * place.
 */
#include "PageValues.h"

#include <algorithm>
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
    // The old flag goes in as the fallback number, so a missing key gives it back unchanged.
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
    // The 1 or 0 is an int and so picks the number overload; passing the bool itself would call
    // this function again without end.
    Write(file, section, key, value ? 1 : 0);
}

void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, const wxString& value)
{
    file.SetValue(section, key, value);
}

void Read(const XmlSettingsFile& file, const wxString& section, const wxString& key, RgbColour& value)
{
    // The fallback -1 marks a missing part. Reading "300,-1,20" over 1,2,3 gives 255,2,20.
    const auto v = settings_value::IntList(file, section, key, 3, -1);
    auto part = [](int number, int old) { return number < 0 ? old : std::clamp(number, 0, 255); };
    value = {part(v[0], value.red), part(v[1], value.green), part(v[2], value.blue)};
}

void Write(XmlSettingsFile& file, const wxString& section, const wxString& key, const RgbColour& value)
{
    Write(file, section, key, wxString::Format("%d,%d,%d", value.red, value.green, value.blue));
}

wxString CameraSection(int channel)
{
    return wxString::Format("Camera%d", channel + 1);
}

void RestrictToOwner(const wxString& path)
{
    std::error_code ec;
    // Replace also drops group and other rights already set. With ec given, a failure does not
    // throw, so the caller carries on.
    std::filesystem::permissions(path.utf8_string(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
}

}  // namespace page_values
