#pragma once

#include <string>

#include <wx/string.h>

// Station names as the DDNS service registers them: UTF-8, at most 12 bytes.
namespace ddns_names {

inline constexpr size_t kNameBytes = 12;

// 1 to 12 bytes of UTF-8, made only of digits and lower-case letters, or only of CJK unified
// ideographs U+4E00 to U+9FA5 (so at most four of them).
bool IsValidName(const wxString& name);

// A 12-byte name field (NUL-padded, no terminator when all 12 bytes are used) as text.
wxString FromField(const char field[kNameBytes]);

}  // namespace ddns_names
