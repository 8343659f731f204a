/*
 * Decides whether a picture differs enough from a reference to count as motion. DetectMotion walks
 * the whole 16x16 macroblocks whose mask entry is non-zero and gives each to BlockDiff16 as two
 * 16x8 halves, stopping at the first hit. Nothing is kept between calls, so the caller supplies
 * the reference and the mask each time.
 */
#include "encoder/MotionDetection.h"

#include <cstddef>

namespace encoder {

bool BlockDiff16(const uint8_t* current, int currentStride, const uint8_t* reference, int referenceStride,
                 int threshold) {
    // score[row][column group]: per 4x4 block, how many pixels scored +1 and -1.
    int up[2][4] = {};
    int down[2][4] = {};
    for (int row = 0; row < 8; ++row) {
        const uint8_t* c = current + row * currentStride;
        const uint8_t* r = reference + row * referenceStride;
        for (int col = 0; col < 16; ++col) {
            // The difference is reduced to eight signed bits: 200 against 50 is 150, which becomes
            // -106 and counts as down.
            const int d = static_cast<int8_t>(static_cast<uint8_t>(c[col] - r[col]));
            up[row >> 2][col >> 2] += d > threshold;
            down[row >> 2][col >> 2] += d < -threshold;
        }
    }
    for (int half = 0; half < 2; ++half) {
        for (int group = 0; group < 4; ++group) {
            // All 16 pixels of a 4x4 block must pass the threshold in the same direction, so
            // scattered or mixed-sign changes do not count.
            if (up[half][group] == 16 || down[half][group] == 16) {
                return true;
            }
        }
    }
    return false;
}

bool DetectMotion(const uint8_t* current, const uint8_t* reference, int width, int height, const int32_t* mask,
                  int threshold) {
    return DetectMotion(current, width, reference, width, height, mask, threshold);
}

bool DetectMotion(const uint8_t* current, int currentPitch, const uint8_t* reference, int width, int height,
                  const int32_t* mask, int threshold) {
    if (!mask) {
        return false;
    }
    // Rounding down leaves a partial macroblock at the right or bottom edge unexamined; a mask row
    // holds mbWidth entries.
    const int mbWidth = width / 16;
    const int mbHeight = height / 16;
    for (int mby = 0; mby < mbHeight; ++mby) {
        for (int mbx = 0; mbx < mbWidth; ++mbx) {
            if (mask[mby * mbWidth + mbx] == 0) {
                continue;
            }
            const uint8_t* c = current + static_cast<ptrdiff_t>(mby) * 16 * currentPitch + mbx * 16;
            const uint8_t* r = reference + static_cast<ptrdiff_t>(mby) * 16 * width + mbx * 16;
            if (BlockDiff16(c, currentPitch, r, width, threshold) ||
                BlockDiff16(c + 8 * currentPitch, currentPitch, r + 8 * width, width, threshold)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace encoder
