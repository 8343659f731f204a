#include "plat/PixelOps.h"

#include <cstddef>
#include <cstring>

#include "rec/PictureConvert.h"

namespace plat {

Yv12Planes Yv12Layout(const uint8_t* bits, int32_t pitch, int32_t width, int32_t height) {
    Yv12Planes p;
    p.y = bits;
    p.v = bits + static_cast<size_t>(height) * pitch;
    p.u = p.v + static_cast<size_t>(height / 2) * (pitch / 2);
    p.pitch = pitch;
    p.width = width;
    p.height = height;
    return p;
}

void ConvertYv12ToXrgb(const Yv12Planes& picture, Rect area, uint8_t* out, int32_t outPitch,
                       std::vector<uint8_t>& scratch) {
    area.left &= ~1;
    area.top &= ~1;
    area.right = (area.right + 1) & ~1;
    area.bottom = (area.bottom + 1) & ~1;
    area = Intersect(area, {0, 0, picture.width & ~1, picture.height & ~1});
    if (area.Empty()) return;
    const int32_t w = area.Width();
    const size_t lumaBytes = 2 * static_cast<size_t>(w);
    if (scratch.size() < lumaBytes * 3 / 2) scratch.resize(lumaBytes * 3 / 2);
    // One row pair in the engine's picture layout (Y rows, then U, then V), so the engine's own
    // converter does the arithmetic for every display mode alike.
    uint8_t* pairY = scratch.data();
    uint8_t* pairU = pairY + lumaBytes;
    uint8_t* pairV = pairU + w / 2;
    const int32_t chromaPitch = picture.pitch / 2;
    for (int32_t row = area.top; row < area.bottom; row += 2) {
        std::memcpy(pairY, picture.y + static_cast<size_t>(row) * picture.pitch + area.left, w);
        std::memcpy(pairY + w, picture.y + static_cast<size_t>(row + 1) * picture.pitch + area.left, w);
        const size_t chroma = static_cast<size_t>(row / 2) * chromaPitch + area.left / 2;
        std::memcpy(pairU, picture.u + chroma, w / 2);
        std::memcpy(pairV, picture.v + chroma, w / 2);
        rec::PictureToRgb32(out + static_cast<ptrdiff_t>(row) * outPitch + 4 * area.left, outPitch, scratch.data(),
                            w, 2);
    }
}

namespace {

// The source column of every destination column of the clipped range, and the clipped range.
bool MapColumns(const Rect& srcRect, const Rect& dstRect, const Rect& dstClip, std::vector<int32_t>& map,
                Rect* clipped) {
    if (srcRect.Empty() || dstRect.Empty()) return false;
    *clipped = Intersect(dstRect, dstClip);
    if (clipped->Empty()) return false;
    const int64_t sw = srcRect.Width(), dw = dstRect.Width();
    const size_t n = static_cast<size_t>(clipped->Width());
    if (map.size() < n) map.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const int64_t x = clipped->left + static_cast<int64_t>(i) - dstRect.left;
        map[i] = static_cast<int32_t>(srcRect.left + x * sw / dw);
    }
    return true;
}

inline int32_t SourceRow(const Rect& srcRect, const Rect& dstRect, int32_t y) {
    return static_cast<int32_t>(srcRect.top +
                                static_cast<int64_t>(y - dstRect.top) * srcRect.Height() / dstRect.Height());
}

}  // namespace

void StretchXrgb(const uint8_t* src, int32_t srcPitch, Rect srcRect, uint8_t* dst, int32_t dstPitch, Rect dstRect,
                 Rect dstClip, std::vector<int32_t>& columnMap) {
    Rect clipped;
    if (!MapColumns(srcRect, dstRect, dstClip, columnMap, &clipped)) return;
    const int32_t n = clipped.Width();
    const int32_t* __restrict map = columnMap.data();
    int32_t previousRow = -1;
    uint8_t* previousOut = nullptr;
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const int32_t sy = SourceRow(srcRect, dstRect, y);
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch) + clipped.left;
        if (sy == previousRow) {
            // Enlarging repeats rows: copy the one just made.
            std::memcpy(out, previousOut, static_cast<size_t>(n) * 4);
            continue;
        }
        const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(sy) * srcPitch);
        for (int32_t i = 0; i < n; ++i) out[i] = in[map[i]];
        previousRow = sy;
        previousOut = reinterpret_cast<uint8_t*>(out);
    }
}

void StretchXrgbKeyed(const uint8_t* src, int32_t srcPitch, Rect srcRect, uint8_t* dst, int32_t dstPitch,
                      Rect dstRect, Rect dstClip, uint32_t keyPixel, std::vector<int32_t>& columnMap) {
    Rect clipped;
    if (!MapColumns(srcRect, dstRect, dstClip, columnMap, &clipped)) return;
    const int32_t n = clipped.Width();
    const int32_t* __restrict map = columnMap.data();
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        const int32_t sy = SourceRow(srcRect, dstRect, y);
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstPitch) + clipped.left;
        const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(sy) * srcPitch);
        for (int32_t i = 0; i < n; ++i) {
            // Only the low 24 bits carry colour; the fourth byte of a layer pixel is not part of the key.
            if ((out[i] & 0x00FFFFFFu) == keyPixel) out[i] = in[map[i]];
        }
    }
}

}  // namespace plat
