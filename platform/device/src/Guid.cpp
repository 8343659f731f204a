/*
 * Converts between the textual form of an identifier and its 16 bytes, two hex digits per byte
 * from left to right, so that printing a parsed value gives the same digits in upper case.
 */
#include "plat/dev/Guid.h"

#include <cstdio>

namespace plat::dev {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    Guid guid;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        // The dashes of the 36-character form. The digit runs between them have even lengths (8,
        // 4, 4, 4, 12), so reading text[i + 1] stays inside the text and exactly 16 bytes are
        // filled.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        guid.bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return guid;
}

std::string Guid::ToString() const {
    // 38 characters with braces and dashes, plus the terminating null.
    char text[39];
    const auto& b = bytes;
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15]);
    return text;
}

}  // namespace plat::dev
