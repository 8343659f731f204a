// Reading of run-level-last coefficient events. Nine events in ten take one lookup in a table
// of the next 13 bits; the rest (escapes) one or two more in a table of the 13 bits that follow
// the five zero bits they begin with.
#include "codec/MacroblockSyntax.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "codec/BitReader.h"
#include "codec/BlockCoding.h"
#include "codec/VlcTables.h"
#include "CoefficientIndex.h"

namespace codec {
namespace {

// One lookup over the next kEventBits bits that reads a whole coefficient event, sign
// included, for every code but the escapes around longer codes; those go through
// LongEventTable. 13 bits: the 12-bit codes with their signs too, and their entries as small
// as they go, so that the part the reader waits for (lengths and steps) takes 16 KB of cache.
constexpr int kEventBits = 13;

struct EventTable {
    struct Entry {
        uint8_t length = 0;          // all the event's bits; 0: not a short event
        uint8_t step = kLongStep;    // the scan position's advance, see below
    };
    // A reader adds the step to the scan position, so that one test, position above 63, finds
    // every event that needs more than a store: the step is the run, plus kLastStep for the
    // block's last event; kLongStep for a run that leaves the block, and for the events the
    // table does not hold.
    static constexpr uint8_t kLastStep = 64;
    static constexpr uint8_t kLongStep = 128;
    static bool Last(Entry e) { return e.step >= kLastStep; }
    static int Run(Entry e) { return e.step & (kLastStep - 1); }
    // Whether a short entry is an event within the block.
    static bool Valid(Entry e) { return e.length && e.step < kLongStep; }

    std::array<Entry, 1u << kEventBits> entries{};
    std::array<int8_t, 1u << kEventBits> levels{};  // by the same index

    // Every code with its sign that fits, and the first two escapes around the shortest codes.
    EventTable(const CoefficientCode* codes, const CoefficientIndex& index) {
        for (int i = 0; i < kCoefficientCodeCount; ++i) {
            const CoefficientCode& c = codes[i];
            Add(0, 0, c, c.run, c.level);
            // Escape 1: the level beyond LMAX; escape 2: the run beyond RMAX + 1.
            Add((kCoefficientEscape.code << 1) | 0u, kCoefficientEscape.length + 1, c, c.run,
                c.level + index.maxLevel[c.last][c.run]);
            Add((kCoefficientEscape.code << 2) | 2u, kCoefficientEscape.length + 2, c,
                c.run + index.maxRun[c.last][c.level] + 1, c.level);
        }
    }

private:
    void Add(uint32_t prefix, int prefixLength, const CoefficientCode& c, int run, int level) {
        const int length = prefixLength + c.length + 1;
        if (length > kEventBits) {
            return;
        }
        const int step = run > 63 ? kLongStep : run + (c.last ? kLastStep : 0);
        for (uint32_t sign = 0; sign < 2; ++sign) {
            const uint32_t bits = (((prefix << c.length) | c.code) << 1) | sign;
            const uint32_t first = bits << (kEventBits - length);
            for (uint32_t k = 0; k < (1u << (kEventBits - length)); ++k) {
                entries[first + k] = Entry{static_cast<uint8_t>(length), static_cast<uint8_t>(step)};
                levels[first + k] = static_cast<int8_t>(sign ? -level : level);
            }
        }
    }
};

// The events EventTable does not hold, and the codes after an escape. Every code that long
// begins with five zero bits, so the next kLongEventBits bits (a 12-bit code and its sign)
// index a table of 256 entries.
constexpr int kLongEventBits = 13;

struct LongEventTable {
    enum Kind : uint8_t {
        kInvalid,
        kPlain,        // a code of the table and its sign
        kLevelEscape,  // escape "0": a code of the table follows, its level beyond LMAX
        kRunEscape,    // escape "10": a code of the table follows, its run beyond RMAX + 1
        kFixedEscape,  // escape "11": last, 6-bit run, marker, 12-bit level, marker follow
    };
    struct Entry {
        Kind kind = kInvalid;
        uint8_t length = 0;  // a plain code's bits with the sign, or an escape's own bits
        uint8_t run = 0;
        uint8_t last = 0;
        int8_t level = 0;
    };
    std::array<Entry, 1u << (kLongEventBits - 5)> entries{};

    explicit LongEventTable(const CoefficientCode* codes) {
        for (int i = 0; i < kCoefficientCodeCount; ++i) {
            const CoefficientCode& c = codes[i];
            for (uint32_t sign = 0; sign < 2; ++sign) {
                Add((static_cast<uint32_t>(c.code) << 1) | sign, c.length + 1,
                    Entry{kPlain, static_cast<uint8_t>(c.length + 1), c.run, c.last,
                          static_cast<int8_t>(sign ? -c.level : c.level)});
            }
        }
        const uint32_t escape = kCoefficientEscape.code;
        const int length = kCoefficientEscape.length;
        Add(escape << 1, length + 1, Entry{kLevelEscape, static_cast<uint8_t>(length + 1)});
        Add((escape << 2) | 2u, length + 2, Entry{kRunEscape, static_cast<uint8_t>(length + 2)});
        Add((escape << 2) | 3u, length + 2, Entry{kFixedEscape, static_cast<uint8_t>(length + 2)});
    }

    const Entry& At(uint64_t window) const { return entries[(window >> (64 - kLongEventBits)) & (entries.size() - 1)]; }

private:
    // Bits that fit the table and begin with its five zero bits.
    void Add(uint32_t bits, int length, Entry e) {
        if (length > kLongEventBits) {
            return;
        }
        const uint32_t first = bits << (kLongEventBits - length);
        const uint32_t count = 1u << (kLongEventBits - length);
        if (first + count > entries.size()) {
            return;
        }
        for (uint32_t k = 0; k < count; ++k) entries[first + k] = e;
    }
};

// Everything the reader of one table's coefficient events uses, fetched once per block.
struct CoefficientTables {
    EventTable events;
    LongEventTable longEvents;
    const CoefficientIndex& index;

    CoefficientTables(const CoefficientCode* table, const CoefficientIndex& coefficientIndex)
        : events(table, coefficientIndex), longEvents(table), index(coefficientIndex) {}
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

struct Event {
    int length = 0;  // bits; 0: invalid
    int run = 0;
    int level = 0;
    int last = 0;
};

// The event at the top of `window` that EventTable does not hold (an escape takes at most 30
// bits). Length 0 when the bits are no valid event.
[[gnu::always_inline]] inline Event LongEventAt(uint64_t window, const CoefficientTables& t) {
    const LongEventTable::Entry& head = t.longEvents.At(window);
    if (head.kind == LongEventTable::kLevelEscape || head.kind == LongEventTable::kRunEscape) {
        // The most frequent of these in detailed pictures: escapes around a code of the table.
        const uint64_t rest = window << head.length;
        if ((rest >> (64 - kCoefficientEscape.length)) == kCoefficientEscape.code) {
            return Event{};  // an escape within an escape
        }
        Event e;
        const uint32_t at = static_cast<uint32_t>(rest >> (64 - kEventBits));
        const EventTable::Entry inner = t.events.entries[at];
        if (EventTable::Valid(inner)) {
            e = Event{inner.length, EventTable::Run(inner), t.events.levels[at], EventTable::Last(inner)};
        } else {
            const LongEventTable::Entry& code = t.longEvents.At(rest);
            if (code.kind != LongEventTable::kPlain) {
                return Event{};
            }
            e = Event{code.length, code.run, code.level, code.last};
        }
        e.length += head.length;
        const int magnitude = e.level < 0 ? -e.level : e.level;
        if (head.kind == LongEventTable::kRunEscape) {
            e.run += t.index.maxRun[e.last][magnitude] + 1;
        } else {
            const int lmax = t.index.maxLevel[e.last][e.run];
            e.level = e.level < 0 ? e.level - lmax : e.level + lmax;
        }
        return e;
    }
    if (head.kind == LongEventTable::kFixedEscape) {
        const uint32_t fields = static_cast<uint32_t>((window << head.length) >> (64 - 21));
        int level = static_cast<int>((fields >> 1) & 0xFFF);
        if (level & 0x800) level -= 0x1000;
        return Event{head.length + 21, static_cast<int>((fields >> 14) & 63), level, static_cast<int>(fields >> 20)};
    }
    if (head.kind == LongEventTable::kPlain) {
        return Event{head.length, head.run, head.level, head.last};
    }
    return Event{};
}

// The coefficient reader itself, inlined into each public reader. Short events come four to a
// refill of the buffer (each takes at most kEventBits of its bits), so that an event's table
// entry waits only for the one before it; everything else leaves the loop through the one
// position test. `store` turns a level (-2048..2047) into the value stored. On success `pos`
// is the scan position after the last coefficient.
constexpr int kEventsPerRefill = BitBuffer::kRefilledBits / kEventBits;

template <typename Store>
[[gnu::always_inline]] inline bool ReadCoefficientEvents(BitBuffer& in, int16_t* block, const uint8_t* scan, int& pos,
                                                          const CoefficientTables& t, Store store) {
    for (;;) {
        in.Refill();
        EventTable::Entry event;
        int k = 0;
        bool longEvent = false;
        int8_t level = 0;
        for (; k < kEventsPerRefill; ++k) {
            const uint32_t at = static_cast<uint32_t>(in.Bits() >> (64 - kEventBits));
            event = t.events.entries[at];
            level = t.events.levels[at];
            // Two ways out, so that the branch after each is told by the way it came.
            if (!event.length) {
                longEvent = true;
                break;
            }
            pos += event.step;
            if (pos > 63) {
                break;
            }
            in.Consume(event.length);
            block[scan[pos]] = store(level);
            ++pos;
        }
        if (k == kEventsPerRefill) {
            if (in.Exhausted()) {
                return false;
            }
            continue;
        }
        if (!longEvent) {
            // The block's last event, or a run past its end.
            pos += EventTable::Run(event) - event.step;
            in.Consume(event.length);
            if (event.step >= EventTable::kLongStep || pos > 63) {
                return false;
            }
            block[scan[pos]] = store(level);
            ++pos;
            return true;
        }
        // From the buffer as it stands when that holds the whole event, else after a refill.
        Event e = LongEventAt(in.Bits(), t);
        if (e.length == 0 || e.length > in.Count()) {
            in.Refill();
            e = LongEventAt(in.Bits(), t);
            if (e.length == 0) {
                return false;
            }
        }
        in.Consume(e.length);
        pos += e.run;
        if (pos > 63) {
            return false;
        }
        block[scan[pos]] = store(e.level);
        ++pos;
        if (e.last) {
            return true;
        }
        if (in.Exhausted()) {
            return false;
        }
    }
}

}  // namespace

bool ReadCoefficients(BitReader& in, int16_t* block, const uint8_t* scan, int start, bool intra) {
    BitBuffer bits(in);
    int pos = start;
    const bool ok = ReadCoefficientEvents(bits, block, scan, pos, CoefficientTablesFor(intra),
                                          [](int level) { return static_cast<int16_t>(level); });
    bits.Store(in);
    return ok;
}

bool ReadInterBlocksDequantised(BitReader& in, int cbp, const int16_t* dequantised, int16_t (*blocks)[64],
                                int* ends) {
    BitBuffer bits(in);
    const CoefficientTables& t = CoefficientTablesFor(false);
    bool ok = true;
    for (unsigned coded = static_cast<unsigned>(cbp) & 63; ok && coded != 0;) {
        const int bit = 31 - __builtin_clz(coded);
        coded &= ~(1u << bit);
        const int b = 5 - bit;
        ClearBlock(blocks[b]);
        int end = 0;  // a local, kept in a register through the events
        ok = ReadCoefficientEvents(bits, blocks[b], kZigzagScan, end, t,
                                   [dequantised](int level) { return dequantised[level]; });
        ends[b] = end;
    }
    bits.Store(in);
    return ok;
}

}  // namespace codec
