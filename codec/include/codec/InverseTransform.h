#pragma once
// The inverse DCT the decoder and the encoder's reconstruction use: xvidcore's selected
// inverse DCT, bit for bit.
#include <cstdint>

namespace codec {

// Transforms coefficients in place. Where xvidcore selected its SSE2 inverse DCT, a copy of
// that transform runs without its tests for empty rows (what it gives an empty row is what its
// arithmetic gives one), with two rows to a register where the processor has AVX2; any other
// selection (the plain C one) is called as it is.
void InverseTransform(int16_t block[64]);

// The copy's two row passes, for tests; false (block untouched) where the processor lacks the
// instructions.
namespace inverse_transform_paths {
bool Sse2(int16_t block[64]);
bool Avx2(int16_t block[64]);
}  // namespace inverse_transform_paths

}  // namespace codec
