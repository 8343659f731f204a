#pragma once
#include <cstddef>
#include <cstdint>

namespace testkit {

// Peak signal-to-noise ratio in dB of two planes or pictures of n bytes (99 when identical).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n);
// PSNR of the luminance plane only.
double LumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height);

}  // namespace testkit
