#pragma once
// Half-sample interpolation of square blocks of prediction: for each sample the mean of its two
// (horizontal or vertical half) or four (both) neighbours, rounded as the picture's rounding
// control says. The same values as xvidcore's 8x8 interpolation gives, whichever of its paths
// runs, computed for a whole block at once rather than one call per 8x8 part.
#include <cstdint>

namespace codec {

// dst = the Size x Size (8 or 16) interpolation of src at half-sample offset (halfX, halfY),
// each 0 or 1 and not both 0, with rounding control 0 or 1: (a + b + 1 - rounding) / 2 or
// (a + b + c + d + 2 - rounding) / 4. Reads (Size + halfY) rows of (Size + halfX) samples.
template <int Size>
void InterpolateHalfSample(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int halfX, int halfY,
                           int rounding);

extern template void InterpolateHalfSample<8>(uint8_t*, int, const uint8_t*, int, int, int, int);
extern template void InterpolateHalfSample<16>(uint8_t*, int, const uint8_t*, int, int, int, int);

// Two 8x8 blocks with one offset (a macroblock's two chroma blocks) in one pass.
void InterpolateHalfSamplePair(uint8_t* dstA, uint8_t* dstB, int dstStride, const uint8_t* srcA, const uint8_t* srcB,
                               int srcStride, int halfX, int halfY, int rounding);

// A plane without edges, w x h samples (w at least 8), read as if it had them: each sample
// outside taken from the nearest one inside.
struct ClampedPlane {
    const uint8_t* samples;
    int stride;
    int w;
    int h;
};

// The same predictions from (left, top) of such planes (the vector's whole-sample part
// applied), a copy when halfX and halfY are both 0: for blocks that read outside the picture.
void PredictFromClamped16(uint8_t* dst, int dstStride, const ClampedPlane& plane, int left, int top, int halfX,
                          int halfY, int rounding);
void PredictFromClampedPair(uint8_t* dstA, uint8_t* dstB, int dstStride, const ClampedPlane& a,
                            const ClampedPlane& b, int left, int top, int halfX, int halfY, int rounding);

}  // namespace codec
