#pragma once
// Motion detection on luminance: a 4x4 block whose 16 pixels all brightened, or all darkened,
// by more than the threshold against the motion reference is a hit.
#include <cstdint>

namespace encoder {

// Compares 16 columns by 8 rows. Differences are taken modulo 256 as signed 8-bit values,
// so a difference of 200 counts as -56.
bool BlockDiff16(const uint8_t* current, int currentStride, const uint8_t* reference, int referenceStride,
                 int threshold);

// Visits the macroblocks whose mask entry is nonzero (one int32 per macroblock, row by row)
// and stops at the first hit. Both pictures are luminance planes of width x height.
bool DetectMotion(const uint8_t* current, const uint8_t* reference, int width, int height, const int32_t* mask,
                  int threshold);
// As above, the current luminance at its own pitch (the reference stays width x height).
bool DetectMotion(const uint8_t* current, int currentPitch, const uint8_t* reference, int width, int height,
                  const int32_t* mask, int threshold);

}  // namespace encoder
