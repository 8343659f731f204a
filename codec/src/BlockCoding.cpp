#include "codec/BlockCoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/XvidPrimitives.h"

namespace codec {

int DcScaler(int q, bool luma) {
    if (q < 5) {
        return 8;
    }
    if (luma) {
        return q < 9 ? 2 * q : (q < 25 ? q + 8 : 2 * q - 16);
    }
    return q < 25 ? (q + 13) / 2 : q - 6;
}

void QuantiseIntraBlock(const uint8_t* src, int stride, int q, bool luma, int16_t levels[64]) {
    alignas(16) int16_t coefficients[64];
    transfer_8to16copy(coefficients, src, static_cast<uint32_t>(stride));
    fdct(coefficients);
    quant_h263_intra(levels, coefficients, static_cast<uint32_t>(q), static_cast<uint32_t>(DcScaler(q, luma)),
                     QuantMatrices());
}

uint32_t ZeroResidualLimit(int q) {
    // No DCT coefficient exceeds a quarter of the residual's absolute sum, plus a margin of two
    // for the integer transform's rounding; H.263 inter quantisation zeroes every magnitude
    // below 2q + q/2.
    const int bound = 2 * q + q / 2 - 2;
    return bound > 0 ? static_cast<uint32_t>(4 * bound) : 0;
}

namespace {

// residual = src - pred over 8x8 samples; returns its sum of absolute differences. One pass
// over both blocks, where a SAD and then the difference would read them twice.
uint32_t ResidualAndSad(int16_t residual[64], const uint8_t* src, const uint8_t* pred, int stride) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int row = 0; row < 8; row += 2) {
        const uint8_t* s0 = src + static_cast<ptrdiff_t>(row) * stride;
        const uint8_t* p0 = pred + static_cast<ptrdiff_t>(row) * stride;
        const __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0 + stride)));
        const __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + stride)));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
        _mm_store_si128(reinterpret_cast<__m128i*>(residual + row * 8),
                        _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(residual + row * 8 + 8),
                        _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    }
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
#else
    const uint32_t s = static_cast<uint32_t>(stride);
    transfer_8to16subro(residual, src, pred, s);
    return sad8(src, pred, s);
#endif
}

}  // namespace

bool QuantiseInterResidual(const uint8_t* src, const uint8_t* pred, int stride, int q, uint32_t skipSad,
                           int16_t levels[64], int16_t* transformed) {
    alignas(16) int16_t local[64];
    int16_t* residual = transformed ? transformed : local;
    const uint32_t sad = ResidualAndSad(residual, src, pred, stride);
    if (sad == 0 || sad < skipSad) {
        return false;
    }
    fdct(residual);
    return quant_h263_inter(levels, residual, static_cast<uint32_t>(q), QuantMatrices()) > 0;
}

void ReconstructIntraBlock(const int16_t levels[64], int q, bool luma, uint8_t* dst, int stride) {
    alignas(16) int16_t coefficients[64];
    dequant_h263_intra(coefficients, levels, static_cast<uint32_t>(q), static_cast<uint32_t>(DcScaler(q, luma)),
                       QuantMatrices());
    idct(coefficients);
    transfer_16to8copy(dst, coefficients, static_cast<uint32_t>(stride));
}

void AddInterBlock(const int16_t levels[64], int q, uint8_t* dst, int stride) {
    alignas(16) int16_t coefficients[64];
    dequant_h263_inter(coefficients, levels, static_cast<uint32_t>(q), QuantMatrices());
    AddDequantisedInterBlock(coefficients, dst, stride);
}

void InterDequantTable::Prepare(int q) {
    const void* primitive = reinterpret_cast<const void*>(dequant_h263_inter);
    if (q == quantiser_ && primitive == primitive_) {
        return;
    }
    // The primitive works element by element, so one call per 64 levels gives every value.
    for (int first = 0; first < kLevels; first += 64) {
        alignas(16) int16_t levels[64];
        for (int i = 0; i < 64; ++i) levels[i] = static_cast<int16_t>(first + i - kLevels / 2);
        dequant_h263_inter(values_ + first, levels, static_cast<uint32_t>(q), QuantMatrices());
    }
    quantiser_ = q;
    primitive_ = primitive;
}

namespace {

// What xvidcore's add transfer does: each sample plus its transformed residual, saturated to
// 0..255 (its plain C path wraps sums beyond 16 bits, which no inverse transform output of
// 12-bit coefficients reaches). Inline, where the transfer is a call through a pointer.
inline void AddResidual(uint8_t* dst, const int16_t residual[64], int stride) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 8; ++row) {
        uint8_t* line = dst + static_cast<ptrdiff_t>(row) * stride;
        const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero);
        const __m128i values = _mm_load_si128(reinterpret_cast<const __m128i*>(residual + 8 * row));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(_mm_adds_epi16(samples, values), zero));
    }
#else
    transfer_16to8add(dst, residual, static_cast<uint32_t>(stride));
#endif
}

}  // namespace

void AddDequantisedInterBlock(int16_t coefficients[64], uint8_t* dst, int stride) {
    idct(coefficients);
    AddResidual(dst, coefficients, stride);
}

void DcOnlyTransform::Prepare() {
    const void* primitive = reinterpret_cast<const void*>(idct);
    if (primitive != primitive_) {
        std::fill(std::begin(values_), std::end(values_), kUnknown);
        primitive_ = primitive;
    }
}

bool DcOnlyTransform::Add(int dc, uint8_t* dst, int stride) {
    if (dc < -kValues / 2 || dc >= kValues / 2) {
        return false;  // the plain C inverse quantiser wraps the largest levels
    }
    int16_t& value = values_[dc + kValues / 2];
    if (value == kUnknown) {
        alignas(16) int16_t block[64] = {};
        block[0] = static_cast<int16_t>(dc);
        idct(block);
        value = std::all_of(block, block + 64, [&](int16_t v) { return v == block[0]; }) ? block[0] : kNotFlat;
    }
    if (value == kNotFlat) {
        return false;
    }
    // What the add transfer does: each sample plus the value, saturated to 0..255.
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi16(value);
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 8; ++row) {
        uint8_t* line = dst + static_cast<ptrdiff_t>(row) * stride;
        const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(_mm_add_epi16(samples, add), zero));
    }
#else
    for (int row = 0; row < 8; ++row) {
        uint8_t* line = dst + static_cast<ptrdiff_t>(row) * stride;
        for (int col = 0; col < 8; ++col) line[col] = static_cast<uint8_t>(std::clamp(line[col] + value, 0, 255));
    }
#endif
    return true;
}

}  // namespace codec
