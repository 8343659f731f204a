#include "codec/HalfSampleInterpolation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codec {
namespace {

#if defined(__SSE2__)

// Where an interpolation takes its rows, one register a row: 16 samples of one block, or 8
// samples of each of two blocks (the first in the lower half). Row(r) holds samples 0.., and
// Shifted(r) samples 1.. of row r.
struct Rows16 {
    const uint8_t* src;
    ptrdiff_t stride;
    __m128i Row(int r) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride)); }
    __m128i Shifted(int r) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride + 1)); }
};

struct Rows8 {
    const uint8_t* src;
    ptrdiff_t stride;
    __m128i Row(int r) const { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * stride)); }
    __m128i Shifted(int r) const { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * stride + 1)); }
};

struct RowsPair {
    const uint8_t* srcA;
    const uint8_t* srcB;
    ptrdiff_t stride;
    static __m128i Both(const uint8_t* a, const uint8_t* b) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    }
    __m128i Row(int r) const { return Both(srcA + r * stride, srcB + r * stride); }
    __m128i Shifted(int r) const { return Both(srcA + r * stride + 1, srcB + r * stride + 1); }
};

// Rows gathered into registers stored in order: Row(r) at [2r], Shifted(r) at [2r + 1].
struct GatheredRows {
    const __m128i* rows;
    __m128i Row(int r) const { return _mm_load_si128(rows + 2 * r); }
    __m128i Shifted(int r) const { return _mm_load_si128(rows + 2 * r + 1); }
};

// Where it writes them.
struct Sink16 {
    uint8_t* dst;
    ptrdiff_t stride;
    void Store(int r, __m128i v) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + r * stride), v); }
};

struct Sink8 {
    uint8_t* dst;
    ptrdiff_t stride;
    void Store(int r, __m128i v) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * stride), v); }
};

struct SinkPair {
    uint8_t* dstA;
    uint8_t* dstB;
    ptrdiff_t stride;
    void Store(int r, __m128i v) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dstA + r * stride), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dstB + r * stride), _mm_unpackhi_epi64(v, v));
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

// Size rows of prediction: a copy for offset (0, 0), else the interpolation.
template <int Size, typename Source, typename Sink>
void Interpolate(const Source& in, const Sink& out, int halfX, int halfY, int rounding) {
    if (!halfX && !halfY) {
        for (int r = 0; r < Size; ++r) out.Store(r, in.Row(r));
        return;
    }
    const __m128i roundingMask = _mm_set1_epi8(static_cast<char>(rounding & 1));
    if (!halfY) {
        for (int r = 0; r < Size; ++r) out.Store(r, Mean2(in.Row(r), in.Shifted(r), roundingMask));
        return;
    }
    if (!halfX) {
        __m128i upper = in.Row(0);
        for (int r = 0; r < Size; ++r) {
            const __m128i lower = in.Row(r + 1);
            out.Store(r, Mean2(upper, lower, roundingMask));
            upper = lower;
        }
        return;
    }
    // Each row's pair mean and odd bits serve the output rows above and below it.
    __m128i a = in.Row(0);
    __m128i b = in.Shifted(0);
    __m128i upperMean = _mm_avg_epu8(a, b);
    __m128i upperOdd = _mm_xor_si128(a, b);
    const bool roundDown = rounding & 1;
    for (int r = 0; r < Size; ++r) {
        a = in.Row(r + 1);
        b = in.Shifted(r + 1);
        const __m128i lowerMean = _mm_avg_epu8(a, b);
        const __m128i lowerOdd = _mm_xor_si128(a, b);
        out.Store(r, Mean4(upperMean, upperOdd, lowerMean, lowerOdd, roundDown));
        upperMean = lowerMean;
        upperOdd = lowerOdd;
    }
}

// Byte shifts of 0 to 8 bytes (one shift by 64 bits would be undefined).
inline uint64_t BytesDown(uint64_t v, int bytes) { return (v >> (4 * bytes)) >> (4 * bytes); }
inline uint64_t BytesUp(uint64_t v, int bytes) { return (v << (4 * bytes)) << (4 * bytes); }
inline uint64_t Broadcast(uint8_t v) { return v * 0x0101010101010101ull; }

// Samples p .. p + 7 of a line of w samples (w at least 8), each outside the line taken from
// its nearest end, in memory order (the first in the lowest byte). The branches follow the
// block's columns, the same for every row.
inline uint64_t ClampedEight(const uint8_t* line, int w, int p) {
    uint64_t v;
    if (p >= 0 && p + 8 <= w) {
        std::memcpy(&v, line + p, 8);
        return v;
    }
    if (p >= 0) {
        const int beyond = std::min(p + 8 - w, 8);
        std::memcpy(&v, line + w - 8, 8);
        const uint64_t inside = BytesDown(~0ull, beyond);
        return (BytesDown(v, beyond) & inside) | (Broadcast(line[w - 1]) & ~inside);
    }
    const int before = std::min(-p, 8);
    std::memcpy(&v, line, 8);
    const uint64_t inside = BytesUp(~0ull, before);
    return (BytesUp(v, before) & inside) | (Broadcast(line[0]) & ~inside);
}

inline const uint8_t* ClampedLine(const ClampedPlane& plane, int y) {
    return plane.samples + static_cast<ptrdiff_t>(std::clamp(y, 0, plane.h - 1)) * plane.stride;
}

inline __m128i Pack(uint64_t low, uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

#else

// Size rows of prediction without vector registers, from rows `srcStride` apart.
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
            } else if (halfX || halfY) {
                const ptrdiff_t next = halfX ? 1 : s;
                out[x] = static_cast<uint8_t>((r[x] + r[x + next] + 1 - rounding) >> 1);
            } else {
                out[x] = r[x];
            }
        }
    }
}

constexpr int kGatherStride = 17;

// The (Size + 1) x (Size + 1) samples from (left, top), each outside the plane from its nearest
// sample.
template <int Size>
void Gather(uint8_t* out, const ClampedPlane& plane, int left, int top) {
    for (int row = 0; row <= Size; ++row) {
        const uint8_t* line = plane.samples + static_cast<ptrdiff_t>(std::clamp(top + row, 0, plane.h - 1)) * plane.stride;
        for (int col = 0; col <= Size; ++col) out[row * kGatherStride + col] = line[std::clamp(left + col, 0, plane.w - 1)];
    }
}

#endif

}  // namespace

template <int Size>
void InterpolateHalfSample(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int halfX, int halfY,
                           int rounding) {
#if defined(__SSE2__)
    if constexpr (Size == 16) {
        Interpolate<16>(Rows16{src, srcStride}, Sink16{dst, dstStride}, halfX, halfY, rounding);
    } else {
        Interpolate<8>(Rows8{src, srcStride}, Sink8{dst, dstStride}, halfX, halfY, rounding);
    }
#else
    InterpolatePlain<Size>(dst, dstStride, src, srcStride, halfX, halfY, rounding);
#endif
}

template void InterpolateHalfSample<8>(uint8_t*, int, const uint8_t*, int, int, int, int);
template void InterpolateHalfSample<16>(uint8_t*, int, const uint8_t*, int, int, int, int);

void InterpolateHalfSamplePair(uint8_t* dstA, uint8_t* dstB, int dstStride, const uint8_t* srcA, const uint8_t* srcB,
                               int srcStride, int halfX, int halfY, int rounding) {
#if defined(__SSE2__)
    Interpolate<8>(RowsPair{srcA, srcB, srcStride}, SinkPair{dstA, dstB, dstStride}, halfX, halfY, rounding);
#else
    InterpolatePlain<8>(dstA, dstStride, srcA, srcStride, halfX, halfY, rounding);
    InterpolatePlain<8>(dstB, dstStride, srcB, srcStride, halfX, halfY, rounding);
#endif
}

void PredictFromClamped16(uint8_t* dst, int dstStride, const ClampedPlane& plane, int left, int top, int halfX,
                          int halfY, int rounding) {
#if defined(__SSE2__)
    // Gathered straight into registers: rows built in memory piece by piece and read back
    // whole would wait for each piece to be stored.
    alignas(16) __m128i rows[2 * 17];
    const bool columnsInside = left >= 0 && left + 17 <= plane.w;
    for (int r = 0; r <= 16; ++r) {
        const uint8_t* line = ClampedLine(plane, top + r);
        if (columnsInside) {
            rows[2 * r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + left));
            rows[2 * r + 1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + left + 1));
        } else {
            rows[2 * r] = Pack(ClampedEight(line, plane.w, left), ClampedEight(line, plane.w, left + 8));
            rows[2 * r + 1] = Pack(ClampedEight(line, plane.w, left + 1), ClampedEight(line, plane.w, left + 9));
        }
    }
    Interpolate<16>(GatheredRows{rows}, Sink16{dst, dstStride}, halfX, halfY, rounding);
#else
    uint8_t around[17 * kGatherStride];
    Gather<16>(around, plane, left, top);
    InterpolatePlain<16>(dst, dstStride, around, kGatherStride, halfX, halfY, rounding);
#endif
}

void PredictFromClampedPair(uint8_t* dstA, uint8_t* dstB, int dstStride, const ClampedPlane& a,
                            const ClampedPlane& b, int left, int top, int halfX, int halfY, int rounding) {
#if defined(__SSE2__)
    alignas(16) __m128i rows[2 * 9];
    for (int r = 0; r <= 8; ++r) {
        const uint8_t* lineA = ClampedLine(a, top + r);
        const uint8_t* lineB = ClampedLine(b, top + r);
        rows[2 * r] = Pack(ClampedEight(lineA, a.w, left), ClampedEight(lineB, b.w, left));
        rows[2 * r + 1] = Pack(ClampedEight(lineA, a.w, left + 1), ClampedEight(lineB, b.w, left + 1));
    }
    Interpolate<8>(GatheredRows{rows}, SinkPair{dstA, dstB, dstStride}, halfX, halfY, rounding);
#else
    uint8_t around[9 * kGatherStride];
    Gather<8>(around, a, left, top);
    InterpolatePlain<8>(dstA, dstStride, around, kGatherStride, halfX, halfY, rounding);
    Gather<8>(around, b, left, top);
    InterpolatePlain<8>(dstB, dstStride, around, kGatherStride, halfX, halfY, rounding);
#endif
}

}  // namespace codec
