#pragma once
// The YUV-to-RGB arithmetic of SamplesToRgb32 on sixteen samples held in registers, for routines
// that pick their samples themselves (the converting stretch) and convert them without storing
// them first. The vector routine is there on x86-64 with GCC or clang (PLAT_RGB32_VECTOR);
// callers compile it into AVX2 routines of their own.
#include <cstdint>

#include "plat/pixels/FixedPoint.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define PLAT_RGB32_VECTOR 1
#include <immintrin.h>
#endif

namespace plat::pixels::vector {

// The scaled factors of the conversion (ToFixed8192 of 1.164, 2.018, 0.391, 0.813, 1.596).
constexpr int32_t kF1164 = 9535, kF2018 = 16531, kF0391 = 3203, kF0813 = 6660, kF1596 = 13074;
static_assert(kF1164 == ToFixed8192(1.164) && kF2018 == ToFixed8192(2.018) && kF0391 == ToFixed8192(0.391) &&
              kF0813 == ToFixed8192(0.813) && kF1596 == ToFixed8192(1.596));

// Two 16-bit factors in one 32-bit word, the first in the low half, as a multiply-add pairs them.
constexpr int32_t Pair(int32_t low, int32_t high) {
    return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) << 16));
}

#ifdef PLAT_RGB32_VECTOR

// Sixteen pixels from sixteen luma and chroma samples held as 16-bit words (pixel i in word i):
// each multiply-add takes a luma term and a chroma term (or a chroma term and nothing) at once,
// with the same 32-bit sums as the plain loop. The sums shifted down by 13 fit 16 bits once
// packed with saturation, and are then clamped to 0..255 and interleaved into pixels. Only the
// unpacks and packs need the processor's shuffle unit; the clamps and the four stores do not.
// 16-bit words clamped to 0..255.
__attribute__((target("avx2"), always_inline)) inline __m256i ClampToByte(__m256i x) {
    return _mm256_min_epi16(_mm256_max_epi16(x, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

__attribute__((target("avx2"), always_inline)) inline void SixteenWordsToRgb32(uint32_t* __restrict out, __m256i y16,
                                                                               __m256i u16, __m256i v16) {
    const __m256i blue = _mm256_set1_epi32(Pair(kF1164, kF1596)), red = _mm256_set1_epi32(Pair(kF1164, kF2018));
    const __m256i greenLumaU = _mm256_set1_epi32(Pair(kF1164, -kF0813)), greenV = _mm256_set1_epi32(Pair(0, -kF0391));
    const __m256i lumaBias = _mm256_set1_epi16(16), chromaBias = _mm256_set1_epi16(128);
    const __m256i ys = _mm256_sub_epi16(y16, lumaBias);
    const __m256i us = _mm256_sub_epi16(u16, chromaBias);
    const __m256i vs = _mm256_sub_epi16(v16, chromaBias);
    // The unpacks pair pixels 0-3 and 8-11 (low), 4-7 and 12-15 (high), lane by lane; packing
    // low with high puts them back in order.
    const __m256i yuLow = _mm256_unpacklo_epi16(ys, us), yuHigh = _mm256_unpackhi_epi16(ys, us);
    const __m256i yvLow = _mm256_unpacklo_epi16(ys, vs), yvHigh = _mm256_unpackhi_epi16(ys, vs);
    const __m256i b = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yuLow, blue), 13),
                                         _mm256_srai_epi32(_mm256_madd_epi16(yuHigh, blue), 13));
    const __m256i r = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(yvLow, red), 13),
                                         _mm256_srai_epi32(_mm256_madd_epi16(yvHigh, red), 13));
    const __m256i gLow = _mm256_add_epi32(_mm256_madd_epi16(yuLow, greenLumaU), _mm256_madd_epi16(yvLow, greenV));
    const __m256i gHigh = _mm256_add_epi32(_mm256_madd_epi16(yuHigh, greenLumaU), _mm256_madd_epi16(yvHigh, greenV));
    const __m256i g = _mm256_packs_epi32(_mm256_srai_epi32(gLow, 13), _mm256_srai_epi32(gHigh, 13));
    // Clamped to 0..255 as a saturating pack to bytes would; blue and green share a word, red
    // has its word to itself (the fourth byte stays 0).
    const __m256i blueGreen = _mm256_or_si256(ClampToByte(b), _mm256_slli_epi16(ClampToByte(g), 8));
    const __m256i redZero = ClampToByte(r);
    const __m256i low = _mm256_unpacklo_epi16(blueGreen, redZero);   // pixels 0-3, 8-11
    const __m256i high = _mm256_unpackhi_epi16(blueGreen, redZero);  // pixels 4-7, 12-15
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm256_castsi256_si128(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(high, 1));
}

// The same from sixteen samples of each plane as bytes.
__attribute__((target("avx2"), always_inline)) inline void SixteenToRgb32(uint32_t* __restrict out, __m128i y8,
                                                                          __m128i u8, __m128i v8) {
    SixteenWordsToRgb32(out, _mm256_cvtepu8_epi16(y8), _mm256_cvtepu8_epi16(u8), _mm256_cvtepu8_epi16(v8));
}
#endif

}  // namespace plat::pixels::vector
