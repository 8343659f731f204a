#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "plat/Geometry.h"

namespace plat {

// The font a text is drawn with: a fontconfig family name ("Sans", "DejaVu Sans", ...) and a
// height in pixels as GDI takes it: positive is the character cell (ascent plus descent),
// negative the em height.
struct FontSpec {
    std::string face = "Sans";
    int32_t height = 14;
};

// Code points of UTF-8 text; malformed bytes come out as U+FFFD, one per byte.
std::u32string DecodeUtf8(std::string_view utf8);

// Text drawn with FreeType, the font and the fallbacks for characters it lacks found through
// fontconfig. Glyphs are rendered without antialiasing, in the text colour only, so that text
// over a colour-keyed overlay leaves no blended fringe. Safe to call from any thread.
namespace text {

// Width (sum of the advances) and cell height of the text in that font.
Size Measure(std::string_view utf8, const FontSpec& font);

// Draws the glyphs with the top of the character cell at (x, y) onto 32-bit pixels (blue,
// green, red, 0), clipped to width x height.
void Draw(uint8_t* bgrx, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view utf8,
          const FontSpec& font, ColorRef colour);

// Whether fontconfig knows a font for the language (a fontconfig language tag such as "zh-cn"):
// without one, that language's characters show as empty boxes.
bool HasFontForLanguage(const std::string& language);

}  // namespace text
}  // namespace plat
