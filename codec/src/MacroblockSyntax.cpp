/*
 * Turns macroblock fields and coefficient blocks into variable-length codes and back. Writing
 * indexes the code arrays directly, while reading goes through lookups built once from those same
 * arrays, so the two directions cannot drift apart. Blocks become a bit mask of nonzero
 * coefficients in scan order, which is walked to emit events or, without a writer, just to count
 * their bits. Inter headers are decoded from a single 64-bit window and consumed only once every
 * field has proved valid.
 */
#include "codec/MacroblockSyntax.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/VlcTables.h"
#include "CoefficientIndex.h"

namespace codec {
namespace {

// A lookup over the next `Bits` bits of the stream for one prefix-free code set.
template <int Bits>
struct Lookup {
    // Two bytes an entry, so that the tables take little of the data cache.
    struct Entry {
        uint8_t value = 0;
        uint8_t length = 0;  // 0: no code starts with these bits
    };
    std::array<Entry, 1u << Bits> entries{};

    // Fills every index that begins with the code, so a read needs no search. With 6 bits, code 3
    // of length 4 leaves 2 free bits and takes entries 12 to 15. The length must not exceed Bits.
    void Add(uint32_t code, int length, int value) {
        const int free = Bits - length;
        const uint32_t first = code << free;
        for (uint32_t i = 0; i < (1u << free); ++i) {
            entries[first + i] = Entry{static_cast<uint8_t>(value), static_cast<uint8_t>(length)};
        }
    }

    // Value of the next code, consumed; -1 when invalid.
    int Read(BitReader& in) const {
        // Peeking leaves the position alone, so an invalid code consumes nothing.
        const Entry& e = entries[in.Peek(Bits)];
        if (e.length == 0) {
            return -1;
        }
        in.Skip(e.length);
        return e.value;
    }
};

// Lies above every packed inter value, the largest of which is (4 << 2) | 3 = 19, and still fits
// the one-byte entry.
constexpr int kStuffingValue = 0x7F;

struct Decoders {
    Lookup<9> mcbpcIntra;
    Lookup<9> mcbpcInter;
    Lookup<6> cbpy;
    Lookup<11> dcLuma;
    Lookup<12> dcChroma;
    Lookup<12> motion;

    Decoders() {
        for (int i = 0; i < 8; ++i) {
            // Type and chroma pattern are packed as type * 4 + pattern; callers split them again
            // with >> 2 and & 3.
            mcbpcIntra.Add(kMcbpcIntra[i].code, kMcbpcIntra[i].length, ((i < 4 ? kMbTypeIntra : kMbTypeIntraQ) << 2) | (i & 3));
        }
        mcbpcIntra.Add(kMcbpcIntra[8].code, kMcbpcIntra[8].length, kStuffingValue);
        for (int type = 0; type < 5; ++type) {
            for (int cbpc = 0; cbpc < 4; ++cbpc) {
                mcbpcInter.Add(kMcbpcInter[type][cbpc].code, kMcbpcInter[type][cbpc].length, (type << 2) | cbpc);
            }
        }
        mcbpcInter.Add(kMcbpcInterStuffing.code, kMcbpcInterStuffing.length, kStuffingValue);
        for (int i = 0; i < 16; ++i) cbpy.Add(kCbpy[i].code, kCbpy[i].length, i);
        for (int i = 0; i < 13; ++i) {
            dcLuma.Add(kDcSizeLuma[i].code, kDcSizeLuma[i].length, i);
            dcChroma.Add(kDcSizeChroma[i].code, kDcSizeChroma[i].length, i);
        }
        // The values here are unsigned; the sign bit and the residual bits follow the code and are
        // read separately.
        for (int i = 0; i < 33; ++i) motion.Add(kMotionCode[i].code, kMotionCode[i].length, i);
    }
};

const Decoders& Tables() {
    // Built on the first call; the language makes this initialisation happen once even with
    // several threads.
    static const Decoders decoders;
    return decoders;
}

void PutCode(BitWriter& out, const VlcCode& c) { out.Put(c.code, c.length); }

// Number of bits in the magnitude: 0 gives 0, 5 and -5 give 3.
int DcSize(int value) {
    int magnitude = std::abs(value);
    int size = 0;
    while (magnitude) {
        ++size;
        magnitude >>= 1;
    }
    return size;
}

// The code of one event as written: its value (right-aligned) and its length in bits.
struct EventCode {
    uint32_t value;
    int length;
};

// An event that the index's shortest-code entries do not hold (a level of 32 or more, or one
// only the fixed-length escape codes): the shortest escape.
[[gnu::noinline]] EventCode EscapedEventCode(const CoefficientIndex& index, int last, int run, int level) {
    const int magnitude = std::abs(level);
    const uint32_t sign = level < 0 ? 1 : 0;
    CoefficientIndex::Direct d;
    // First escape, prefix 0: the level is sent less the largest level that has a code for this
    // run. With a maximum of 4, level 6 goes out as level 2.
    const int lmax = run < kMaxRun ? index.maxLevel[last][run] : 0;
    if (lmax > 0 && (d = index.Find(last, run, magnitude - lmax)).length > 0) {
        return EventCode{(((kCoefficientEscape.code << 1) | 0u) << d.length) | d.codeAndSign | sign,
                         kCoefficientEscape.length + 1 + d.length};
    }
    // Second escape, prefix 10: the run is sent less the longest coded run for this level, and
    // less one more. With a maximum of 2, run 5 goes out as run 2.
    const int rmax = magnitude < kMaxLevel ? index.maxRun[last][magnitude] : -1;
    if (rmax >= 0 && (d = index.Find(last, run - rmax - 1, magnitude)).length > 0) {
        return EventCode{(((kCoefficientEscape.code << 2) | 2u) << d.length) | d.codeAndSign | sign,
                         kCoefficientEscape.length + 2 + d.length};
    }
    // Escape, "11", last, 6-bit run, marker, 12-bit level, marker.
    const int clamped = level > 2047 ? 2047 : (level < -2047 ? -2047 : level);
    // The fields after the escape code fill exactly 23 bits, hence its shift. The mask keeps the
    // level in two's complement, so -3 becomes 0xFFD, and a level of 3000 is sent as 2047. The run
    // must stay below 64 or it would spill into the last flag.
    const uint32_t value = (kCoefficientEscape.code << 23) | (3u << 21) | (static_cast<uint32_t>(last) << 20) |
                           (static_cast<uint32_t>(run) << 14) | (1u << 13) |
                           ((static_cast<uint32_t>(clamped) & 0xFFF) << 1) | 1u;
    return EventCode{value, kCoefficientEscape.length + 2 + 1 + 6 + 1 + 12 + 1};
}

// The code of one (last, run, level) event: the shortest of the direct code and the escapes.
inline EventCode CodeEvent(const CoefficientIndex& index, int last, int run, int level) {
    const unsigned magnitude = static_cast<unsigned>(std::abs(level));
    if (magnitude < kMaxLevel) {  // runs within a block are always below kMaxRun
        const uint32_t e = index.shortest[last][run][magnitude];
        if (e != 0) {
            // An entry holds the length in its low bits and above it the code with a zero sign bit
            // at the end, which a negative level sets. Entry 0 means that no code is stored.
            return EventCode{(e >> CoefficientIndex::kLengthBits) | (level < 0 ? 1u : 0u),
                             static_cast<int>(e & ((1u << CoefficientIndex::kLengthBits) - 1))};
        }
    }
    return EscapedEventCode(index, last, run, level);
}

// For one scan, the bits in scan order of each natural-order byte of a block's nonzero mask.
struct ScanMask {
    uint64_t byByte[8][256];

    // Inverts the scan, then precomputes the result for every byte value of every row, so that
    // eight lookups replace 64 tests. In the usual zigzag natural index 8 sits at scan position 2,
    // so byByte[1][1] is 4.
    explicit ScanMask(const uint8_t* scan) {
        uint8_t position[64];
        for (int i = 0; i < 64; ++i) position[scan[i]] = static_cast<uint8_t>(i);
        for (int k = 0; k < 8; ++k) {
            for (int v = 0; v < 256; ++v) {
                uint64_t m = 0;
                for (int j = 0; j < 8; ++j) {
                    if (v & (1 << j)) m |= 1ull << position[8 * k + j];
                }
                byByte[k][v] = m;
            }
        }
    }
};

// Bit i set when the coefficient at scan position i is nonzero.
uint64_t NonzeroInScanOrder(const int16_t* block, const uint8_t* scan) {
    static const ScanMask zigzag(kZigzagScan);
    static const ScanMask horizontal(kAlternateHorizontalScan);
    static const ScanMask vertical(kAlternateVerticalScan);
    // The scan is recognised by address, not by contents; any other pointer takes the plain loop
    // below, with the same result.
    const ScanMask* table = scan == kZigzagScan ? &zigzag
                            : scan == kAlternateHorizontalScan ? &horizontal
                            : scan == kAlternateVerticalScan ? &vertical
                                                             : nullptr;
    if (!table) {
        uint64_t m = 0;
        for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(block[scan[i]] != 0) << i;
        return m;
    }
    // The natural-order mask, one byte per row of eight.
    uint8_t rows[8];
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 8; k += 2) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k + 8));
        // Each comparison gives -1 for a zero coefficient, and saturating narrowing keeps it as
        // 0xFF, so movemask yields one bit per coefficient. The complement turns zeros into
        // nonzeros; its set upper half is dropped by the byte casts.
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(first, zero), _mm_cmpeq_epi16(second, zero));
        const unsigned pair = ~static_cast<unsigned>(_mm_movemask_epi8(zeros));
        rows[k] = static_cast<uint8_t>(pair);
        rows[k + 1] = static_cast<uint8_t>(pair >> 8);
    }
#else
    for (int k = 0; k < 8; ++k) {
        unsigned row = 0;
        for (int j = 0; j < 8; ++j) row |= static_cast<unsigned>(block[8 * k + j] != 0) << j;
        rows[k] = static_cast<uint8_t>(row);
    }
#endif
    uint64_t m = 0;
    for (int k = 0; k < 8; ++k) m |= table->byByte[k][rows[k]];
    return m;
}

// Returns the number of bits in the block's events, or 0 if nothing is nonzero from start on. A
// null out only counts, through the same path, so the count matches what writing would produce.
int CodeBlock(BitWriter* out, const int16_t* block, const uint8_t* scan, int start, bool intra) {
    // The shift drops positions below start, so with start 1 the DC neither counts nor ends up in
    // an event.
    uint64_t nonzero = NonzeroInScanOrder(block, scan) & (~0ull << start);
    if (nonzero == 0) {
        return 0;
    }
    const CoefficientIndex& index = IndexFor(intra);
    // The writer's state in a copy of its own, which no call sees, so that it stays in
    // registers across the events.
    BitWriter writer = out ? *out : BitWriter(nullptr, 0);
    int bits = 0;
    // Makes the first run count from start: with start 1 and the first nonzero at position 4, the
    // run is 4 - 0 - 1 = 3.
    int previous = start - 1;
    while (nonzero) {
        const int position = __builtin_ctzll(nonzero);
        // The lowest bit is cleared before coding, so an empty mask then marks this event as the
        // last.
        nonzero &= nonzero - 1;
        const EventCode code = CodeEvent(index, nonzero == 0 ? 1 : 0, position - previous - 1, block[scan[position]]);
        if (out) writer.Put(code.value, code.length);
        bits += code.length;
        previous = position;
    }
    // Without this copy back the caller's writer would not advance past the events.
    if (out) *out = writer;
    return bits;
}

}  // namespace

void PutMcbpcIntra(BitWriter& out, int cbpc) { PutCode(out, kMcbpcIntra[cbpc & 3]); }

void PutMcbpcInter(BitWriter& out, int mbType, int cbpc) { PutCode(out, kMcbpcInter[mbType][cbpc & 3]); }

void PutCbpy(BitWriter& out, int codedPattern) { PutCode(out, kCbpy[codedPattern & 15]); }

void PutIntraDc(BitWriter& out, int differential, bool luma) {
    const int size = DcSize(differential);
    PutCode(out, luma ? kDcSizeLuma[size] : kDcSizeChroma[size]);
    if (size == 0) {
        return;
    }
    // Negative values are offset so that their top bit is 0, which tells the reader the sign: -5
    // has size 3 and is sent as -5 + 8 - 1 = 2, or 010.
    const int value = differential > 0 ? differential : differential + (1 << size) - 1;
    out.Put(static_cast<uint32_t>(value), size);
    if (size > 8) {
        out.PutBit(1);  // marker
    }
}

// Sends a code for the coarse magnitude, a sign, then fcode - 1 residual bits. For -7 with fcode
// 2, magnitude 6 gives code 4, sign 1 and residual 0. The table ends at code 32, so the absolute
// difference may be at most 32 << (fcode - 1), and fcode must be at least 1.
void PutMotionComponent(BitWriter& out, int difference, int fcode) {
    if (difference == 0) {
        PutCode(out, kMotionCode[0]);
        return;
    }
    const int rSize = fcode - 1;
    const int magnitude = std::abs(difference) - 1;
    const int code = (magnitude >> rSize) + 1;
    const VlcCode& c = kMotionCode[code];
    out.Put((static_cast<uint32_t>(c.code) << 1) | (difference < 0 ? 1u : 0u), c.length + 1);
    if (rSize > 0) {
        out.Put(static_cast<uint32_t>(magnitude & ((1 << rSize) - 1)), rSize);
    }
}

bool PutCoefficients(BitWriter& out, const int16_t* block, const uint8_t* scan, int start, bool intra) {
    return CodeBlock(&out, block, scan, start, intra) > 0;
}

int CoefficientBits(const int16_t* block, const uint8_t* scan, int start, bool intra) {
    return CodeBlock(nullptr, block, scan, start, intra);
}

int ReadMcbpcIntra(BitReader& in) {
    for (;;) {
        const int v = Tables().mcbpcIntra.Read(in);
        // Stuffing is skipped until a real code comes; the exhaustion test ends the loop when the
        // data does, and that case returns -1.
        if (v != kStuffingValue || in.Exhausted()) {
            return v == kStuffingValue ? -1 : v;
        }
    }
}

int ReadMcbpcInter(BitReader& in) {
    for (;;) {
        const int v = Tables().mcbpcInter.Read(in);
        if (v != kStuffingValue || in.Exhausted()) {
            return v == kStuffingValue ? -1 : v;
        }
    }
}

int ReadCbpy(BitReader& in) { return Tables().cbpy.Read(in); }

bool ReadIntraDc(BitReader& in, bool luma, int& differential) {
    const int size = luma ? Tables().dcLuma.Read(in) : Tables().dcChroma.Read(in);
    if (size < 0) {
        return false;
    }
    if (size == 0) {
        differential = 0;
        return true;
    }
    const int value = static_cast<int>(in.Read(size));
    // A leading 0 marks a negative value: 010 gives 2 - 8 + 1 = -5, the inverse of PutIntraDc.
    differential = (value >> (size - 1)) ? value : value - (1 << size) + 1;
    if (size > 8) {
        in.Skip(1);  // marker
    }
    return true;
}

namespace {

// One motion vector component at the top of `window` (at most 12 + 1 + 6 bits): its length in
// bits, or 0 for an invalid code. Codes 0 to 3 are a run of zeros and a one, told by the zeros
// alone; longer codes go through the lookup.
[[gnu::always_inline]] inline int MotionComponentAt(uint64_t window, int fcode, int& difference) {
    // The builtin is undefined for 0, so an empty window counts as 64 zeros and goes to the
    // lookup.
    const int zeros = window ? __builtin_clzll(window) : 64;
    int code;
    int length;
    if (zeros < 4) {
        code = zeros;
        length = zeros + 1;
    } else {
        const auto& e = Tables().motion.entries[window >> (64 - 12)];
        if (e.length == 0) {
            return 0;
        }
        code = e.value;
        length = e.length;
    }
    // A zero difference has neither sign nor residual, so only its single bit counts.
    if (code == 0) {
        difference = 0;
        return 1;
    }
    const bool negative = ((window << length) >> 63) != 0;
    const int rSize = fcode - 1;
    int magnitude = (code - 1) << rSize;
    // Without this guard rSize 0 would shift by 64, which is undefined.
    if (rSize > 0) {
        magnitude += static_cast<int>((window << (length + 1)) >> (64 - rSize));
    }
    magnitude += 1;
    difference = negative ? -magnitude : magnitude;
    return length + 1 + rSize;
}

}  // namespace

bool ReadMotionComponent(BitReader& in, int fcode, int& difference) {
    const int length = MotionComponentAt(in.Window(), fcode, difference);
    in.Skip(length);
    return length > 0;
}

// Returns 1 with the fields consumed, 0 for an invalid code or unsupported type, and -1 for
// stuffing. In the last two cases the reader has not moved, though f may be partly filled after 0.
// Running past the end of the data is not tested here, so the caller must check for it.
int ReadInterMacroblockFields(BitReader& in, int fcode, InterMacroblockFields& f) {
    // At most 1 + 9 + 6 + 2 x 19 bits: within one window.
    const uint64_t window = in.Window();
    f = InterMacroblockFields{};
    if (window >> 63) {
        f.notCoded = true;
        in.Skip(1);
        return 1;
    }
    int used = 1;
    // Shifting left by the bits used so far brings the next field to the top, where the right
    // shift isolates as many bits as its lookup takes.
    const auto& mcbpc = Tables().mcbpcInter.entries[(window << used) >> (64 - 9)];
    if (mcbpc.length == 0) {
        return 0;
    }
    if (mcbpc.value == kStuffingValue) {
        return -1;
    }
    used += mcbpc.length;
    f.mcbpc = mcbpc.value;
    const int mbType = f.mcbpc >> 2;
    if (mbType != kMbTypeInter && mbType != kMbTypeIntra) {
        return 0;
    }
    if (mbType == kMbTypeIntra) {
        f.acPred = ((window << used) >> 63) != 0;
        ++used;
    }
    const auto& cbpy = Tables().cbpy.entries[(window << used) >> (64 - 6)];
    if (cbpy.length == 0) {
        return 0;
    }
    used += cbpy.length;
    f.cbpy = cbpy.value;
    if (mbType == kMbTypeInter) {
        const int x = MotionComponentAt(window << used, fcode, f.dx);
        if (x == 0) {
            return 0;
        }
        used += x;
        const int y = MotionComponentAt(window << used, fcode, f.dy);
        if (y == 0) {
            return 0;
        }
        used += y;
    }
    // The only skip on the coded path, placed after the last check so that a failure leaves the
    // reader where it was.
    in.Skip(used);
    return 1;
}

}  // namespace codec
