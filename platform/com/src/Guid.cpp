/*
 * Converts identities between text and binary form. Parsing checks the whole shape before
 * converting any digit, and both directions use the same byte order, so text that parses comes
 * back as its upper-case, braced equivalent.
 */
#include <cctype>
#include <cstdio>

#include "plat/com/Types.h"

namespace plat::com {

std::optional<Guid> Guid::Parse(const std::string& text) {
    std::string body = text;
    // Braces come off only as a pair; a single brace leaves 37 characters, which the next check
    // refuses.
    if (body.size() == 38 && body.front() == '{' && body.back() == '}') body = body.substr(1, 36);
    if (body.size() != 36) return std::nullopt;
    // With every position checked here, stoul below cannot throw or accept a sign or space.
    for (size_t i = 0; i < body.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? body[i] != '-' : !std::isxdigit(static_cast<unsigned char>(body[i]))) return std::nullopt;
    }
    auto hex = [&](size_t at, size_t count) { return std::stoul(body.substr(at, count), nullptr, 16); };
    Guid g;
    g.data1 = static_cast<uint32_t>(hex(0, 8));
    g.data2 = static_cast<uint16_t>(hex(9, 4));
    g.data3 = static_cast<uint16_t>(hex(14, 4));
    g.data4[0] = static_cast<uint8_t>(hex(19, 2));
    g.data4[1] = static_cast<uint8_t>(hex(21, 2));
    for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 2));
    return g;
}

std::string Guid::ToString() const {
    // The text takes 38 characters plus the terminator, 39 of the 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

}  // namespace plat::com
