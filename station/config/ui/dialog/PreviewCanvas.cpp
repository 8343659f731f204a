/*
 * Keeps a private RGB picture of three bytes per pixel, without row padding, and draws on it.
 * Assign or Clear sets the size; drawing goes through Plot, which drops points outside, so marks
 * may cross the edges.
 */
#include "PreviewCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void PreviewCanvas::Assign(const uint8_t* rgb, int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(rgb, rgb + std::size_t(m_width) * m_height * 3);
}

void PreviewCanvas::Clear(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(std::size_t(m_width) * m_height * 3, 0);
}

void PreviewCanvas::Plot(int x, int y, RgbColour c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint8_t* p = &m_pixels[(std::size_t(y) * m_width + x) * 3];
    p[0] = uint8_t(c.red);
    p[1] = uint8_t(c.green);
    p[2] = uint8_t(c.blue);
}

void PreviewCanvas::FillRect(int x, int y, int width, int height, RgbColour colour)
{
    // Clipping first keeps the loops short for a large rectangle; one wholly outside leaves them
    // empty.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, m_width), y1 = std::min(y + height, m_height);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col)
            Plot(col, row, colour);
}

void PreviewCanvas::Line(int x0, int y0, int x1, int y1, RgbColour colour)
{
    // Bresenham; the last point is left out.
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // error decides which axis steps, and both may in one round. From (0, 0) to (3, 1) it starts
    // at 3 - 1 = 2 and plots (0, 0), (1, 0) and (2, 1).
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        Plot(x0, y0, colour);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

RgbColour PreviewCanvas::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    const uint8_t* p = &m_pixels[(std::size_t(y) * m_width + x) * 3];
    return {p[0], p[1], p[2]};
}
