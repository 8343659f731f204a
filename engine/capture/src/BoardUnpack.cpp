#include "rec/BoardUnpack.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "plat/CpuFeatures.h"
#include "plat/vboard/BoardInterface.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define REC_X86_UNPACK 1
#endif

namespace rec {
namespace {

constexpr int kPairBytesPerPixel = 3;  // a line pair takes 3 x width bytes in both layouts

// The packed picture is the driver's buffer, which the board goes on rewriting while it is read
// when the engine falls behind (the status word read afterwards tells, and that picture is
// dropped). So it is read with relaxed atomic loads, which make the overlap defined: the vector
// routines load 8-byte words, and so take only pictures whose every line starts on such a word
// (the boards' sizes, whose widths are multiples of 16); the plain routines load bytes.
inline uint8_t SharedByte(const uint8_t* p) {
    return std::atomic_ref<uint8_t>(*const_cast<uint8_t*>(p)).load(std::memory_order_relaxed);
}

// p is 8-byte aligned.
inline uint64_t SharedWord(const uint8_t* p) {
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(const_cast<uint8_t*>(p)))
        .load(std::memory_order_relaxed);
}

// Whether the vector routines may load the picture in words: its start and every line start
// (lines of lineBytes) 8-byte aligned.
inline bool WordAligned(const uint8_t* packed, int lineBytes) {
    return reinterpret_cast<uintptr_t>(packed) % sizeof(uint64_t) == 0 && lineBytes % sizeof(uint64_t) == 0;
}

// A luma line that goes over unchanged.
inline void CopySharedLine(uint8_t* to, const uint8_t* shared, int width) {
    plat::vboard::CopyFromShared(to, const_cast<uint8_t*>(shared), static_cast<size_t>(width));
}

struct PairRows {
    const uint8_t* even;  // packed line 2k (4:1:1) or the Y0 U Y1 V line (line pairs)
    const uint8_t* odd;   // packed line 2k + 1 (4:1:1) or the luma line (line pairs)
    uint8_t* yEven;
    uint8_t* yOdd;
    uint8_t* u;
    uint8_t* v;
};

PairRows RowsOf(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int firstPair, int k, int oddOffset) {
    const uint8_t* pair = packed + static_cast<ptrdiff_t>(k - firstPair) * kPairBytesPerPixel * width;
    uint8_t* yEven = t.y + static_cast<ptrdiff_t>(2 * k) * t.lumaPitch;
    return {pair,
            pair + oddOffset,
            yEven,
            yEven + t.lumaPitch,
            t.u + static_cast<ptrdiff_t>(k) * t.chromaPitch,
            t.v + static_cast<ptrdiff_t>(k) * t.chromaPitch};
}

// Groups [first, end) of one 4:1:1 line pair, one byte at a time.
void FourOneOneGroups(const PairRows& r, int first, int end) {
    for (int g = first; g < end; ++g) {
        uint8_t e[6], o[6];
        for (int i = 0; i < 6; ++i) {
            e[i] = SharedByte(r.even + 6 * g + i);
            o[i] = SharedByte(r.odd + 6 * g + i);
        }
        r.yEven[4 * g] = e[0];
        r.yEven[4 * g + 1] = e[2];
        r.yEven[4 * g + 2] = e[4];
        r.yEven[4 * g + 3] = e[5];
        r.yOdd[4 * g] = o[0];
        r.yOdd[4 * g + 1] = o[2];
        r.yOdd[4 * g + 2] = o[4];
        r.yOdd[4 * g + 3] = o[5];
        const uint8_t u = static_cast<uint8_t>((e[1] + o[1]) >> 1);
        const uint8_t v = static_cast<uint8_t>((e[3] + o[3]) >> 1);
        r.u[2 * g] = u;
        r.u[2 * g + 1] = u;
        r.v[2 * g] = v;
        r.v[2 * g + 1] = v;
    }
}

// Pixel pairs [first, end) of the Y0 U Y1 V line of a line pair.
void LinePairColumns(const PairRows& r, int first, int end) {
    for (int i = first; i < end; ++i) {
        r.yEven[2 * i] = SharedByte(r.even + 4 * i);
        r.yEven[2 * i + 1] = SharedByte(r.even + 4 * i + 2);
        r.u[i] = SharedByte(r.even + 4 * i + 1);
        r.v[i] = SharedByte(r.even + 4 * i + 3);
    }
}

// The first and last pairs of the line-pair layout carry no picture.
bool BlackPair(int k, int height) { return k == 0 || k == height / 2 - 1; }

void BlackRows(const PairRows& r, int width) {
    std::memset(r.yEven, 0, static_cast<size_t>(width));
    std::memset(r.yOdd, 0, static_cast<size_t>(width));
    std::memset(r.u, 128, static_cast<size_t>(width / 2));
    std::memset(r.v, 128, static_cast<size_t>(width / 2));
}

void FourOneOnePlain(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int, int firstPair, int endPair) {
    for (int k = firstPair; k < endPair; ++k) {
        FourOneOneGroups(RowsOf(packed, t, width, firstPair, k, width * 3 / 2), 0, width / 4);
    }
}

void LinePairsPlain(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int height, int firstPair, int endPair) {
    for (int k = firstPair; k < endPair; ++k) {
        const PairRows r = RowsOf(packed, t, width, firstPair, k, 2 * width);
        if (BlackPair(k, height)) {
            BlackRows(r, width);
            continue;
        }
        LinePairColumns(r, 0, width / 2);
        CopySharedLine(r.yOdd, r.odd, width);
    }
}

#ifdef REC_X86_UNPACK

// Byte-shuffle masks for eight 4:1:1 groups (48 bytes in three registers a, b, c): the 32 luma
// bytes in two registers, and the eight U then the eight V bytes in one.
struct FourOneOneMasks {
    uint8_t lumaLow[3][16];
    uint8_t lumaHigh[3][16];
    uint8_t chroma[3][16];
};

constexpr FourOneOneMasks MakeFourOneOneMasks() {
    FourOneOneMasks m{};
    constexpr int lumaAt[4] = {0, 2, 4, 5};
    for (int reg = 0; reg < 3; ++reg) {
        for (int j = 0; j < 16; ++j) {
            auto pick = [reg](int source) { return static_cast<uint8_t>(source / 16 == reg ? source % 16 : 0x80); };
            m.lumaLow[reg][j] = pick(6 * (j / 4) + lumaAt[j % 4]);
            m.lumaHigh[reg][j] = pick(6 * ((j + 16) / 4) + lumaAt[j % 4]);
            m.chroma[reg][j] = pick(j < 8 ? 6 * j + 1 : 6 * (j - 8) + 3);
        }
    }
    return m;
}

alignas(16) constexpr FourOneOneMasks kMasks = MakeFourOneOneMasks();

inline __m128i Mask(const uint8_t (&bytes)[16]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); }

// The unpack waits on the driver's buffer more than it computes: the line pairs a few ahead are
// asked for while the current one is unpacked.
constexpr int kPrefetchPairs = 4;
inline void PrefetchPair(const uint8_t* pair, size_t bytes) {
    for (size_t at = 0; at < bytes; at += 64) _mm_prefetch(reinterpret_cast<const char*>(pair + at), _MM_HINT_T0);
}

// The vector part of one line pair: converts the whole blocks at the start of the pair and
// returns how far it got (4:1:1 groups, or pixel pairs of the line-pair layout); the loops below
// do the rest one byte at a time, as the plain routines do.
using PairBlocks = int (*)(const PairRows& r, int width);

void FourOneOneVector(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int firstPair, int endPair,
                      PairBlocks blocks) {
    if (!WordAligned(packed, width * 3 / 2)) return FourOneOnePlain(packed, t, width, 0, firstPair, endPair);
    const size_t pairBytes = static_cast<size_t>(width) * kPairBytesPerPixel;
    for (int k = firstPair; k < endPair; ++k) {
        const PairRows r = RowsOf(packed, t, width, firstPair, k, width * 3 / 2);
        if (k + kPrefetchPairs < endPair) PrefetchPair(r.even + kPrefetchPairs * pairBytes, pairBytes);
        FourOneOneGroups(r, blocks(r, width), width / 4);
    }
}

void LinePairsVector(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int height, int firstPair, int endPair,
                     PairBlocks blocks) {
    if (!WordAligned(packed, width)) return LinePairsPlain(packed, t, width, height, firstPair, endPair);
    const size_t pairBytes = static_cast<size_t>(width) * kPairBytesPerPixel;
    for (int k = firstPair; k < endPair; ++k) {
        const PairRows r = RowsOf(packed, t, width, firstPair, k, 2 * width);
        if (k + kPrefetchPairs < endPair) PrefetchPair(r.even + kPrefetchPairs * pairBytes, pairBytes);
        if (BlackPair(k, height)) {
            BlackRows(r, width);
            continue;
        }
        LinePairColumns(r, blocks(r, width), width / 2);
        CopySharedLine(r.yOdd, r.odd, width);
    }
}

// Sixteen bytes of the driver's buffer.
__attribute__((target("sse2"))) inline __m128i LoadShared(const uint8_t* p) {
    return _mm_set_epi64x(static_cast<long long>(SharedWord(p + 8)), static_cast<long long>(SharedWord(p)));
}

// (a + b) >> 1 per byte: the rounding-up mean less the carry the rounding added.
__attribute__((target("ssse3"))) inline __m128i TruncatedMean(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

struct EightGroups {
    __m128i lumaLow, lumaHigh, chroma;
};

__attribute__((target("ssse3"))) inline EightGroups SplitEightGroups(const uint8_t* line) {
    const __m128i a = LoadShared(line);
    const __m128i b = LoadShared(line + 16);
    const __m128i c = LoadShared(line + 32);
    EightGroups s;
    s.lumaLow = _mm_or_si128(_mm_shuffle_epi8(a, Mask(kMasks.lumaLow[0])), _mm_shuffle_epi8(b, Mask(kMasks.lumaLow[1])));
    s.lumaHigh =
        _mm_or_si128(_mm_shuffle_epi8(b, Mask(kMasks.lumaHigh[1])), _mm_shuffle_epi8(c, Mask(kMasks.lumaHigh[2])));
    s.chroma = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, Mask(kMasks.chroma[0])),
                                         _mm_shuffle_epi8(b, Mask(kMasks.chroma[1]))),
                            _mm_shuffle_epi8(c, Mask(kMasks.chroma[2])));
    return s;
}

// Groups 8n .. 8n + 7 of a line pair.
__attribute__((target("ssse3"))) inline void FourOneOneEight(const PairRows& r, int n) {
    const EightGroups e = SplitEightGroups(r.even + 48 * n);
    const EightGroups o = SplitEightGroups(r.odd + 48 * n);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.yEven + 32 * n), e.lumaLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.yEven + 32 * n + 16), e.lumaHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.yOdd + 32 * n), o.lumaLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.yOdd + 32 * n + 16), o.lumaHigh);
    const __m128i chroma = TruncatedMean(e.chroma, o.chroma);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.u + 16 * n), _mm_unpacklo_epi8(chroma, chroma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.v + 16 * n), _mm_unpackhi_epi8(chroma, chroma));
}

__attribute__((target("ssse3"))) int FourOneOneBlocksSsse3(const PairRows& r, int width) {
    const int eights = width / 4 / 8;
    for (int n = 0; n < eights; ++n) FourOneOneEight(r, n);
    return eights * 8;
}

void FourOneOneSsse3(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int, int firstPair, int endPair) {
    FourOneOneVector(packed, t, width, firstPair, endPair, FourOneOneBlocksSsse3);
}

// Sixteen groups at once: groups 8n .. 8n + 7 in the low lane, the next eight in the high lane.
__attribute__((target("avx2"))) inline __m256i LoadLanes(const uint8_t* low) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(LoadShared(low)), LoadShared(low + 48), 1);
}

__attribute__((target("avx2"))) inline __m256i Mask2(const uint8_t (&bytes)[16]) {
    return _mm256_broadcastsi128_si256(Mask(bytes));
}

struct SixteenGroups {
    __m256i lumaLow, lumaHigh, chroma;
};

__attribute__((target("avx2"))) inline SixteenGroups SplitSixteenGroups(const uint8_t* line) {
    const __m256i a = LoadLanes(line);
    const __m256i b = LoadLanes(line + 16);
    const __m256i c = LoadLanes(line + 32);
    SixteenGroups s;
    s.lumaLow = _mm256_or_si256(_mm256_shuffle_epi8(a, Mask2(kMasks.lumaLow[0])),
                                _mm256_shuffle_epi8(b, Mask2(kMasks.lumaLow[1])));
    s.lumaHigh = _mm256_or_si256(_mm256_shuffle_epi8(b, Mask2(kMasks.lumaHigh[1])),
                                 _mm256_shuffle_epi8(c, Mask2(kMasks.lumaHigh[2])));
    s.chroma = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, Mask2(kMasks.chroma[0])),
                                               _mm256_shuffle_epi8(b, Mask2(kMasks.chroma[1]))),
                               _mm256_shuffle_epi8(c, Mask2(kMasks.chroma[2])));
    return s;
}

__attribute__((target("avx2"))) inline void StoreLuma(uint8_t* out, const SixteenGroups& s) {
    // Lanes hold luma 0..15 | 32..47 and 16..31 | 48..63.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(s.lumaLow, s.lumaHigh, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(s.lumaLow, s.lumaHigh, 0x31));
}

__attribute__((target("avx2"))) int FourOneOneBlocksAvx2(const PairRows& r, int width) {
    const int eights = width / 4 / 8;
    const __m256i one = _mm256_set1_epi8(1);
    int n = 0;
    for (; n + 2 <= eights; n += 2) {
        const SixteenGroups e = SplitSixteenGroups(r.even + 48 * n);
        const SixteenGroups o = SplitSixteenGroups(r.odd + 48 * n);
        StoreLuma(r.yEven + 32 * n, e);
        StoreLuma(r.yOdd + 32 * n, o);
        const __m256i chroma = _mm256_sub_epi8(_mm256_avg_epu8(e.chroma, o.chroma),
                                               _mm256_and_si256(_mm256_xor_si256(e.chroma, o.chroma), one));
        // Per lane: eight U then eight V; doubled, the lanes follow each other.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.u + 16 * n), _mm256_unpacklo_epi8(chroma, chroma));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.v + 16 * n), _mm256_unpackhi_epi8(chroma, chroma));
    }
    for (; n < eights; ++n) FourOneOneEight(r, n);
    return eights * 8;
}

void FourOneOneAvx2(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int, int firstPair, int endPair) {
    FourOneOneVector(packed, t, width, firstPair, endPair, FourOneOneBlocksAvx2);
}

// 32 bytes Y0 U Y1 V ... at `in`: 16 luma bytes, and the chroma bytes U0 V0 U1 V1 ...
__attribute__((target("sse2"))) int LinePairBlocksSse2(const PairRows& r, int width) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const int blocks = width / 32;  // 32 pixels: 64 packed bytes, 16 U and 16 V
    for (int n = 0; n < blocks; ++n) {
        const uint8_t* in = r.even + 64 * n;
        const __m128i x0 = LoadShared(in), x1 = LoadShared(in + 16);
        const __m128i x2 = LoadShared(in + 32), x3 = LoadShared(in + 48);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.yEven + 32 * n),
                         _mm_packus_epi16(_mm_and_si128(x0, low), _mm_and_si128(x1, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.yEven + 32 * n + 16),
                         _mm_packus_epi16(_mm_and_si128(x2, low), _mm_and_si128(x3, low)));
        const __m128i c0 = _mm_packus_epi16(_mm_srli_epi16(x0, 8), _mm_srli_epi16(x1, 8));
        const __m128i c1 = _mm_packus_epi16(_mm_srli_epi16(x2, 8), _mm_srli_epi16(x3, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.u + 16 * n),
                         _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r.v + 16 * n),
                         _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
    }
    return blocks * 16;
}

void LinePairsSse2(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int height, int firstPair, int endPair) {
    LinePairsVector(packed, t, width, height, firstPair, endPair, LinePairBlocksSse2);
}

// 32 bytes of the driver's buffer.
__attribute__((target("avx2"))) inline __m256i LoadShared32(const uint8_t* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(LoadShared(p)), LoadShared(p + 16), 1);
}

// The 256-bit packs work per lane; the permute puts the quarters back in order.
__attribute__((target("avx2"))) inline __m256i PackInOrder(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

__attribute__((target("avx2"))) int LinePairBlocksAvx2(const PairRows& r, int width) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const int blocks = width / 64;  // 64 pixels: 128 packed bytes, 32 U and 32 V
    for (int n = 0; n < blocks; ++n) {
        const uint8_t* in = r.even + 128 * n;
        const __m256i x0 = LoadShared32(in), x1 = LoadShared32(in + 32);
        const __m256i x2 = LoadShared32(in + 64), x3 = LoadShared32(in + 96);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.yEven + 64 * n),
                            PackInOrder(_mm256_and_si256(x0, low), _mm256_and_si256(x1, low)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.yEven + 64 * n + 32),
                            PackInOrder(_mm256_and_si256(x2, low), _mm256_and_si256(x3, low)));
        const __m256i c0 = PackInOrder(_mm256_srli_epi16(x0, 8), _mm256_srli_epi16(x1, 8));
        const __m256i c1 = PackInOrder(_mm256_srli_epi16(x2, 8), _mm256_srli_epi16(x3, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.u + 32 * n),
                            PackInOrder(_mm256_and_si256(c0, low), _mm256_and_si256(c1, low)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.v + 32 * n),
                            PackInOrder(_mm256_srli_epi16(c0, 8), _mm256_srli_epi16(c1, 8)));
    }
    return blocks * 32;
}

void LinePairsAvx2(const uint8_t* packed, const plat::pixels::PlanarTarget& t, int width, int height, int firstPair, int endPair) {
    LinePairsVector(packed, t, width, height, firstPair, endPair, LinePairBlocksAvx2);
}

#endif  // REC_X86_UNPACK

}  // namespace

BoardUnpackRoutines SelectBoardUnpack(uint32_t cpuFeatures) {
    BoardUnpackRoutines r{FourOneOnePlain, LinePairsPlain, "plain"};
#ifdef REC_X86_UNPACK
    if (cpuFeatures & plat::kCpuSse2) r = {FourOneOnePlain, LinePairsSse2, "sse2"};
    if ((cpuFeatures & plat::kCpuSse2) && (cpuFeatures & plat::kCpuSsse3)) r = {FourOneOneSsse3, LinePairsSse2, "ssse3"};
    if ((cpuFeatures & plat::kCpuSsse3) && (cpuFeatures & plat::kCpuAvx2)) r = {FourOneOneAvx2, LinePairsAvx2, "avx2"};
#else
    (void)cpuFeatures;
#endif
    return r;
}

const BoardUnpackRoutines& BoardUnpack() {
    static const BoardUnpackRoutines chosen = SelectBoardUnpack(plat::CpuFeatures());
    return chosen;
}

}  // namespace rec
