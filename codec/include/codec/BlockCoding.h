#pragma once
// Transform and quantisation of 8x8 blocks and their reconstruction, over xvidcore's DCT,
// H.263 quantisers and block transfers. Encoder and decoder reconstruct through the same
// functions, so their pictures agree bit for bit.
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/MotionCompensation.h"  // the prediction the residuals are added to
#include "codec/Picture.h"
#include "codec/Prediction.h"

namespace codec {

// Zeroes an 8x8 block of coefficients with vector stores (16-byte aligned), cheaper than the
// string store a compiler may pick for a cleared array.
inline void ClearBlock(int16_t block[64]) {
#if defined(__SSE2__)
    for (int i = 0; i < 64; i += 8) _mm_store_si128(reinterpret_cast<__m128i*>(block + i), _mm_setzero_si128());
#else
    for (int i = 0; i < 64; ++i) block[i] = 0;
#endif
}

// The standard's DC scaler of a quantiser (1..31).
int DcScaler(int quantiser, bool luma);

// Forward DCT and H.263 intra quantisation of the 8x8 samples at src.
void QuantiseIntraBlock(const uint8_t* src, int stride, int quantiser, bool luma, int16_t levels[64]);
// Below this sum of absolute differences a residual quantises to zero levels at a quantiser.
uint32_t ZeroResidualLimit(int quantiser);
// Residual of the 8x8 samples at src against the prediction at pred (both at one stride),
// forward DCT and H.263 inter quantisation. False when every level is zero; levels are then
// left as they were. A residual whose sum of absolute differences is below skipSad counts as
// zero without the transform: ZeroResidualLimit loses nothing, a higher limit trades a rare
// small level for speed. When it returns true and `transformed` is set, that holds the
// transform's coefficients before quantisation.
bool QuantiseInterResidual(const uint8_t* src, const uint8_t* pred, int stride, int quantiser, uint32_t skipSad,
                           int16_t levels[64], int16_t* transformed = nullptr);
// Inverse quantisation, inverse DCT and store of an intra block.
void ReconstructIntraBlock(const int16_t levels[64], int quantiser, bool luma, uint8_t* dst, int stride);
// Inverse quantisation and inverse DCT of an inter block, added to the prediction at dst.
void AddInterBlock(const int16_t levels[64], int quantiser, uint8_t* dst, int stride);

// xvidcore's H.263 inter inverse quantisation of every level -2048..2047 at one quantiser, so
// that a block reader stores each coefficient's value as it reads it, with no pass over the
// whole block: the same values as AddInterBlock's.
class InterDequantTable {
public:
    // Fills the table for a quantiser (1..31); does nothing when it already holds it.
    void Prepare(int quantiser);
    // The table indexed by level, -2048..2047.
    const int16_t* ByLevel() const { return values_ + kLevels / 2; }

private:
    static constexpr int kLevels = 4096;
    int quantiser_ = 0;
    const void* primitive_ = nullptr;  // the inverse quantisation the table was made with
    alignas(16) int16_t values_[kLevels] = {};
};

// Inverse DCT of inverse quantised inter coefficients (destroyed), added to the prediction
// at dst: AddInterBlock's last two steps.
void AddDequantisedInterBlock(int16_t coefficients[64], uint8_t* dst, int stride);

// The inverse DCT of blocks whose only coefficient is the DC, remembered by DC value: where
// xvidcore's inverse DCT turns such a block into one value everywhere, adding that value to the
// prediction gives what AddDequantisedInterBlock gives, without the transform.
class DcOnlyTransform {
public:
    // Forgets the values when the inverse DCT primitive changed since they were made (or
    // none were made yet): call it before Add, once per picture.
    void Prepare();
    // Adds the inverse transform of a block holding only `dc` to the 8x8 prediction at dst;
    // false (dst untouched) when that transform is not flat or dc lies outside -2048..2047.
    bool Add(int dc, uint8_t* dst, int stride);

private:
    static constexpr int kValues = 4096;
    static constexpr int16_t kUnknown = INT16_MIN;
    static constexpr int16_t kNotFlat = INT16_MIN + 1;
    const void* primitive_ = nullptr;
    int16_t values_[kValues];
};

}  // namespace codec
