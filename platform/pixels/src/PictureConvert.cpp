/*
 * Converts between planar pictures (a full luma plane, then U and V at half width and half height)
 * and packed RGB pixels of 24 or 32 bits. Towards RGB, a row is cut into chunks, its chroma is
 * widened on the stack to one sample per pixel, and SamplesToRgb32 makes 32-bit pixels through a
 * routine chosen once by CPU. From RGB, rows are taken in pairs and each 2 x 2 block gives one U
 * and one V. The lookup tables hold the same products for callers that want them; the conversions
 * here compute theirs directly.
 */
#include "plat/pixels/PictureConvert.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "plat/CpuFeatures.h"
#include "plat/pixels/FixedPoint.h"

#include "plat/pixels/Rgb32Vector.h"
#ifdef PLAT_RGB32_VECTOR
#define REC_SAMPLES_AVX2
#endif

namespace plat::pixels {

namespace {

// Written only by FillTables, under g_tablesOnce, and handed out as const after that, so readers
// need no lock.
YuvTables g_tables;
std::once_flag g_tablesOnce;

void FillTables() {
    const int32_t f1164 = ToFixed8192(1.164);
    const int32_t f2018 = ToFixed8192(2.018);
    const int32_t f0391 = ToFixed8192(0.391);
    const int32_t f0813 = ToFixed8192(0.813);
    const int32_t f1596 = ToFixed8192(1.596);
    for (int s = 0; s < 256; ++s) {
        // Each entry is the scaled factor times the sample less its zero point, 16 for luma and
        // 128 for chroma. For s = 235 this is 9535 * 219 = 2088165, which is 254 after the shift
        // by 13.
        g_tables.t1164[s] = f1164 * (s - 16);
        g_tables.t2018[s] = f2018 * (s - 128);
        g_tables.t0391[s] = f0391 * (s - 128);
        g_tables.t0813[s] = f0813 * (s - 128);
        g_tables.t1596[s] = f1596 * (s - 128);
    }
}

using vector::kF0391;
using vector::kF0813;
using vector::kF1164;
using vector::kF1596;
using vector::kF2018;

// clamp(a): 0 below 0, a >> 13 below 256 x 8192, else 255. The arithmetic shift of a negative
// sum stays negative, so clamping the shifted value gives the same bytes without branches.
inline uint32_t Clamp(int32_t a) {
    // The largest sum that reaches this is 9535 * 239 + 16531 * 127 = 4378302, or 534 once
    // shifted, so int32_t has ample room before the clamp.
    const int32_t s = a >> 13;
    return static_cast<uint32_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// Pixels per chunk when a row's chroma is widened to one sample per pixel on the stack.
constexpr int kChunk = 256;

// Widens chroma pairs: pixel x of the chunk starting at column x0 takes sample (x0 + x) / 2.
inline void WidenChroma(uint8_t* __restrict out, const uint8_t* __restrict half, int x0, int n) {
    // Here half is the start of the row's chroma, not of the chunk. Adding x0 before halving keeps
    // pairs together: pixels 256 and 257 both take sample 128.
    for (int x = 0; x < n; ++x) out[x] = half[(x0 + x) >> 1];
}

// One picture row to 32-bit pixels, through SamplesToRgb32 in chunks.
inline void PictureRowToRgb32(uint32_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width) {
    uint8_t wideU[kChunk], wideV[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = width - x0 < kChunk ? width - x0 : kChunk;
        // The chroma pointers stay at the row's start while out and y move on by x0, because
        // WidenChroma adds x0 itself; moving them here too would count the offset twice. A width
        // of 600 goes through as 256, 256 and 88 pixels.
        WidenChroma(wideU, u, x0, n);
        WidenChroma(wideV, v, x0, n);
        SamplesToRgb32(out + x0, y + x0, wideU, wideV, n);
    }
}

// Floor of a / 256 for negative a too (arithmetic shift).
inline int32_t FloorDiv256(int32_t a) { return a >> 8; }

}  // namespace

// Threads that arrive during the first fill wait in call_once until it is complete; later calls do
// nothing.
void BuildYuvTables() { std::call_once(g_tablesOnce, FillTables); }

const YuvTables& GetYuvTables() {
    // Filling here as well means a caller never sees empty tables, even if it did not call
    // BuildYuvTables first.
    BuildYuvTables();
    return g_tables;
}

// Built twice on x86-64, for AVX2 and for the baseline, and picked at load time by the CPU: the
// same arithmetic, eight pixels per step instead of four.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define REC_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define REC_VECTOR_CLONES
#endif

namespace {

// Blue goes in the low byte, then green, then red, and the top byte stays 0. For example Y 40, U
// 110, V 239 gives red 251 with green and blue clamped to 0, so the pixel is 0x00FB0000. The
// vector routine must match this bit for bit, since the choice between them depends on the CPU.
REC_VECTOR_CLONES
void SamplesToRgb32Plain(uint32_t* __restrict out, const uint8_t* __restrict y, const uint8_t* __restrict u,
                         const uint8_t* __restrict v, int n) {
    for (int i = 0; i < n; ++i) {
        const int32_t l = kF1164 * (y[i] - 16);
        const int32_t cu = u[i] - 128, cv = v[i] - 128;
        const uint32_t red = Clamp(l + kF2018 * cv);
        const uint32_t green = Clamp(l - kF0391 * cv - kF0813 * cu);
        const uint32_t blue = Clamp(l + kF1596 * cu);
        out[i] = blue | green << 8 | red << 16;
    }
}

#ifdef REC_SAMPLES_AVX2
__attribute__((target("avx2"))) inline void SixteenSamplesToRgb32(uint32_t* __restrict out,
                                                                 const uint8_t* __restrict y,
                                                                 const uint8_t* __restrict u,
                                                                 const uint8_t* __restrict v) {
    // The loads accept any alignment, but each pointer must have sixteen readable bytes behind it.
    vector::SixteenToRgb32(out, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(u)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}

// Sixteen pixels a step; a row's last pixels are the last sixteen again, converted once more to
// the same values, so that only rows shorter than a step take the plain loop.
__attribute__((target("avx2"))) void SamplesToRgb32Avx2(uint32_t* __restrict out, const uint8_t* __restrict y,
                                                       const uint8_t* __restrict u, const uint8_t* __restrict v,
                                                       int n) {
    // With fewer than sixteen pixels the step back at the end would begin before the row.
    if (n < 16) {
        SamplesToRgb32Plain(out, y, u, v, n);
        return;
    }
    int i = 0;
    for (; i + 16 <= n; i += 16) SixteenSamplesToRgb32(out + i, y + i, u + i, v + i);
    // For n = 251 the loop stops at i = 240 and this step starts at 235, so pixels 235 to 239 are
    // written twice. That works because the samples are not changed and out does not overlap them.
    if (i < n) SixteenSamplesToRgb32(out + n - 16, y + n - 16, u + n - 16, v + n - 16);
}
#endif

}  // namespace

// The features come in as an argument so that a caller can ask for a particular routine: 0 gives
// the plain one even on a CPU with AVX2.
SamplesToRgb32Fn SelectSamplesToRgb32(uint32_t cpuFeatures) {
#ifdef REC_SAMPLES_AVX2
    if (cpuFeatures & plat::kCpuAvx2) return SamplesToRgb32Avx2;
#else
    (void)cpuFeatures;
#endif
    return SamplesToRgb32Plain;
}

void SamplesToRgb32(uint32_t* __restrict out, const uint8_t* __restrict y, const uint8_t* __restrict u,
                    const uint8_t* __restrict v, int n) {
    // Set on the first call, with the thread-safe initialisation C++ gives local statics;
    // afterwards a call costs only the jump through the pointer.
    static const SamplesToRgb32Fn chosen = SelectSamplesToRgb32(plat::CpuFeatures());
    chosen(out, y, u, v, n);
}

void PictureToRgb24(uint8_t* out, const uint8_t* picture, int width, int height) {
    const int cw = width / 2;
    // The planes lie back to back without padding: for 8 x 4, U starts at byte 32 and V at byte
    // 40.
    const uint8_t* planeU = picture + static_cast<size_t>(width) * height;
    const uint8_t* planeV = planeU + static_cast<size_t>(cw) * (height / 2);
    PlanesToRgb24(out, PlanarSource{picture, planeU, planeV, width, cw}, width, height);
}

// Output rows are packed at width * 3 bytes whatever the source pitches are. With an odd width or
// height the last column or row has no chroma of its own, and its output bytes are left as they
// were.
void PlanesToRgb24(uint8_t* out, const PlanarSource& picture, int width, int height) {
    const int evenWidth = width & ~1;
    uint32_t pixels[kChunk];
    for (int row = 0; row < (height & ~1); ++row) {
        uint8_t* __restrict dst = out + static_cast<size_t>(row) * width * 3;
        const uint8_t* y = picture.y + static_cast<ptrdiff_t>(row) * picture.lumaPitch;
        // Two luma rows share one chroma row: rows 2 and 3 both read chroma row 1.
        const ptrdiff_t chromaRow = static_cast<ptrdiff_t>(row / 2) * picture.chromaPitch;
        for (int x0 = 0; x0 < evenWidth; x0 += kChunk) {
            const int n = evenWidth - x0 < kChunk ? evenWidth - x0 : kChunk;
            // All pointers are moved to the chunk here, so the row routine counts its columns from
            // 0 again. x0 is a multiple of 256, so x0 / 2 is exact and no chroma pair is split.
            PictureRowToRgb32(pixels, y + x0, picture.u + chromaRow + x0 / 2, picture.v + chromaRow + x0 / 2, n);
            for (int x = 0; x < n; ++x) {
                dst[3 * (x0 + x)] = static_cast<uint8_t>(pixels[x] >> 16);
                dst[3 * (x0 + x) + 1] = static_cast<uint8_t>(pixels[x] >> 8);
                dst[3 * (x0 + x) + 2] = static_cast<uint8_t>(pixels[x]);
            }
        }
    }
}

void PictureToRgb32(uint8_t* out, int pitch, const uint8_t* picture, int width, int height) {
    const int cw = width / 2;
    const uint8_t* planeU = picture + width * height;
    const uint8_t* planeV = planeU + cw * (height / 2);
    const int evenWidth = width & ~1;
    uint32_t pixels[kChunk];
    for (int row = 0; row < (height & ~1); ++row) {
        uint8_t* dst = out + static_cast<ptrdiff_t>(row) * pitch;
        const uint8_t* y = picture + static_cast<size_t>(row) * width;
        const size_t chromaRow = static_cast<size_t>(row / 2) * cw;
        // Tested for each row because the pitch is in bytes and need not be a multiple of 4: from
        // an aligned start with pitch 35, only every fourth row takes the direct path.
        if (reinterpret_cast<uintptr_t>(dst) % alignof(uint32_t) == 0) {
            PictureRowToRgb32(reinterpret_cast<uint32_t*>(dst), y, planeU + chromaRow, planeV + chromaRow, evenWidth);
            continue;
        }
        // A row that does not start on a pixel boundary goes through a chunk on the stack.
        for (int x0 = 0; x0 < evenWidth; x0 += kChunk) {
            const int n = evenWidth - x0 < kChunk ? evenWidth - x0 : kChunk;
            PictureRowToRgb32(pixels, y + x0, planeU + chromaRow + x0 / 2, planeV + chromaRow + x0 / 2, n);
            std::memcpy(dst + 4 * static_cast<size_t>(x0), pixels, 4 * static_cast<size_t>(n));
        }
    }
}

void Rgb24ToPicture(uint8_t* picture, const uint8_t* pixels, int width, int height) {
    const int cw = width / 2;
    uint8_t* __restrict planeY = picture;
    uint8_t* __restrict planeU = picture + width * height;
    uint8_t* __restrict planeV = planeU + cw * (height / 2);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int r = 0; r < height / 2; ++r) {
        const uint8_t* __restrict top = pixels + static_cast<size_t>(2 * r) * stride;
        const uint8_t* __restrict bottom = top + stride;
        uint8_t* __restrict yTop = planeY + static_cast<size_t>(2 * r) * width;
        uint8_t* __restrict yBottom = yTop + width;
        for (int x = 0; x < 2 * cw; ++x) {
            // The weights add up to 220, so white gives 220 * 255 >> 8 = 219 and luma 235; the sum
            // cannot overflow the byte.
            yTop[x] = static_cast<uint8_t>(((25 * top[3 * x] + 129 * top[3 * x + 1] + 66 * top[3 * x + 2]) >> 8) + 16);
            yBottom[x] = static_cast<uint8_t>(
                ((25 * bottom[3 * x] + 129 * bottom[3 * x + 1] + 66 * bottom[3 * x + 2]) >> 8) + 16);
        }
        for (int c = 0; c < cw; ++c) {
            // 512 is four times the chroma zero point of 128, added before the division by four.
            // Each floored term lies between -112 and 111, so the sum stays between 64 and 956 and
            // the stored sample between 16 and 239.
            int32_t sumU = 512;
            int32_t sumV = 512;
            for (const uint8_t* p : {top + 6 * c, top + 6 * c + 3, bottom + 6 * c, bottom + 6 * c + 3}) {
                const int32_t red = p[0], green = p[1], blue = p[2];
                sumU += FloorDiv256(112 * blue - 94 * green - 18 * red);
                sumV += FloorDiv256(112 * red - 74 * green - 38 * blue);
            }
            planeU[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(sumU >> 2);
            planeV[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(sumV >> 2);
        }
    }
}

}  // namespace plat::pixels
