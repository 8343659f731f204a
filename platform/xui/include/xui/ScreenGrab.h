#pragma once
// Reads pixels back from the X server's root window, as they are on the screen.
#include <cstdint>
#include <string>
#include <vector>

namespace xui {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // rows top-down, 3 bytes a pixel
    uint32_t At(int x, int y) const {  // 0xRRGGBB
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    bool WritePpm(const std::string& path) const;
};

Picture Grab(int x, int y, int w, int h, const std::string& display = "");

}  // namespace xui
