#include "encoder/HalfSampleSad.h"

#include <cstddef>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encoder {

#if defined(__SSE2__)

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// (a + b + 1 - rounding) / 2 per sample: the rounded-up mean, less one where rounding
// control asks for the mean rounded down and a + b is odd.
inline __m128i Mean2(__m128i a, __m128i b, __m128i roundingMask) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), roundingMask);
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

}  // namespace

uint32_t HalfSampleSad16(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding) {
    const ptrdiff_t s = stride;
    __m128i sum = _mm_setzero_si128();
    if (half != 3) {
        const __m128i roundingMask = _mm_set1_epi8(static_cast<char>(rounding & 1));
        const ptrdiff_t next = half == 2 ? 1 : s;  // the second sample: right or below
        for (int row = 0; row < 16; ++row) {
            const uint8_t* r = reference + row * s;
            const __m128i p = Mean2(Load(r), Load(r + next), roundingMask);
            sum = _mm_add_epi64(sum, _mm_sad_epu8(p, Load(current + row * s)));
        }
    } else {
        // (a + b + c + d + 2 - rounding) / 4 from rounded-up means: with t1, t2 the means of
        // the upper and lower pairs and x, y their low sum bits (a ^ b, c ^ d), the mean of
        // t1 and t2 is one too high exactly where (x | y) & (t1 ^ t2) is odd for rounding 0,
        // and where (x & y) | (t1 ^ t2) is odd for rounding 1. Each row's pair mean serves the
        // rows above and below it.
        const __m128i one = _mm_set1_epi8(1);
        __m128i upperMean = _mm_avg_epu8(Load(reference), Load(reference + 1));
        __m128i upperOdd = _mm_xor_si128(Load(reference), Load(reference + 1));
        for (int row = 0; row < 16; ++row) {
            const uint8_t* r = reference + (row + 1) * s;
            const __m128i a = Load(r);
            const __m128i b = Load(r + 1);
            const __m128i lowerMean = _mm_avg_epu8(a, b);
            const __m128i lowerOdd = _mm_xor_si128(a, b);
            const __m128i meanOdd = _mm_xor_si128(upperMean, lowerMean);
            const __m128i correction =
                rounding & 1 ? _mm_or_si128(_mm_and_si128(upperOdd, lowerOdd), meanOdd)
                             : _mm_and_si128(_mm_or_si128(upperOdd, lowerOdd), meanOdd);
            const __m128i p = _mm_sub_epi8(_mm_avg_epu8(upperMean, lowerMean), _mm_and_si128(correction, one));
            sum = _mm_add_epi64(sum, _mm_sad_epu8(p, Load(current + row * s)));
            upperMean = lowerMean;
            upperOdd = lowerOdd;
        }
    }
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
}

#else

uint32_t HalfSampleSad16(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding) {
    const ptrdiff_t s = stride;
    uint32_t sum = 0;
    for (int row = 0; row < 16; ++row) {
        const uint8_t* r = reference + row * s;
        for (int x = 0; x < 16; ++x) {
            int p;
            if (half == 3) {
                p = (r[x] + r[x + 1] + r[x + s] + r[x + s + 1] + 2 - rounding) >> 2;
            } else {
                const ptrdiff_t next = half == 2 ? 1 : s;
                p = (r[x] + r[x + next] + 1 - rounding) >> 1;
            }
            sum += static_cast<uint32_t>(std::abs(current[row * s + x] - p));
        }
    }
    return sum;
}

#endif

}  // namespace encoder
