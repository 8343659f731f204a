/*
 * Writes blocks, vectors and macroblocks through the codec's bit writers and checks that its bit
 * readers give back the same values. The round trips share one path: a BitWriter fills a buffer,
 * PadToWord flushes it, and a BitReader starts over the same bytes. Bit counts are compared before
 * the padding, since they describe the codes alone. Because a writer and reader that shared a
 * mistake would still agree, a few cases also pin exact lengths and bytes. The rest give the
 * readers truncated or invalid data, which they must not accept as whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/MacroblockCoding.h"
#include "codec/MacroblockSyntax.h"
#include "codec/VlcTables.h"

using namespace codec;

namespace {

// A block with a few nonzero levels, some large enough to need each escape mode.
void RandomBlock(std::mt19937& rng, int16_t* block, int maxLevel, int count) {
    // Positions may repeat and overwrite each other, so count is an upper bound on the nonzero
    // levels. A drawn 0 becomes 1, so any count of at least one leaves the block nonempty.
    std::memset(block, 0, 64 * sizeof(int16_t));
    std::uniform_int_distribution<int> pos(0, 63);
    std::uniform_int_distribution<int> level(-maxLevel, maxLevel);
    for (int i = 0; i < count; ++i) {
        const int v = level(rng);
        block[pos(rng)] = static_cast<int16_t>(v == 0 ? 1 : v);
    }
}

}  // namespace

TEST(CoefficientCodes, RoundTripThroughEveryTableAndScan) {
    std::mt19937 rng(7);
    // The bounds run from levels the short codes cover to ones far beyond the tables, so direct
    // codes and escapes both occur.
    const int maxLevels[] = {1, 3, 12, 30, 2047};
    for (bool intra : {true, false}) {
        for (int direction = 0; direction < 3; ++direction) {
            for (int maxLevel : maxLevels) {
                for (int trial = 0; trial < 40; ++trial) {
                    alignas(16) int16_t in[64];
                    RandomBlock(rng, in, maxLevel, 1 + trial % 20);
                    const int start = intra ? 1 : 0;
                    // With start 1 the first coefficient is never written. Left nonzero, it would
                    // be missing from the block read back and the comparison would fail.
                    if (intra) in[0] = 0;
                    std::vector<uint8_t> buf(2048);
                    BitWriter w(buf.data(), buf.size());
                    const uint8_t* scan = ScanForDirection(direction);
                    const bool any = PutCoefficients(w, in, scan, start, intra);
                    // The predicted cost must equal the bits really written, so it is compared
                    // before PadToWord can move the position.
                    EXPECT_EQ(static_cast<size_t>(CoefficientBits(in, scan, start, intra)), w.BitPosition());
                    w.PadToWord();
                    alignas(16) int16_t out[64] = {};
                    BitReader r(buf.data(), buf.size());
                    // An intra block whose only level fell on index 0 is now empty and has no
                    // codes to read. The zeroed output must then equal the input as it stands.
                    if (any) {
                        ASSERT_TRUE(ReadCoefficients(r, out, scan, start, intra));
                    }
                    EXPECT_EQ(0, std::memcmp(in, out, sizeof in)) << intra << direction << maxLevel;
                }
            }
        }
    }
}

// The writer finds the nonzero levels through tables for the three standard scans; a scan
// held anywhere else codes the same bits.
TEST(CoefficientCodes, ACopiedScanCodesLikeTheStandardOne) {
    std::mt19937 rng(11);
    for (int direction = 0; direction < 3; ++direction) {
        uint8_t copy[64];
        std::memcpy(copy, ScanForDirection(direction), sizeof copy);
        for (int trial = 0; trial < 30; ++trial) {
            alignas(16) int16_t in[64];
            RandomBlock(rng, in, trial % 2 ? 40 : 3, 1 + trial);
            std::vector<uint8_t> standard(2048), copied(2048);
            BitWriter a(standard.data(), standard.size());
            BitWriter b(copied.data(), copied.size());
            // Index 0 may hold a level here. Both writers start at 1 and skip it alike, and
            // nothing is read back, so it needs no clearing.
            PutCoefficients(a, in, ScanForDirection(direction), 1, true);
            PutCoefficients(b, in, copy, 1, true);
            ASSERT_EQ(a.BitPosition(), b.BitPosition());
            a.PadToWord();
            b.PadToWord();
            EXPECT_EQ(standard, copied) << direction << " " << trial;
        }
    }
}

// Every direct code of both tables, either sign, read back from the end of its buffer: the
// short codes read in one lookup and the long ones agree with what was written.
TEST(CoefficientCodes, EveryDirectCodeReadsBackAtTheEndOfTheData) {
    for (bool intra : {true, false}) {
        const CoefficientCode* codes = intra ? kIntraCoefficientCodes : kInterCoefficientCodes;
        const int start = intra ? 1 : 0;
        for (int i = 0; i < kCoefficientCodeCount; ++i) {
            const CoefficientCode& c = codes[i];
            // The level lands at scan position start + run, and a code that is not last needs one
            // more position for the event that ends the block. With start 1 and run 62, a last
            // code fits at 63, while one that is not last would need 64 and is skipped.
            if (start + c.run + (c.last ? 0 : 1) > 63) {
                continue;
            }
            for (int sign : {1, -1}) {
                alignas(16) int16_t in[64] = {};
                in[kZigzagScan[start + c.run]] = static_cast<int16_t>(sign * c.level);
                if (!c.last) {
                    in[kZigzagScan[63]] = 1;  // a last event after it
                }
                std::vector<uint8_t> buf(16);
                BitWriter w(buf.data(), buf.size());
                ASSERT_TRUE(PutCoefficients(w, in, kZigzagScan, start, intra));
                const size_t bits = w.BitPosition();
                w.PadToWord();
                alignas(16) int16_t out[64] = {};
                // The reader gets only the bytes that hold code bits, without the padding: 13 bits
                // give it 2 bytes. Any lookup wider than the remaining data therefore has to cope
                // with the end.
                BitReader r(buf.data(), (bits + 7) / 8);
                ASSERT_TRUE(ReadCoefficients(r, out, kZigzagScan, start, intra)) << intra << " code " << i;
                EXPECT_EQ(r.Position(), bits) << intra << " code " << i;
                EXPECT_EQ(0, std::memcmp(in, out, sizeof in)) << intra << " code " << i << " sign " << sign;
            }
        }
    }
}

// A block of many short codes spans several of the reader's windows; cut anywhere, it is
// never taken as whole.
TEST(CoefficientCodes, ABlockCutAnywhereIsNeverTakenAsWhole) {
    alignas(16) int16_t in[64] = {};
    for (int i = 0; i < 40; ++i) {
        // The levels cycle through -1, 1, 2 with no zero between them, so each of the 40 events
        // has run 0.
        in[kZigzagScan[i]] = static_cast<int16_t>(i % 3 == 0 ? -1 : (i % 3 == 1 ? 1 : 2));
    }
    for (bool intra : {true, false}) {
        std::vector<uint8_t> buf(256);
        BitWriter w(buf.data(), buf.size());
        ASSERT_TRUE(PutCoefficients(w, in, kZigzagScan, 0, intra));
        const size_t bits = w.BitPosition();
        w.PadToWord();
        // Rounded up, so the last byte holds at least one code bit and each shorter cut loses part
        // of the block. With 17 bits, whole is 3, and a cut at 2 keeps just 16.
        const size_t whole = (bits + 7) / 8;
        for (size_t cut = 0; cut <= whole; ++cut) {
            alignas(16) int16_t out[64] = {};
            BitReader r(buf.data(), cut);
            const bool ok = ReadCoefficients(r, out, kZigzagScan, 0, intra);
            if (cut == whole) {
                ASSERT_TRUE(ok);
                EXPECT_FALSE(r.Exhausted());
                EXPECT_EQ(bits, r.Position());
                EXPECT_EQ(0, std::memcmp(in, out, sizeof in));
            } else {
                // A cut block shows itself in one of two ways: the read fails, or it succeeds on
                // bits past the end and the reader reports itself exhausted. A caller has to check
                // both.
                EXPECT_TRUE(!ok || r.Exhausted()) << intra << " cut at " << cut;
            }
        }
    }
}

TEST(CoefficientCodes, EscapesAreUsedForLevelsBeyondTheTables) {
    alignas(16) int16_t block[64] = {};
    block[1] = 13;  // run 0, not last, on the inter table has levels 1..12: escape 1 codes 13 - 12 = 1
    block[8] = 1;  // next in zigzag order
    std::vector<uint8_t> buf(64);
    BitWriter w(buf.data(), buf.size());
    PutCoefficients(w, block, kZigzagScan, 1, false);
    // escape 0000011, type "0", (0, 0, 1) = 10, sign 0; then (last 1, run 0, level 1) = 0111, sign 0
    EXPECT_EQ(w.BitPosition(), 16u);
    w.PadToWord();
    // The 16 bits split as 00000110, the escape and its type, and 10001110, the two codes each
    // followed by its sign.
    EXPECT_EQ(buf[0], 0x06);
    EXPECT_EQ(buf[1], 0x8E);

    // Level 13 as the last coefficient: LMAX(last, run 0) is 3 and 10 has no code, run 0 has
    // no smaller run: the fixed-length escape of 30 bits.
    block[8] = 0;
    // block[1] is still 13 and is now the only level, which makes it the last event.
    BitWriter w3(buf.data(), buf.size());
    PutCoefficients(w3, block, kZigzagScan, 1, false);
    EXPECT_EQ(w3.BitPosition(), 30u);
}

TEST(IntraDc, RoundTripOverTheWholeRange) {
    std::vector<uint8_t> buf(1 << 16);
    BitWriter w(buf.data(), buf.size());
    // The step is odd, so parity alternates and both settings of the flag are used across the
    // range. The values run from -2047 to 2041.
    for (int v = -2047; v <= 2047; v += 7) {
        PutIntraDc(w, v, (v & 1) != 0);
    }
    w.PadToWord();
    BitReader r(buf.data(), buf.size());
    // The stream does not record the flag, so this loop must repeat the writing loop's order and
    // parity exactly.
    for (int v = -2047; v <= 2047; v += 7) {
        int got = 0;
        ASSERT_TRUE(ReadIntraDc(r, (v & 1) != 0, got));
        EXPECT_EQ(got, v);
    }
}

TEST(MotionCodes, RoundTripForEveryFcode) {
    for (int fcode = 1; fcode <= 7; ++fcode) {
        std::vector<uint8_t> buf(1 << 16);
        BitWriter w(buf.data(), buf.size());
        // The range doubles with each fcode: -32 to 31 for 1, -2048 to 2047 for 7. Up to fcode 3
        // every difference is tried; above that, every 13th.
        const int low = -(16 << fcode);
        const int high = (16 << fcode) - 1;
        const int step = fcode > 3 ? 13 : 1;
        for (int d = low; d <= high; d += step) PutMotionComponent(w, d, fcode);
        w.PadToWord();
        BitReader r(buf.data(), buf.size());
        for (int d = low; d <= high; d += step) {
            int got = 0;
            ASSERT_TRUE(ReadMotionComponent(r, fcode, got));
            EXPECT_EQ(got, d) << fcode;
        }
    }
}

TEST(Macroblocks, FlatGreyIntraMacroblockIs22KnownBits) {
    CodedMacroblock mb;
    mb.cbp = 0;
    std::vector<uint8_t> buf(16);
    BitWriter w(buf.data(), buf.size());
    WriteIntraPictureMacroblock(w, mb);
    // One bit, one bit, four bits, four codes of 3 and two of 2: 1 + 1 + 4 + 12 + 4 = 22.
    EXPECT_EQ(w.BitPosition(), 22u);
    w.PadToWord();
    // 1 0 0011 011 011 011 011 11 11
    EXPECT_EQ(buf[0], 0b10001101);
    EXPECT_EQ(buf[1], 0b10110110);
    // Six code bits, then two zero bits that belong to no code.
    EXPECT_EQ(buf[2], 0b11111100);
}

TEST(Macroblocks, HeadersAndBlocksRoundTrip) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 200; ++trial) {
        CodedMacroblock mb;
        const bool interPicture = trial % 2 == 1;
        // Even trials are intra pictures. Odd ones are inter pictures whose macroblock is inter
        // when trial % 4 is 1 and intra when it is 3.
        mb.mbType = interPicture && trial % 4 == 1 ? kMbTypeInter : kMbTypeIntra;
        mb.acPred = trial % 3 == 0 && mb.mbType == kMbTypeIntra;
        mb.cbp = static_cast<int>(rng() % 64);
        const int fcode = 1 + trial % 7;
        // Differences stay within -32 to 31, the range of fcode 1, so they can be coded with
        // whichever fcode the trial uses.
        mb.vectorDifference = {static_cast<int>(rng() % 64) - 32, static_cast<int>(rng() % 64) - 32};
        for (int b = 0; b < 6; ++b) {
            RandomBlock(rng, mb.coefficients[b], 40, 6);
            mb.scanDirection[b] = static_cast<uint8_t>(mb.acPred ? 1 + b % 2 : 0);
            // The pattern is random, so the blocks are made to agree with it. Levels in a block
            // marked uncoded are not sent and would be lost, and a block marked coded must have
            // something to send.
            if (!BlockCoded(mb.cbp, b)) {
                std::memset(mb.coefficients[b] + 1, 0, 63 * sizeof(int16_t));
                if (mb.mbType == kMbTypeInter) mb.coefficients[b][0] = 0;
            } else if (mb.mbType == kMbTypeIntra) {
                mb.coefficients[b][5] = 1;  // a coded intra block has an AC level
            } else {
                mb.coefficients[b][0] = 2;
            }
            // The first coefficient of an intra block is sent whether or not the block is marked
            // coded, so it is set last, for either case.
            if (mb.mbType == kMbTypeIntra) mb.coefficients[b][0] = static_cast<int16_t>(rng() % 400) - 200;
        }
        std::vector<uint8_t> buf(8192);
        BitWriter w(buf.data(), buf.size());
        if (interPicture) {
            WriteInterPictureMacroblock(w, mb, fcode);
        } else {
            WriteIntraPictureMacroblock(w, mb);
        }
        // A second macroblock follows directly. In inter pictures it is read back below, which
        // works only if the first was consumed to its exact last bit.
        WriteNotCodedMacroblock(w);
        w.PadToWord();

        BitReader r(buf.data(), buf.size());
        MacroblockHeader h;
        ASSERT_TRUE(ReadMacroblockHeader(r, interPicture, fcode, h));
        EXPECT_FALSE(h.notCoded);
        EXPECT_EQ(h.mbType, mb.mbType);
        EXPECT_EQ(h.acPred, mb.acPred);
        EXPECT_EQ(h.cbp, mb.cbp);
        CodedMacroblock back;
        for (int b = 0; b < 6; ++b) {
            if (h.mbType == kMbTypeIntra) {
                // The scan direction comes from the macroblock that was written, because the
                // header read back does not supply it.
                ASSERT_TRUE(ReadIntraBlock(r, back.coefficients[b], b < 4, BlockCoded(h.cbp, b), mb.scanDirection[b], false));
            } else if (BlockCoded(h.cbp, b)) {
                ASSERT_TRUE(ReadInterBlock(r, back.coefficients[b]));
            }
            // An uncoded inter block is not read at all, so this relies on back starting with zero
            // coefficients. The 128 bytes are 64 levels of 2 bytes.
            EXPECT_EQ(0, std::memcmp(back.coefficients[b], mb.coefficients[b], 128)) << trial << " block " << b;
        }
        // Intra macroblocks were given a difference too, but it is not compared for them.
        if (h.mbType == kMbTypeInter) {
            EXPECT_EQ(h.vectorDifference, mb.vectorDifference);
        }
        if (interPicture) {
            MacroblockHeader skipped;
            ASSERT_TRUE(ReadMacroblockHeader(r, true, fcode, skipped));
            EXPECT_TRUE(skipped.notCoded);
        }
    }
}

TEST(Macroblocks, InvalidCodesAreRefused) {
    const uint8_t zeros[16] = {};
    BitReader r(zeros, sizeof zeros);
    EXPECT_LT(ReadMcbpcInter(r), 0);
    // A fresh reader, so that this check starts at the first bit whatever the one above consumed.
    BitReader r2(zeros, sizeof zeros);
    alignas(16) int16_t block[64] = {};
    EXPECT_FALSE(ReadCoefficients(r2, block, kZigzagScan, 0, true));
    // A mcbpc of type inter+q is valid syntax but never occurs in these pictures.
    uint8_t buf[8] = {};
    BitWriter w(buf, sizeof buf);
    // A leading 0 marks the macroblock as coded, so the reader goes on to the mcbpc and the
    // refusal comes from its type.
    w.PutBit(0);
    PutMcbpcInter(w, kMbTypeInterQ, 0);
    w.PadToWord();
    BitReader r3(buf, sizeof buf);
    MacroblockHeader h;
    EXPECT_FALSE(ReadMacroblockHeader(r3, true, 1, h));
}
