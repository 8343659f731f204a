#pragma once

#include <cstdint>

// A colour of the settings files ("%d,%d,%d": red, green, blue, 0..255 each).
struct RgbColour {
    int red = 0, green = 0, blue = 0;
    uint32_t Packed() const { return (uint32_t(red & 255) << 16) | (uint32_t(green & 255) << 8) | uint32_t(blue & 255); }
    bool operator==(const RgbColour&) const = default;
};
