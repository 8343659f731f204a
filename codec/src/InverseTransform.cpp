// A copy of xvidcore's SSE2 inverse DCT: the same operations in the same order (saturating
// 16-bit adds where it saturates), so the same values for every input. Its row pass is a
// 4 x 4 matrix product per half row with a rounding term per row, its column pass the
// Loeffler-Ligtenberg-Moschytz scheme with tangents in 16-bit fixed point.
#include "codec/InverseTransform.h"

#include "codec/XvidPrimitives.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace codec {

#if defined(__SSE2__)
namespace {

// The row pass's coefficient tables; rows 0 and 4 take the first, 1 and 7 the second, 2 and 6
// the third, 3 and 5 the fourth.
alignas(16) constexpr int16_t kRowTables[4][4][8] = {
    {{16384, 21407, 16384, 8867, 16384, -8867, 16384, -21407},
     {16384, 8867, -16384, -21407, -16384, 21407, 16384, -8867},
     {22725, 19266, 19266, -4520, 12873, -22725, 4520, -12873},
     {12873, 4520, -22725, -12873, 4520, 19266, 19266, -22725}},
    {{22725, 29692, 22725, 12299, 22725, -12299, 22725, -29692},
     {22725, 12299, -22725, -29692, -22725, 29692, 22725, -12299},
     {31521, 26722, 26722, -6270, 17855, -31521, 6270, -17855},
     {17855, 6270, -31521, -17855, 6270, 26722, 26722, -31521}},
    {{21407, 27969, 21407, 11585, 21407, -11585, 21407, -27969},
     {21407, 11585, -21407, -27969, -21407, 27969, 21407, -11585},
     {29692, 25172, 25172, -5906, 16819, -29692, 5906, -16819},
     {16819, 5906, -29692, -16819, 5906, 25172, 25172, -29692}},
    {{19266, 25172, 19266, 10426, 19266, -10426, 19266, -25172},
     {19266, 10426, -19266, -25172, -19266, 25172, 19266, -10426},
     {26722, 22654, 22654, -5315, 15137, -26722, 5315, -15137},
     {15137, 5315, -26722, -15137, 5315, 22654, 22654, -26722}},
};
constexpr int kTableOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Added before the rows' 11-bit shift. An empty row comes out as this shifted, everywhere:
// 32 for row 0, 1 for rows 1 and 2, 0 for the others, as the original stores for such rows.
constexpr int kRowRounding[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};
constexpr int kRowShift = 11;
constexpr int kColumnShift = 6;

inline const __m128i* Vectors(const int16_t* p) { return reinterpret_cast<const __m128i*>(p); }

// One row: x's pairs (0, 2), (1, 3), (4, 6), (5, 7) against the row's table, even and odd
// halves summed and differenced, narrowed with saturation.
inline __m128i Row(__m128i x, const int16_t (*table)[8], int rounding) {
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xd8), 0xd8);
    const __m128i a = _mm_madd_epi16(_mm_shuffle_epi32(x, 0x00), _mm_load_si128(Vectors(table[0])));
    const __m128i b = _mm_madd_epi16(_mm_shuffle_epi32(x, 0xaa), _mm_load_si128(Vectors(table[1])));
    const __m128i c = _mm_madd_epi16(_mm_shuffle_epi32(x, 0x55), _mm_load_si128(Vectors(table[2])));
    const __m128i d = _mm_madd_epi16(_mm_shuffle_epi32(x, 0xff), _mm_load_si128(Vectors(table[3])));
    const __m128i even = _mm_add_epi32(_mm_add_epi32(a, _mm_set1_epi32(rounding)), b);
    const __m128i odd = _mm_add_epi32(c, d);
    const __m128i low = _mm_srai_epi32(_mm_add_epi32(odd, even), kRowShift);
    const __m128i high = _mm_srai_epi32(_mm_sub_epi32(even, odd), kRowShift);
    return _mm_shufflehi_epi16(_mm_packs_epi32(low, high), 0x1b);
}

void RowsSse2(const int16_t* block, __m128i rows[8]) {
    for (int r = 0; r < 8; ++r) {
        rows[r] = Row(_mm_load_si128(Vectors(block + 8 * r)), kRowTables[kTableOfRow[r]], kRowRounding[r]);
    }
}

// The rows that share a table, two to a 256-bit register: (0, 4), (1, 7), (2, 6), (3, 5).
constexpr int kRowPairs[4][2] = {{0, 4}, {1, 7}, {2, 6}, {3, 5}};

struct PairTables {
    alignas(32) int16_t tables[4][4][16];
    alignas(32) int32_t rounding[4][8];
    constexpr PairTables() : tables{}, rounding{} {
        for (int p = 0; p < 4; ++p) {
            for (int t = 0; t < 4; ++t) {
                for (int i = 0; i < 16; ++i) tables[p][t][i] = kRowTables[p][t][i & 7];
            }
            for (int i = 0; i < 8; ++i) rounding[p][i] = kRowRounding[kRowPairs[p][i >> 2]];
        }
    }
};
constexpr PairTables kPairTables;

[[gnu::target("avx2")]] void RowsAvx2(const int16_t* block, __m128i rows[8]) {
    for (int p = 0; p < 4; ++p) {
        const int first = kRowPairs[p][0];
        const int second = kRowPairs[p][1];
        const auto* table = reinterpret_cast<const __m256i*>(kPairTables.tables[p]);
        __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(Vectors(block + 8 * first))),
                                            _mm_load_si128(Vectors(block + 8 * second)), 1);
        x = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xd8), 0xd8);
        const __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0x00), _mm256_load_si256(table + 0));
        const __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0xaa), _mm256_load_si256(table + 1));
        const __m256i c = _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0x55), _mm256_load_si256(table + 2));
        const __m256i d = _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0xff), _mm256_load_si256(table + 3));
        const __m256i rounding = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTables.rounding[p]));
        const __m256i even = _mm256_add_epi32(_mm256_add_epi32(a, rounding), b);
        const __m256i odd = _mm256_add_epi32(c, d);
        const __m256i low = _mm256_srai_epi32(_mm256_add_epi32(odd, even), kRowShift);
        const __m256i high = _mm256_srai_epi32(_mm256_sub_epi32(even, odd), kRowShift);
        const __m256i both = _mm256_shufflehi_epi16(_mm256_packs_epi32(low, high), 0x1b);
        rows[first] = _mm256_castsi256_si128(both);
        rows[second] = _mm256_extracti128_si256(both, 1);
    }
}

inline __m128i Add(__m128i a, __m128i b) { return _mm_adds_epi16(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_subs_epi16(a, b); }
inline __m128i Mul(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
inline void Put(int16_t* row, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(row), _mm_srai_epi16(v, kColumnShift)); }

// The column pass over the row pass's output, eight columns at once, into block.
void Columns(const __m128i r[8], int16_t* block) {
    const __m128i tan1 = _mm_set1_epi16(13036);    // tan(pi/16)
    const __m128i tan2 = _mm_set1_epi16(27146);    // tan(2 pi/16)
    const __m128i tan3 = _mm_set1_epi16(-21746);   // tan(3 pi/16) - 1
    const __m128i sqrt2 = _mm_set1_epi16(23170);   // sqrt(2) / 2
    // Odd part.
    const __m128i t35a = Sub(Add(Mul(tan3, r[3]), r[3]), r[5]);
    const __m128i t35b = Add(Add(Mul(tan3, r[5]), r[5]), r[3]);
    const __m128i t17a = Add(Mul(tan1, r[7]), r[1]);
    const __m128i t17b = Sub(Mul(tan1, r[1]), r[7]);
    const __m128i u1 = Sub(t17a, t35b);
    const __m128i o0 = Sub(t17b, t35a);
    const __m128i o3 = Add(t35b, t17a);
    const __m128i u2 = Add(t35a, t17b);
    const __m128i m1 = Mul(Sub(u1, u2), sqrt2);
    const __m128i m2 = Mul(Add(u2, u1), sqrt2);
    const __m128i o2 = Add(m2, m2);
    const __m128i o1 = Add(m1, m1);
    // Even part.
    const __m128i t26a = Add(Mul(tan2, r[6]), r[2]);
    const __m128i t26b = Sub(Mul(tan2, r[2]), r[6]);
    const __m128i d04 = Sub(r[0], r[4]);
    const __m128i s04 = Add(r[4], r[0]);
    const __m128i e3 = Sub(s04, t26a);
    const __m128i e0 = Add(t26a, s04);
    const __m128i e2 = Sub(d04, t26b);
    const __m128i e1 = Add(t26b, d04);
    Put(block + 48, Sub(e1, o2));
    Put(block + 40, Sub(e2, o1));
    Put(block + 8, Add(o2, e1));
    Put(block + 16, Add(o1, e2));
    Put(block + 0, Add(o3, e0));
    Put(block + 24, Add(o0, e3));
    Put(block + 32, Sub(e3, o0));
    Put(block + 56, Sub(e0, o3));
}

const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

void InverseTransform(int16_t block[64]) {
    if (idct != idct_sse2_skal) {
        idct(block);
        return;
    }
    alignas(16) __m128i rows[8];
    if (kHasAvx2) {
        RowsAvx2(block, rows);
    } else {
        RowsSse2(block, rows);
    }
    Columns(rows, block);
}

namespace inverse_transform_paths {

bool Sse2(int16_t block[64]) {
    alignas(16) __m128i rows[8];
    RowsSse2(block, rows);
    Columns(rows, block);
    return true;
}

bool Avx2(int16_t block[64]) {
    if (!kHasAvx2) {
        return false;
    }
    alignas(16) __m128i rows[8];
    RowsAvx2(block, rows);
    Columns(rows, block);
    return true;
}

}  // namespace inverse_transform_paths

#else

void InverseTransform(int16_t block[64]) { idct(block); }

namespace inverse_transform_paths {
bool Sse2(int16_t*) { return false; }
bool Avx2(int16_t*) { return false; }
}  // namespace inverse_transform_paths

#endif

}  // namespace codec
