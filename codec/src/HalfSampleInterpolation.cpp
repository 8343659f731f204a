#include "codec/HalfSampleInterpolation.h"

#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codec {
namespace {

#if defined(__SSE2__)

// Loads of one row of Size samples: 16 in a register, or 8 in its lower half.
template <int Size>
__m128i LoadRow(const uint8_t* p) {
    if constexpr (Size == 16) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
}

template <int Size>
void StoreRow(uint8_t* p, __m128i v) {
    if constexpr (Size == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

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

template <int Size>
void Interpolate(uint8_t* dst, const uint8_t* src, int stride, int halfX, int halfY, int rounding) {
    const ptrdiff_t s = stride;
    if (!halfY || !halfX) {
        const ptrdiff_t next = halfX ? 1 : s;
        const __m128i roundingMask = _mm_set1_epi8(static_cast<char>(rounding & 1));
        for (int row = 0; row < Size; ++row) {
            const uint8_t* r = src + row * s;
            StoreRow<Size>(dst + row * s, Mean2(LoadRow<Size>(r), LoadRow<Size>(r + next), roundingMask));
        }
        return;
    }
    // Each row's pair mean and odd bits serve the output rows above and below it.
    __m128i a = LoadRow<Size>(src);
    __m128i b = LoadRow<Size>(src + 1);
    __m128i upperMean = _mm_avg_epu8(a, b);
    __m128i upperOdd = _mm_xor_si128(a, b);
    const bool roundDown = rounding & 1;
    for (int row = 0; row < Size; ++row) {
        const uint8_t* r = src + (row + 1) * s;
        a = LoadRow<Size>(r);
        b = LoadRow<Size>(r + 1);
        const __m128i lowerMean = _mm_avg_epu8(a, b);
        const __m128i lowerOdd = _mm_xor_si128(a, b);
        StoreRow<Size>(dst + row * s, Mean4(upperMean, upperOdd, lowerMean, lowerOdd, roundDown));
        upperMean = lowerMean;
        upperOdd = lowerOdd;
    }
}

#else

template <int Size>
void Interpolate(uint8_t* dst, const uint8_t* src, int stride, int halfX, int halfY, int rounding) {
    const ptrdiff_t s = stride;
    for (int row = 0; row < Size; ++row) {
        const uint8_t* r = src + row * s;
        uint8_t* out = dst + row * s;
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
void InterpolateHalfSample(uint8_t* dst, const uint8_t* src, int stride, int halfX, int halfY, int rounding) {
    Interpolate<Size>(dst, src, stride, halfX, halfY, rounding);
}

template void InterpolateHalfSample<8>(uint8_t*, const uint8_t*, int, int, int, int);
template void InterpolateHalfSample<16>(uint8_t*, const uint8_t*, int, int, int, int);

}  // namespace codec
