#include "codec/MacroblockSyntax.h"

#include <array>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/BlockCoding.h"
#include "codec/VlcTables.h"

namespace codec {
namespace {

constexpr int kMaxRun = 64;
constexpr int kMaxLevel = 32;

// Direct codes and the escape limits (LMAX by run, RMAX by level) of one coefficient table,
// and for the writer every event's shortest code in one entry.
struct CoefficientIndex {
    // The code shifted left by one with room for the sign bit, and its length with the sign;
    // length 0 when (last, run, level) has no direct code.
    struct Direct {
        uint16_t codeAndSign = 0;
        uint8_t length = 0;
    };
    Direct direct[2][kMaxRun][kMaxLevel];
    int8_t maxLevel[2][kMaxRun];           // 0 when the run has no code
    int8_t maxRun[2][kMaxLevel];           // -1 when the level has no code
    const CoefficientCode* codes;          // the table, by the reader's index
    // The shortest of the direct code and the first two escapes, as (code with room for the
    // sign bit) << kLengthBits | length; 0 when only the third escape codes the event. Each of
    // these codes ends in the sign bit, and none is longer than 22 bits.
    static constexpr int kLengthBits = 5;
    uint32_t shortest[2][kMaxRun][kMaxLevel];

    explicit CoefficientIndex(const CoefficientCode* table) : codes(table) {
        for (auto& l : maxLevel) for (auto& r : l) r = 0;
        for (auto& l : maxRun) for (auto& r : l) r = -1;
        for (int i = 0; i < kCoefficientCodeCount; ++i) {
            const CoefficientCode& c = table[i];
            direct[c.last][c.run][c.level] =
                Direct{static_cast<uint16_t>(c.code << 1), static_cast<uint8_t>(c.length + 1)};
            if (c.level > maxLevel[c.last][c.run]) maxLevel[c.last][c.run] = static_cast<int8_t>(c.level);
            if (c.run > maxRun[c.last][c.level]) maxRun[c.last][c.level] = static_cast<int8_t>(c.run);
        }
        for (int last = 0; last < 2; ++last) {
            for (int run = 0; run < kMaxRun; ++run) {
                shortest[last][run][0] = 0;
                for (int level = 1; level < kMaxLevel; ++level) {
                    shortest[last][run][level] = Shortest(last, run, level);
                }
            }
        }
    }

    // The direct code of an event; length 0 when it has none.
    Direct Find(int last, int run, int level) const {
        if (run < 0 || run >= kMaxRun || level <= 0 || level >= kMaxLevel) return Direct{};
        return direct[last][run][level];
    }

    // The code the writer uses for a positive level: direct, else escape 1 (level less LMAX),
    // else escape 2 (run less RMAX + 1); 0 for none.
    uint32_t Shortest(int last, int run, int level) const {
        auto entry = [](uint32_t codeAndSign, int length) {
            return (codeAndSign << kLengthBits) | static_cast<uint32_t>(length);
        };
        Direct d = direct[last][run][level];
        if (d.length > 0) {
            return entry(d.codeAndSign, d.length);
        }
        const int lmax = maxLevel[last][run];
        if (lmax > 0 && (d = Find(last, run, level - lmax)).length > 0) {
            return entry((((kCoefficientEscape.code << 1) | 0u) << d.length) | d.codeAndSign,
                         kCoefficientEscape.length + 1 + d.length);
        }
        const int rmax = maxRun[last][level];
        if (rmax >= 0 && (d = Find(last, run - rmax - 1, level)).length > 0) {
            return entry((((kCoefficientEscape.code << 2) | 2u) << d.length) | d.codeAndSign,
                         kCoefficientEscape.length + 2 + d.length);
        }
        return 0;
    }
};

const CoefficientIndex& IndexFor(bool intra) {
    static const CoefficientIndex intraIndex(kIntraCoefficientCodes);
    static const CoefficientIndex interIndex(kInterCoefficientCodes);
    return intra ? intraIndex : interIndex;
}

// A lookup over the next `Bits` bits of the stream for one prefix-free code set.
template <int Bits>
struct Lookup {
    // Two bytes an entry, so that the tables take little of the data cache.
    struct Entry {
        uint8_t value = 0;
        uint8_t length = 0;  // 0: no code starts with these bits
    };
    std::array<Entry, 1u << Bits> entries{};

    void Add(uint32_t code, int length, int value) {
        const int free = Bits - length;
        const uint32_t first = code << free;
        for (uint32_t i = 0; i < (1u << free); ++i) {
            entries[first + i] = Entry{static_cast<uint8_t>(value), static_cast<uint8_t>(length)};
        }
    }

    // Value of the next code, consumed; -1 when invalid.
    int Read(BitReader& in) const {
        const Entry& e = entries[in.Peek(Bits)];
        if (e.length == 0) {
            return -1;
        }
        in.Skip(e.length);
        return e.value;
    }
};

// One lookup over the next kEventBits bits that reads a whole coefficient event, sign
// included, for every code but the 12-bit ones; those and the escapes go through the
// full-length lookup.
constexpr int kEventBits = 12;

struct EventTable {
    // The level in the top byte, where one arithmetic shift of the whole entry extracts it.
    struct Entry {
        uint8_t length = 0;  // all the event's bits; 0: not a short event
        uint8_t run = 0;
        uint8_t last = 0;    // bit 0: the block's last event; bit 1 (kEscaped): behind an escape
        int8_t level = 0;
    };
    static constexpr uint8_t kEscaped = 2;
    std::array<Entry, 1u << kEventBits> entries{};

    // Every code with its sign that fits, and the first two escapes around the shortest codes.
    EventTable(const CoefficientCode* codes, const CoefficientIndex& index) {
        for (int i = 0; i < kCoefficientCodeCount; ++i) {
            const CoefficientCode& c = codes[i];
            Add(0, 0, c, c.run, c.level, c.last);
            // Escape 1: the level beyond LMAX; escape 2: the run beyond RMAX + 1.
            Add((kCoefficientEscape.code << 1) | 0u, kCoefficientEscape.length + 1, c, c.run,
                c.level + index.maxLevel[c.last][c.run], c.last | kEscaped);
            Add((kCoefficientEscape.code << 2) | 2u, kCoefficientEscape.length + 2, c,
                c.run + index.maxRun[c.last][c.level] + 1, c.level, c.last | kEscaped);
        }
    }

private:
    void Add(uint32_t prefix, int prefixLength, const CoefficientCode& c, int run, int level, int last) {
        const int length = prefixLength + c.length + 1;
        if (length > kEventBits) {
            return;
        }
        for (uint32_t sign = 0; sign < 2; ++sign) {
            const uint32_t bits = (((prefix << c.length) | c.code) << 1) | sign;
            const uint32_t first = bits << (kEventBits - length);
            const Entry e{static_cast<uint8_t>(length), static_cast<uint8_t>(run), static_cast<uint8_t>(last),
                          static_cast<int8_t>(sign ? -level : level)};
            for (uint32_t k = 0; k < (1u << (kEventBits - length)); ++k) {
                entries[first + k] = e;
            }
        }
    }
};

constexpr int kStuffingValue = 0x7F;
constexpr int kEscapeValue = 0xFF;

struct Decoders {
    Lookup<9> mcbpcIntra;
    Lookup<9> mcbpcInter;
    Lookup<6> cbpy;
    Lookup<11> dcLuma;
    Lookup<12> dcChroma;
    Lookup<12> motion;

    Decoders() {
        for (int i = 0; i < 8; ++i) {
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
        for (int i = 0; i < 33; ++i) motion.Add(kMotionCode[i].code, kMotionCode[i].length, i);
    }
};

const Decoders& Tables() {
    static const Decoders decoders;
    return decoders;
}

// Everything the reader of one table's coefficient events uses, fetched once per block.
struct CoefficientTables {
    EventTable events;
    Lookup<12> codes;  // by code, sign excluded: the table index, or kEscapeValue
    const CoefficientIndex& index;

    CoefficientTables(const CoefficientCode* table, const CoefficientIndex& coefficientIndex)
        : events(table, coefficientIndex), index(coefficientIndex) {
        for (int i = 0; i < kCoefficientCodeCount; ++i) codes.Add(table[i].code, table[i].length, i);
        codes.Add(kCoefficientEscape.code, kCoefficientEscape.length, kEscapeValue);
    }
};

const CoefficientTables& CoefficientTablesFor(bool intra) {
    // Both in one object: one initialisation check per block.
    struct Both {
        CoefficientTables intra{kIntraCoefficientCodes, IndexFor(true)};
        CoefficientTables inter{kInterCoefficientCodes, IndexFor(false)};
    };
    static const Both tables;
    return intra ? tables.intra : tables.inter;
}

void PutCode(BitWriter& out, const VlcCode& c) { out.Put(c.code, c.length); }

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
    const int lmax = run < kMaxRun ? index.maxLevel[last][run] : 0;
    if (lmax > 0 && (d = index.Find(last, run, magnitude - lmax)).length > 0) {
        return EventCode{(((kCoefficientEscape.code << 1) | 0u) << d.length) | d.codeAndSign | sign,
                         kCoefficientEscape.length + 1 + d.length};
    }
    const int rmax = magnitude < kMaxLevel ? index.maxRun[last][magnitude] : -1;
    if (rmax >= 0 && (d = index.Find(last, run - rmax - 1, magnitude)).length > 0) {
        return EventCode{(((kCoefficientEscape.code << 2) | 2u) << d.length) | d.codeAndSign | sign,
                         kCoefficientEscape.length + 2 + d.length};
    }
    // Escape, "11", last, 6-bit run, marker, 12-bit level, marker.
    const int clamped = level > 2047 ? 2047 : (level < -2047 ? -2047 : level);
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
            return EventCode{(e >> CoefficientIndex::kLengthBits) | (level < 0 ? 1u : 0u),
                             static_cast<int>(e & ((1u << CoefficientIndex::kLengthBits) - 1))};
        }
    }
    return EscapedEventCode(index, last, run, level);
}

// For one scan, the bits in scan order of each natural-order byte of a block's nonzero mask.
struct ScanMask {
    uint64_t byByte[8][256];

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

int CodeBlock(BitWriter* out, const int16_t* block, const uint8_t* scan, int start, bool intra) {
    uint64_t nonzero = NonzeroInScanOrder(block, scan) & (~0ull << start);
    if (nonzero == 0) {
        return 0;
    }
    const CoefficientIndex& index = IndexFor(intra);
    // The writer's state in a copy of its own, which no call sees, so that it stays in
    // registers across the events.
    BitWriter writer = out ? *out : BitWriter(nullptr, 0);
    int bits = 0;
    int previous = start - 1;
    while (nonzero) {
        const int position = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        const EventCode code = CodeEvent(index, nonzero == 0 ? 1 : 0, position - previous - 1, block[scan[position]]);
        if (out) writer.Put(code.value, code.length);
        bits += code.length;
        previous = position;
    }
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
    const int value = differential > 0 ? differential : differential + (1 << size) - 1;
    out.Put(static_cast<uint32_t>(value), size);
    if (size > 8) {
        out.PutBit(1);  // marker
    }
}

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
    if (code == 0) {
        difference = 0;
        return 1;
    }
    const bool negative = ((window << length) >> 63) != 0;
    const int rSize = fcode - 1;
    int magnitude = (code - 1) << rSize;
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
    in.Skip(used);
    return 1;
}

namespace {

// One event the short lookup does not hold: a 12-bit code or one of the three escapes, read
// from one window of the stream (an escape takes at most 30 bits). False when invalid.
[[gnu::always_inline]] inline bool ReadLongEvent(BitReader& in, const CoefficientTables& t, int& last, int& run, int& level) {
    const uint64_t window = in.Window();
    auto bits = [window](int at, int n) { return static_cast<uint32_t>((window << at) >> (64 - n)); };
    // A code of the full-length lookup and its sign at bit `at`; false when invalid or an escape.
    auto plainCode = [&](int& at) {
        const auto& code = t.codes.entries[bits(at, 12)];
        if (!code.length || code.value == kEscapeValue) return false;
        const CoefficientCode& c = t.index.codes[code.value];
        last = c.last;
        run = c.run;
        level = bits(at + code.length, 1) ? -c.level : c.level;
        at += code.length + 1;
        return true;
    };
    int used = 0;
    const auto& first = t.codes.entries[bits(0, 12)];
    if (!first.length) {
        return false;
    }
    if (first.value != kEscapeValue) {
        plainCode(used);
        in.Skip(used);
        return true;
    }
    used = first.length;
    const uint32_t kind = bits(used, 2);
    if (kind == 3) {
        // Escape 3: last, 6-bit run, marker, 12-bit level, marker.
        const uint32_t fields = bits(used + 2, 21);
        last = static_cast<int>(fields >> 20);
        run = static_cast<int>((fields >> 14) & 63);
        level = static_cast<int>((fields >> 1) & 0xFFF);
        if (level & 0x800) level -= 0x1000;
        in.Skip(used + 2 + 21);
        return true;
    }
    // Escapes 1 and 2: an event of the table follows, its level offset by LMAX (escape 1) or
    // its run by RMAX + 1 (escape 2).
    used += kind == 2 ? 2 : 1;
    const EventTable::Entry& event = t.events.entries[bits(used, kEventBits)];
    if (event.length && !(event.last & EventTable::kEscaped)) {
        last = event.last;
        run = event.run;
        level = event.level;
        used += event.length;
    } else if (!plainCode(used)) {
        return false;
    }
    if (kind == 2) {
        run += t.index.maxRun[last][level < 0 ? -level : level] + 1;
    } else {
        const int lmax = t.index.maxLevel[last][run];
        level = level < 0 ? level - lmax : level + lmax;
    }
    in.Skip(used);
    return true;
}

// The coefficient reader itself, inlined into each public reader over a reader of its own:
// short events straight from one window of the stream while it surely holds another one, so
// that the read position is not reloaded between them. `store` turns a level (-2048..2047)
// into the value stored. On success `pos` is the scan position after the last coefficient.
template <typename Store>
[[gnu::always_inline]] inline bool ReadCoefficientEvents(BitReader& in, int16_t* block, const uint8_t* scan, int& pos,
                                                          const CoefficientTables& t, Store store) {
    for (;;) {
        const uint64_t window = in.Window();
        int used = 0;
        bool longEvent = false;
        for (;;) {
            const EventTable::Entry event = t.events.entries[(window << used) >> (64 - kEventBits)];
            if (!event.length) {
                longEvent = true;
                break;
            }
            used += event.length;
            pos += event.run;
            if (pos > 63) {
                return false;
            }
            block[scan[pos]] = store(event.level);
            ++pos;
            if (event.last & 1) {
                in.Skip(used);
                return true;
            }
            if (used > BitReader::kWindowBits - kEventBits) {
                break;
            }
        }
        in.Skip(used);
        if (in.Exhausted()) {
            return false;
        }
        if (!longEvent) {
            continue;
        }
        int last;
        int run;
        int level;
        if (!ReadLongEvent(in, t, last, run, level)) {
            return false;
        }
        pos += run;
        if (pos > 63) {
            return false;
        }
        block[scan[pos]] = store(level);
        ++pos;
        if (last) {
            return true;
        }
        if (in.Exhausted()) {
            return false;
        }
    }
}

}  // namespace

bool ReadCoefficients(BitReader& in, int16_t* block, const uint8_t* scan, int start, bool intra) {
    // A local copy keeps the read position in a register across the events.
    BitReader local = in;
    int pos = start;
    const bool ok = ReadCoefficientEvents(local, block, scan, pos, CoefficientTablesFor(intra),
                                          [](int level) { return static_cast<int16_t>(level); });
    in = local;
    return ok;
}

bool ReadInterBlocksDequantised(BitReader& in, int cbp, const int16_t* dequantised, int16_t (*blocks)[64],
                                int* ends) {
    BitReader local = in;
    const CoefficientTables& t = CoefficientTablesFor(false);
    bool ok = true;
    for (unsigned coded = static_cast<unsigned>(cbp) & 63; ok && coded != 0;) {
        const int bit = 31 - __builtin_clz(coded);
        coded &= ~(1u << bit);
        const int b = 5 - bit;
        ClearBlock(blocks[b]);
        int end = 0;  // a local, kept in a register through the events
        ok = ReadCoefficientEvents(local, blocks[b], kZigzagScan, end, t,
                                   [dequantised](int level) { return dequantised[level]; });
        ends[b] = end;
    }
    in = local;
    return ok;
}


}  // namespace codec
