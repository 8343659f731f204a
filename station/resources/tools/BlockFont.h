#pragma once

#include <string_view>

// A 5 x 7 block font for the labels the skin generator writes on its pictures (capitals, digits
// and a few signs). Each glyph is seven rows of five characters, '#' for a set pixel.
struct BlockGlyph {
    char character;
    const char* rows[7];
};

// The glyph of c (capitalised); a blank glyph for characters the font lacks.
const BlockGlyph& FindBlockGlyph(char c);

constexpr int kBlockGlyphWidth = 5;
constexpr int kBlockGlyphHeight = 7;
constexpr int kBlockGlyphAdvance = 6;  // glyph plus one column of spacing

inline int BlockTextWidth(std::string_view text, int scale)
{
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kBlockGlyphAdvance - 1) * scale;
}
