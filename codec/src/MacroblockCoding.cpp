/*
 * Writes and reads single macroblocks in stream order, on top of the code-level functions in
 * MacroblockSyntax.cpp. The header carries cbp split in two, the low two bits together with the
 * macroblock type and the upper four in a code of their own; cbp then decides which blocks have
 * coefficients. Writers and readers must agree on field order, since nothing in the stream labels
 * a field. Readers return false on an invalid code and may leave their output partly filled.
 */
#include "codec/MacroblockCoding.h"

#include "codec/VlcTables.h"

namespace codec {
namespace {

void WriteIntraBlocks(BitWriter& out, const CodedMacroblock& mb) {
    for (int b = 0; b < 6; ++b) {
        // The DC differential is written even for a block that cbp marks as empty, so the events
        // start at scan position 1.
        PutIntraDc(out, mb.coefficients[b][0], b < 4);
        if (BlockCoded(mb.cbp, b)) {
            PutCoefficients(out, mb.coefficients[b], ScanForDirection(mb.scanDirection[b]), 1, true);
        }
    }
}

}  // namespace

void WriteIntraPictureMacroblock(BitWriter& out, const CodedMacroblock& mb) {
    PutMcbpcIntra(out, mb.cbp & 3);
    out.PutBit(mb.acPred ? 1 : 0);
    PutCbpy(out, mb.cbp >> 2);
    WriteIntraBlocks(out, mb);
}

void WriteInterPictureMacroblock(BitWriter& out, const CodedMacroblock& mb, int fcode) {
    out.PutBit(0);
    PutMcbpcInter(out, mb.mbType, mb.cbp & 3);
    if (mb.mbType == kMbTypeIntra) {
        out.PutBit(mb.acPred ? 1 : 0);
        PutCbpy(out, mb.cbp >> 2);
        WriteIntraBlocks(out, mb);
        return;
    }
    // Inter macroblocks carry the luma pattern inverted: cbp 45 has luma bits 11 and is written as
    // 4, and the reader restores 15 - 4 = 11.
    PutCbpy(out, 15 - (mb.cbp >> 2));
    PutMotionComponent(out, mb.vectorDifference.x, fcode);
    PutMotionComponent(out, mb.vectorDifference.y, fcode);
    for (int b = 0; b < 6; ++b) {
        if (BlockCoded(mb.cbp, b)) {
            PutCoefficients(out, mb.coefficients[b], kZigzagScan, 0, false);
        }
    }
}

bool ReadMacroblockHeader(BitReader& in, bool interPicture, int fcode, MacroblockHeader& h) {
    h = MacroblockHeader{};
    if (interPicture) {
        InterMacroblockFields f;
        const int read = ReadInterMacroblockFields(in, fcode, f);
        if (read == 0) {
            return false;
        }
        // A negative result means stuffing was met and nothing consumed, so the slow path can
        // start again from the not-coded bit.
        if (read > 0) {
            if (f.notCoded) {
                h.notCoded = true;
                return true;
            }
            h.mbType = f.mcbpc >> 2;
            h.acPred = f.acPred;
            h.cbp = ((h.mbType == kMbTypeIntra ? f.cbpy : 15 - f.cbpy) << 2) | (f.mcbpc & 3);
            h.vectorDifference = MotionVector{f.dx, f.dy};
            return !in.Exhausted();
        }
        // Stuffing first: field by field below.
    }
    int mcbpc;
    if (interPicture) {
        if (in.ReadBit()) {
            h.notCoded = true;
            return true;
        }
        mcbpc = ReadMcbpcInter(in);
    } else {
        mcbpc = ReadMcbpcIntra(in);
    }
    if (mcbpc < 0) {
        return false;
    }
    h.mbType = mcbpc >> 2;
    if (h.mbType != kMbTypeIntra && h.mbType != kMbTypeInter) {
        return false;  // quantiser changes and four vectors never occur in these pictures
    }
    if (h.mbType == kMbTypeIntra) {
        h.acPred = in.ReadBit() != 0;
    }
    const int cbpy = ReadCbpy(in);
    if (cbpy < 0) {
        return false;
    }
    h.cbp = ((h.mbType == kMbTypeIntra ? cbpy : 15 - cbpy) << 2) | (mcbpc & 3);
    if (h.mbType == kMbTypeInter) {
        if (!ReadMotionComponent(in, fcode, h.vectorDifference.x) ||
            !ReadMotionComponent(in, fcode, h.vectorDifference.y)) {
            return false;
        }
    }
    return !in.Exhausted();
}

// With dcAsAc the DC has no code of its own and comes as an ordinary event at position 0.
// Otherwise coefficients[0] receives the differential, not yet the predicted sum. An uncoded block
// leaves the other coefficients as they were.
bool ReadIntraBlock(BitReader& in, int16_t* coefficients, bool luma, bool coded, int scanDirection, bool dcAsAc) {
    int start = 0;
    if (!dcAsAc) {
        int dc = 0;
        if (!ReadIntraDc(in, luma, dc)) {
            return false;
        }
        coefficients[0] = static_cast<int16_t>(dc);
        start = 1;
    }
    if (!coded) {
        return true;
    }
    return ReadCoefficients(in, coefficients, ScanForDirection(scanDirection), start, true);
}

bool ReadInterBlock(BitReader& in, int16_t* coefficients) {
    return ReadCoefficients(in, coefficients, kZigzagScan, 0, false);
}

}  // namespace codec
