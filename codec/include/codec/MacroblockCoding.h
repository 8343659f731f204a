#pragma once
// Whole macroblocks of the coded picture: header fields and blocks of intra and inter
// macroblocks in MPEG-4 simple-profile syntax (one quantiser, one vector, no inter4v).
#include <cstdint>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"
#include "codec/MacroblockSyntax.h"
#include "codec/Prediction.h"

namespace codec {

// Coded block pattern: bit 5 is block 0 (first luma block), bit 0 is block 5 (last chroma).
inline bool BlockCoded(int cbp, int block) { return (cbp >> (5 - block)) & 1; }

struct CodedMacroblock {
    int mbType = kMbTypeIntra;        // kMbTypeIntra or kMbTypeInter
    bool acPred = false;               // intra only
    int cbp = 0;
    MotionVector vectorDifference;     // inter only, wrapped into the picture's fcode range
    uint8_t scanDirection[6] = {};     // intra only: 0 zigzag, 1 alternate horizontal, 2 alternate vertical
    alignas(16) int16_t coefficients[6][64] = {};  // natural order; intra: [0] holds the DC differential
};

// An intra macroblock of an intra picture.
void WriteIntraPictureMacroblock(BitWriter& out, const CodedMacroblock& mb);
// A coded macroblock (intra or inter) of an inter picture, not_coded bit 0 included.
void WriteInterPictureMacroblock(BitWriter& out, const CodedMacroblock& mb, int fcode);
inline void WriteNotCodedMacroblock(BitWriter& out) { out.PutBit(1); }

struct MacroblockHeader {
    bool notCoded = false;
    int mbType = kMbTypeIntra;
    bool acPred = false;
    int cbp = 0;
    MotionVector vectorDifference;
};

// Reads a macroblock's fields up to its blocks. `fcode` is used for inter pictures only.
// False for an invalid code or a macroblock type that pictures of this format never hold.
bool ReadMacroblockHeader(BitReader& in, bool interPicture, int fcode, MacroblockHeader& header);

// Reads one intra block: DC differential into [0] (unless dcAsAc) and its AC levels when coded.
bool ReadIntraBlock(BitReader& in, int16_t* coefficients, bool luma, bool coded, int scanDirection, bool dcAsAc);
// Reads one coded inter block in zigzag order.
bool ReadInterBlock(BitReader& in, int16_t* coefficients);

}  // namespace codec
