#pragma once
#include <string_view>

namespace rec {

// A station name the DDNS service may register: 1 to 12 bytes of UTF-8 made only of digits and
// lower-case letters, or only of CJK ideographs U+4E00 to U+9FA5 (so at most four of them).
bool IsValidStationName(std::string_view utf8);

}  // namespace rec
