#pragma once
#include <cstdint>

namespace plat {

// A rectangle with right and bottom exclusive: {0, 0, 2, 2} covers four pixels.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The intersection of two rectangles; empty ones come out with right <= left or bottom <= top.
inline Rect Intersect(const Rect& a, const Rect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// A colour as the platform's colour reference: red in bits 0-7, green 8-15, blue 16-23.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<ColorRef>(red) | static_cast<ColorRef>(green) << 8 | static_cast<ColorRef>(blue) << 16;
}
// The colour key of the overlay modes: the station and the viewer fill their video panels with it,
// and the displays show the overlay wherever a panel holds it.
inline constexpr ColorRef kStandardColourKey = MakeColorRef(100, 0, 100);

constexpr uint8_t RedOf(ColorRef c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(ColorRef c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(ColorRef c) { return static_cast<uint8_t>(c >> 16); }

// The 32-bit pixel (bytes blue, green, red, 0, read as a little-endian word) of a colour.
constexpr uint32_t PixelOf(ColorRef c) {
    return static_cast<uint32_t>(BlueOf(c)) | static_cast<uint32_t>(GreenOf(c)) << 8 |
           static_cast<uint32_t>(RedOf(c)) << 16;
}

}  // namespace plat
