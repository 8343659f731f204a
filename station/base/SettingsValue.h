#pragma once

#include <vector>

#include <wx/string.h>

class XmlSettingsFile;

// Reading values of the settings files as the pages do: numbers parsed with "%d" (a text that
// does not start with a number keeps the fallback), lists of numbers split at commas.
namespace settings_value {

int Int(const XmlSettingsFile& file, const wxString& section, const wxString& key, int fallback);
wxString Text(const XmlSettingsFile& file, const wxString& section, const wxString& key,
              const wxString& fallback = wxString());
// Up to count numbers of a "%d,%d,..." value; missing ones keep their fallback.
std::vector<int> IntList(const XmlSettingsFile& file, const wxString& section, const wxString& key, int count,
                         int fallback = 0);

}  // namespace settings_value
