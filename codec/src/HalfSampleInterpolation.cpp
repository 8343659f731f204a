#include "codec/HalfSampleInterpolation.h"

#include <cstddef>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codec {
namespace {

#if defined(__SSE2__)

// The rows an interpolation reads and writes, one register a row: 16 samples of one block, or
// 8 samples of each of two blocks (the first in the lower half).
struct Row16 {
    uint8_t* dst;
    const uint8_t* src;
    __m128i Load(ptrdiff_t at) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)); }
    void Store(ptrdiff_t at, __m128i v) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v); }
};

struct Row8 {
    uint8_t* dst;
    const uint8_t* src;
    __m128i Load(ptrdiff_t at) const { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at)); }
    void Store(ptrdiff_t at, __m128i v) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + at), v); }
};

struct Row8Pair {
    uint8_t* dstA;
    uint8_t* dstB;
    const uint8_t* srcA;
    const uint8_t* srcB;
    __m128i Load(ptrdiff_t at) const {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcA + at)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcB + at)));
    }
    void Store(ptrdiff_t at, __m128i v) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dstA + at), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dstB + at), _mm_unpackhi_epi64(v, v));
    }
};

// (a + b + 1 - rounding) / 2: the rounded-up mean, one less where a + b is odd and rounding
// is 1 (roundingMask holds rounding in every byte).
inline __m128i Mean2(__m128i a, __m128i b, __m128i roundingMask) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), roundingMask));
}

// One row of (a + b + c + d + 2 - rounding) / 4 from the rounded-up pair means t1 = (a + b + 1)
// / 2 of the upper and t2 of the lower row, and the pairs' odd bits o1 = a ^ b, o2 = c ^ d:
// the rounded-up mean of t1 and t2 is one too high exactly where (o1 | o2) & (t1 ^ t2) is odd
// for rounding 0, and where (o1 & o2) | (t1 ^ t2) is odd for rounding 1.
inline __m128i Mean4(__m128i t1, __m128i o1, __m128i t2, __m128i o2, bool roundDown) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i meanOdd = _mm_xor_si128(t1, t2);
    const __m128i excess = roundDown ? _mm_or_si128(_mm_and_si128(o1, o2), meanOdd)
                                     : _mm_and_si128(_mm_or_si128(o1, o2), meanOdd);
    return _mm_sub_epi8(_mm_avg_epu8(t1, t2), _mm_and_si128(excess, one));
}

template <int Size, typename Rows>
void Interpolate(const Rows& rows, int dstStride, int srcStride, int halfX, int halfY, int rounding) {
    const ptrdiff_t d = dstStride;
    const ptrdiff_t s = srcStride;
    if (!halfY || !halfX) {
        const ptrdiff_t next = halfX ? 1 : s;
        const __m128i roundingMask = _mm_set1_epi8(static_cast<char>(rounding & 1));
        for (int row = 0; row < Size; ++row) {
            rows.Store(row * d, Mean2(rows.Load(row * s), rows.Load(row * s + next), roundingMask));
        }
        return;
    }
    // Each row's pair mean and odd bits serve the output rows above and below it.
    __m128i a = rows.Load(0);
    __m128i b = rows.Load(1);
    __m128i upperMean = _mm_avg_epu8(a, b);
    __m128i upperOdd = _mm_xor_si128(a, b);
    const bool roundDown = rounding & 1;
    for (int row = 0; row < Size; ++row) {
        a = rows.Load((row + 1) * s);
        b = rows.Load((row + 1) * s + 1);
        const __m128i lowerMean = _mm_avg_epu8(a, b);
        const __m128i lowerOdd = _mm_xor_si128(a, b);
        rows.Store(row * d, Mean4(upperMean, upperOdd, lowerMean, lowerOdd, roundDown));
        upperMean = lowerMean;
        upperOdd = lowerOdd;
    }
}

#else

template <int Size>
void InterpolatePlain(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int halfX, int halfY,
                      int rounding) {
    const ptrdiff_t s = srcStride;
    for (int row = 0; row < Size; ++row) {
        const uint8_t* r = src + row * s;
        uint8_t* out = dst + static_cast<ptrdiff_t>(row) * dstStride;
        for (int x = 0; x < Size; ++x) {
            if (halfX && halfY) {
                out[x] = static_cast<uint8_t>((r[x] + r[x + 1] + r[x + s] + r[x + s + 1] + 2 - rounding) >> 2);
            } else {
                const ptrdiff_t next = halfX ? 1 : s;
                out[x] = static_cast<uint8_t>((r[x] + r[x + next] + 1 - rounding) >> 1);
            }
        }
    }
}

#endif

}  // namespace

template <int Size>
void InterpolateHalfSample(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int halfX, int halfY,
                           int rounding) {
#if defined(__SSE2__)
    using Rows = std::conditional_t<Size == 16, Row16, Row8>;
    Interpolate<Size>(Rows{dst, src}, dstStride, srcStride, halfX, halfY, rounding);
#else
    InterpolatePlain<Size>(dst, dstStride, src, srcStride, halfX, halfY, rounding);
#endif
}

template void InterpolateHalfSample<8>(uint8_t*, int, const uint8_t*, int, int, int, int);
template void InterpolateHalfSample<16>(uint8_t*, int, const uint8_t*, int, int, int, int);

void InterpolateHalfSamplePair(uint8_t* dstA, uint8_t* dstB, int dstStride, const uint8_t* srcA, const uint8_t* srcB,
                               int srcStride, int halfX, int halfY, int rounding) {
#if defined(__SSE2__)
    Interpolate<8>(Row8Pair{dstA, dstB, srcA, srcB}, dstStride, srcStride, halfX, halfY, rounding);
#else
    InterpolatePlain<8>(dstA, dstStride, srcA, srcStride, halfX, halfY, rounding);
    InterpolatePlain<8>(dstB, dstStride, srcB, srcStride, halfX, halfY, rounding);
#endif
}

}  // namespace codec
