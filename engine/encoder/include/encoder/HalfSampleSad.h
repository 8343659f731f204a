#pragma once
// Sum of absolute differences between a 16x16 block and the reference interpolated at a
// half-sample position, computed in one pass without storing the interpolated block. The
// interpolation is the standard's (the one the decoder and the prediction use), so the sum is
// exactly that of the block the prediction would build.
#include <cstdint>

namespace encoder {

// `reference` points at the whole sample above and left of the position; `half` is 1 for a
// vertical half sample, 2 for a horizontal one and 3 for both; `rounding` is the picture's
// rounding control. Both blocks are at one stride.
// Runs the routine picked once for this processor and its feature mask (plat::CpuFeatures).
uint32_t HalfSampleSad16(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding);

// The routine for the given feature flags (plat::CpuFeature): the widest one they allow and
// the processor runs, the plain one for none.
using HalfSampleSadFn = uint32_t(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding);
HalfSampleSadFn* SelectHalfSampleSad(uint32_t cpuFeatures);

}  // namespace encoder
