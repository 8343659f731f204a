/*
 * Rearranges a planar picture into one of two interleaved layouts, chosen by sub-type in
 * PackLines. Both read the luma plane followed by quarter-size U and V planes, and both place a
 * line by its number, so any range can be rewritten in place without touching the others. The
 * caller provides a buffer for the full picture, which must not overlap the source.
 */
#include "Packing.h"

#include <cstddef>

namespace plat::vboard::pack {

// Four pixels share one U and one V, so every second chroma sample of the source is dropped. Both
// lines of a pair read the same chroma row through line / 2. At width 352 a line is 88 groups, or
// 528 bytes; the width must be a multiple of 4 to be covered fully.
void PackFourOneOne(uint8_t* packed, const uint8_t* picture, int width, int height, int firstLine, int endLine) {
    const int cw = width / 2;
    const uint8_t* planeU = picture + width * height;
    const uint8_t* planeV = planeU + cw * (height / 2);
    for (int line = firstLine; line < endLine; ++line) {
        const uint8_t* __restrict y = picture + static_cast<std::size_t>(line) * width;
        const uint8_t* __restrict u = planeU + static_cast<std::size_t>(line / 2) * cw;
        const uint8_t* __restrict v = planeV + static_cast<std::size_t>(line / 2) * cw;
        uint8_t* __restrict out = packed + static_cast<std::size_t>(line) * (3 * width / 2);
        for (int g = 0; g < width / 4; ++g) {
            out[6 * g] = y[4 * g];
            out[6 * g + 1] = u[2 * g];
            out[6 * g + 2] = y[4 * g + 1];
            out[6 * g + 3] = v[2 * g];
            out[6 * g + 4] = y[4 * g + 2];
            out[6 * g + 5] = y[4 * g + 3];
        }
    }
}

void PackLinePairs(uint8_t* packed, const uint8_t* picture, int width, int height, int firstPair, int endPair) {
    const int cw = width / 2;
    const uint8_t* planeU = picture + width * height;
    const uint8_t* planeV = planeU + cw * (height / 2);
    for (int k = firstPair; k < endPair; ++k) {
        const uint8_t* __restrict top = picture + static_cast<std::size_t>(2 * k) * width;
        const uint8_t* __restrict u = planeU + static_cast<std::size_t>(k) * cw;
        const uint8_t* __restrict v = planeV + static_cast<std::size_t>(k) * cw;
        // Each pair takes 2 x width bytes for the upper line with its chroma and width bytes for
        // the lower line's luma, so at width 352 pair 1 starts at byte 1056.
        uint8_t* __restrict out = packed + static_cast<std::size_t>(k) * 3 * width;
        for (int i = 0; i < cw; ++i) {
            out[4 * i] = top[2 * i];
            out[4 * i + 1] = u[i];
            out[4 * i + 2] = top[2 * i + 1];
            out[4 * i + 3] = v[i];
        }
        const uint8_t* __restrict bottom = top + width;
        uint8_t* __restrict lumaLine = out + 2 * width;
        for (int x = 0; x < width; ++x) lumaLine[x] = bottom[x];
    }
}

void PackLines(int subType, uint8_t* packed, const uint8_t* picture, int width, int height, int firstLine,
               int endLine) {
    if (subType >= 2)
        PackFourOneOne(packed, picture, width, height, firstLine, endLine);
    else
        PackLinePairs(packed, picture, width, height, firstLine / 2, (endLine + 1) / 2);
}

}  // namespace plat::vboard::pack
