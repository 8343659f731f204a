#include "codec/BlockCoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/HalfSampleInterpolation.h"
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

namespace {

// A square block of Size samples from src to dst at one stride; fixed-size row copies the
// compiler turns into vector moves, cheaper than a call per 8x8 block.
template <int Size>
void CopyRows(uint8_t* dst, const uint8_t* src, int stride) {
    for (int row = 0; row < Size; ++row) {
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * stride, src + static_cast<ptrdiff_t>(row) * stride, Size);
    }
}

// A square block of Size samples (8 or 16) of prediction at half-sample vector (vx, vy) from
// src into dst, same stride: a copy for whole samples, else the half-sample interpolation.
template <int Size>
void PredictSquare(uint8_t* dst, const uint8_t* src, int stride, int vx, int vy, int rounding) {
    const uint8_t* at = src + static_cast<ptrdiff_t>(vy >> 1) * stride + (vx >> 1);
    if (((vx | vy) & 1) == 0) {
        CopyRows<Size>(dst, at, stride);
        return;
    }
    InterpolateHalfSample<Size>(dst, at, stride, vx & 1, vy & 1, rounding);
}

// Farthest a prediction reads outside the picture: vectors keep the block within 16 samples
// of it, and a half-sample vector reads one more.
constexpr int kLumaReach = 17;
constexpr int kChromaReach = 9;
constexpr int kScratchStride = 32;

// True when the Size x Size block at (x, y) with half-sample vector (vx, vy) reads only
// samples of the w x h plane.
template <int Size>
bool ReadsInside(int x, int y, int vx, int vy, int w, int h) {
    const int left = x + (vx >> 1);
    const int top = y + (vy >> 1);
    return left >= 0 && top >= 0 && left + Size + (vx & 1) <= w && top + Size + (vy & 1) <= h;
}

// The prediction of a Size x Size block at (x, y) of a plane without edges, for a vector that
// reads outside it: the samples it reads, each outside one taken from the nearest sample of
// the plane (what replicated edges would hold), are gathered first, then predicted from there.
template <int Size>
void PredictFromOutside(uint8_t* dst, int dstStride, const uint8_t* plane, int stride, int w, int h, int x, int y,
                        int vx, int vy, int rounding) {
    alignas(16) uint8_t source[(Size + 1) * kScratchStride];
    alignas(16) uint8_t predicted[Size * kScratchStride];
    const int left = x + (vx >> 1);
    const int top = y + (vy >> 1);
    constexpr int kSpan = Size + 1;
    // Columns: inside, or crossing the left or the right edge by at most kSpan samples (vectors
    // are clamped so); any other case, in a plane narrower than kSpan, sample by sample.
    const bool columnsInside = left >= 0 && left + kSpan <= w;
    const bool paddable = w >= kSpan && left >= -kSpan && left <= w;
    const uint8_t* previous = nullptr;
    for (int row = 0; row <= Size; ++row) {
        const uint8_t* line = plane + static_cast<ptrdiff_t>(std::clamp(top + row, 0, h - 1)) * stride;
        uint8_t* out = source + row * kScratchStride;
        if (line == previous) {
            std::memcpy(out, out - kScratchStride, kSpan);  // a row above or below the picture
        } else if (columnsInside) {
            std::memcpy(out, line + left, kSpan);
        } else if (paddable) {
            // The line's end samples with kSpan copies of the edge sample beyond them.
            uint8_t padded[2 * kSpan];
            if (left < 0) {
                std::memset(padded, line[0], kSpan);
                std::memcpy(padded + kSpan, line, kSpan);
                std::memcpy(out, padded + kSpan + left, kSpan);
            } else {
                std::memcpy(padded, line + w - kSpan, kSpan);
                std::memset(padded + kSpan, line[w - 1], kSpan);
                std::memcpy(out, padded + left - (w - kSpan), kSpan);
            }
        } else {
            for (int col = 0; col < kSpan; ++col) out[col] = line[std::clamp(left + col, 0, w - 1)];
        }
        previous = line;
    }
    // Only the vector's half-sample part remains from the gathered samples.
    PredictSquare<Size>(predicted, source, kScratchStride, vx & 1, vy & 1, rounding);
    for (int row = 0; row < Size; ++row) {
        std::memcpy(dst + static_cast<ptrdiff_t>(row) * dstStride, predicted + row * kScratchStride, Size);
    }
}

}  // namespace

void PredictMacroblock(const EdgedPicture& ref, EdgedPicture& dst, int mbx, int mby, MotionVector mv, int rounding) {
    const int ls = ref.LumaStride();
    const ptrdiff_t lumaOffset = static_cast<ptrdiff_t>(mby) * 16 * ls + mbx * 16;
    const bool lumaEdged = ref.LumaEdge() >= kLumaReach;
    const bool chromaEdged = ref.LumaEdge() / 2 >= kChromaReach;
    if (!lumaEdged && !ReadsInside<16>(mbx * 16, mby * 16, mv.x, mv.y, ref.Width(), ref.Height())) {
        PredictFromOutside<16>(dst.Y() + lumaOffset, ls, ref.Y(), ls, ref.Width(), ref.Height(), mbx * 16, mby * 16,
                               mv.x, mv.y, rounding);
    } else {
        PredictSquare<16>(dst.Y() + lumaOffset, ref.Y() + lumaOffset, ls, mv.x, mv.y, rounding);
    }
    const MotionVector c = ChromaVector(mv);
    const int cs = ref.ChromaStride();
    const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(mby) * 8 * cs + mbx * 8;
    const int cw = ref.Width() / 2;
    const int ch = ref.Height() / 2;
    if (!chromaEdged && !ReadsInside<8>(mbx * 8, mby * 8, c.x, c.y, cw, ch)) {
        PredictFromOutside<8>(dst.U() + chromaOffset, cs, ref.U(), cs, cw, ch, mbx * 8, mby * 8, c.x, c.y, rounding);
        PredictFromOutside<8>(dst.V() + chromaOffset, cs, ref.V(), cs, cw, ch, mbx * 8, mby * 8, c.x, c.y, rounding);
        return;
    }
    PredictSquare<8>(dst.U() + chromaOffset, ref.U() + chromaOffset, cs, c.x, c.y, rounding);
    PredictSquare<8>(dst.V() + chromaOffset, ref.V() + chromaOffset, cs, c.x, c.y, rounding);
}


}  // namespace codec
