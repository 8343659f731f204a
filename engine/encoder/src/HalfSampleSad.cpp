#include "encoder/HalfSampleSad.h"

#include <cstddef>
#include <cstdlib>

#include "plat/CpuFeatures.h"
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace encoder {

namespace {

// The plain routine: what the vector ones compute, for processors or masks without them.
uint32_t HalfSampleSad16Plain(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding) {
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

}  // namespace

#if defined(__SSE2__)

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// (a + b + 1 - rounding) / 2 per sample: the rounded-up mean, less one where rounding
// control asks for the mean rounded down and a + b is odd.
inline __m128i Mean2(__m128i a, __m128i b, __m128i roundingMask) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), roundingMask);
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

uint32_t HalfSampleSad16Sse2(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding) {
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

#if defined(__x86_64__) || defined(__i386__)
#define DVR_HALF_SAMPLE_AVX2 1
// The 16 samples at p and the 16 one row below.
[[gnu::target("avx2")]] inline __m256i Rows(const uint8_t* p, ptrdiff_t stride) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)), 1);
}

// The same sums two rows at a time in 256-bit registers, where the processor has AVX2.
[[gnu::target("avx2")]] uint32_t HalfSampleSad16Avx2(const uint8_t* current, const uint8_t* reference, int stride,
                                                      int half, int rounding) {
    const ptrdiff_t s = stride;
    __m256i sum = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    if (half != 3) {
        const __m256i roundingMask = rounding & 1 ? one : _mm256_setzero_si256();
        const ptrdiff_t next = half == 2 ? 1 : s;
        for (int row = 0; row < 16; row += 2) {
            const uint8_t* r = reference + row * s;
            const __m256i a = Rows(r, s);
            const __m256i b = Rows(r + next, s);
            const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), roundingMask);
            const __m256i p = _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(p, Rows(current + row * s, s)));
        }
    } else {
        // As in the SSE2 version; the upper pair of each two rows is the lower pair of the
        // two rows before, the first one computed ahead of the loop.
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + 1));
        __m256i lowerMean = _mm256_castsi128_si256(_mm_avg_epu8(a0, b0));  // only its upper lane is read
        __m256i lowerOdd = _mm256_castsi128_si256(_mm_xor_si128(a0, b0));
        lowerMean = _mm256_permute2x128_si256(lowerMean, lowerMean, 0x00);
        lowerOdd = _mm256_permute2x128_si256(lowerOdd, lowerOdd, 0x00);
        for (int row = 0; row < 16; row += 2) {
            const uint8_t* r = reference + (row + 1) * s;
            const __m256i a = Rows(r, s);
            const __m256i b = Rows(r + 1, s);
            const __m256i mean = _mm256_avg_epu8(a, b);  // pair means of rows row + 1 and row + 2
            const __m256i odd = _mm256_xor_si256(a, b);
            // Rows row and row + 1: the previous pair's upper lane and this pair's lower lane.
            const __m256i upperMean = _mm256_permute2x128_si256(lowerMean, mean, 0x21);
            const __m256i upperOdd = _mm256_permute2x128_si256(lowerOdd, odd, 0x21);
            const __m256i meanOdd = _mm256_xor_si256(upperMean, mean);
            const __m256i correction =
                rounding & 1 ? _mm256_or_si256(_mm256_and_si256(upperOdd, odd), meanOdd)
                             : _mm256_and_si256(_mm256_or_si256(upperOdd, odd), meanOdd);
            const __m256i p = _mm256_sub_epi8(_mm256_avg_epu8(upperMean, mean), _mm256_and_si256(correction, one));
            sum = _mm256_add_epi64(sum, _mm256_sad_epu8(p, Rows(current + row * s, s)));
            lowerMean = mean;
            lowerOdd = odd;
        }
    }
    const __m128i total = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
}
#endif

}  // namespace

#endif

HalfSampleSadFn* SelectHalfSampleSad(uint32_t cpuFeatures) {
#if defined(__SSE2__)
#if defined(DVR_HALF_SAMPLE_AVX2)
    if ((cpuFeatures & plat::kCpuAvx2) != 0 && __builtin_cpu_supports("avx2")) {
        return HalfSampleSad16Avx2;
    }
#endif
    if ((cpuFeatures & plat::kCpuSse2) != 0) {
        return HalfSampleSad16Sse2;
    }
#else
    (void)cpuFeatures;
#endif
    return HalfSampleSad16Plain;
}

uint32_t HalfSampleSad16(const uint8_t* current, const uint8_t* reference, int stride, int half, int rounding) {
    static HalfSampleSadFn* const pick = SelectHalfSampleSad(plat::CpuFeatures());
    return pick(current, reference, stride, half, rounding);
}

}  // namespace encoder
