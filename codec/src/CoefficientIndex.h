#pragma once
// The codes of one run-level-last coefficient table by event, and the escape limits LMAX and
// RMAX, shared by the coefficient writer and reader of the codec's own sources.
#include <cstdint>

#include "codec/VlcTables.h"

namespace codec {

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

inline const CoefficientIndex& IndexFor(bool intra) {
    static const CoefficientIndex intraIndex(kIntraCoefficientCodes);
    static const CoefficientIndex interIndex(kInterCoefficientCodes);
    return intra ? intraIndex : interIndex;
}

}  // namespace codec
