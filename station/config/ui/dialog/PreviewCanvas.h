#pragma once

#include <cstdint>
#include <vector>

#include "RgbColour.h"

// The previews' off-screen picture: a copy of the engine's picture (red, green, blue, rows
// top-down) with the page's marks drawn on it, so the shared picture buffer stays untouched.
class PreviewCanvas {
public:
    void Assign(const uint8_t* rgb, int width, int height);
    // A black picture when the engine has none.
    void Clear(int width, int height);

    void FillRect(int x, int y, int width, int height, RgbColour colour);
    // A one-pixel line from (x0, y0) towards (x1, y1), the end point excluded, as a GUI pen draws.
    void Line(int x0, int y0, int x1, int y1, RgbColour colour);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const uint8_t* Pixels() const { return m_pixels.data(); }
    RgbColour At(int x, int y) const;

private:
    void Plot(int x, int y, RgbColour colour);

    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;
};

// Where the picture stands in a preview panel: centred, by integer division toward zero.
struct PreviewGeometry {
    int pictureWidth = 0, pictureHeight = 0;
    int clientWidth = 0, clientHeight = 0;

    int OriginX() const { return (clientWidth - pictureWidth) / 2; }
    int OriginY() const { return (clientHeight - pictureHeight) / 2; }
    // A panel point as a picture point (not limited to the picture).
    int ToPictureX(int px) const { return px + (pictureWidth - clientWidth) / 2; }
    int ToPictureY(int py) const { return py + (pictureHeight - clientHeight) / 2; }
    bool InPicture(int x, int y) const { return x >= 0 && y >= 0 && x < pictureWidth && y < pictureHeight; }
};
