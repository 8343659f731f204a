#include "fmt/StationName.h"

#include <cstdint>

namespace rec {
namespace {

constexpr size_t kMaxNameBytes = 12;
constexpr char32_t kFirstIdeograph = 0x4E00;
constexpr char32_t kLastIdeograph = 0x9FA5;

bool IsDigitOrLowerLetter(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// Reads one three-byte UTF-8 sequence at text[at]; false when it is not one (the ideographs all
// take three bytes, so nothing else can be part of an ideograph name).
bool ReadThreeByteSequence(std::string_view text, size_t at, char32_t& code) {
    if (at + 3 > text.size()) return false;
    auto b0 = static_cast<unsigned char>(text[at]);
    auto b1 = static_cast<unsigned char>(text[at + 1]);
    auto b2 = static_cast<unsigned char>(text[at + 2]);
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
    code = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
    return true;
}

bool IsAllDigitsAndLetters(std::string_view text) {
    for (char c : text)
        if (!IsDigitOrLowerLetter(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsAllIdeographs(std::string_view text) {
    for (size_t at = 0; at < text.size(); at += 3) {
        char32_t code;
        if (!ReadThreeByteSequence(text, at, code) || code < kFirstIdeograph || code > kLastIdeograph) return false;
    }
    return true;
}

}  // namespace

bool IsValidStationName(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > kMaxNameBytes) return false;
    return IsAllDigitsAndLetters(utf8) || IsAllIdeographs(utf8);
}

}  // namespace rec
