/*
 * Looks values up by section and key and gives the caller's fallback where none can be read. A
 * list comes back with exactly count entries, so callers may index it without checking its size.
 */
#include "SettingsValue.h"

#include <cstdio>

#include "XmlSettingsFile.h"

namespace settings_value {

int Int(const XmlSettingsFile& file, const wxString& section, const wxString& key, int fallback)
{
    wxString text;
    if (!file.GetValue(section, key, text))
        return fallback;
    int value = fallback;
    // Text after the number is ignored: "12abc" gives 12, "abc" the fallback.
    return std::sscanf(text.utf8_str().data(), "%d", &value) == 1 ? value : fallback;
}

wxString Text(const XmlSettingsFile& file, const wxString& section, const wxString& key, const wxString& fallback)
{
    wxString text;
    return file.GetValue(section, key, text) ? text : fallback;
}

std::vector<int> IntList(const XmlSettingsFile& file, const wxString& section, const wxString& key, int count,
                         int fallback)
{
    std::vector<int> values(count, fallback);
    wxString text;
    if (!file.GetValue(section, key, text))
        return values;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* p = utf8.data();
    // Stops at the first gap: "7,,9" with a count of 3 gives 7 and two fallbacks.
    for (int i = 0; i < count && p && *p; ++i) {
        int value = 0, used = 0;
        if (std::sscanf(p, "%d%n", &value, &used) != 1)
            break;
        values[i] = value;
        // %n counted leading blanks and sign too, so p lands just behind the number.
        p += used;
        while (*p == ' ')
            ++p;
        if (*p != ',')
            break;
        ++p;
    }
    return values;
}

}  // namespace settings_value
