/*
 * Checks a station name against the service's rules and turns its fixed 12-byte field back into
 * text.
 */
#include "DdnsNames.h"

#include <cstring>

namespace ddns_names {

bool IsValidName(const wxString& name)
{
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const size_t bytes = utf8.length();
    if (bytes == 0 || bytes > kNameBytes)
        return false;
    bool plain = true;
    for (size_t i = 0; i < bytes && plain; ++i) {
        const char c = utf8.data()[i];
        plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    }
    if (plain)
        return true;
    // Not plain, so every character must be an ideograph; each takes 3 bytes, so four fill the 12.
    // A mix such as a letter and an ideograph fails here.
    for (const wxUniChar c : name)
        if (c.GetValue() < 0x4E00 || c.GetValue() > 0x9FA5)
            return false;
    return true;
}

wxString FromField(const char field[kNameBytes])
{
    char text[kNameBytes + 4] = {};  // terminated even when the field uses all 12 bytes
    std::memcpy(text, field, kNameBytes);
    return wxString::FromUTF8(text);
}

}  // namespace ddns_names
