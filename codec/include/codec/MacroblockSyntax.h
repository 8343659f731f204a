#pragma once
// Writers and readers of the macroblock layer's syntax elements: mcbpc, cbpy, intra DC,
// motion vector differences and run-level-last coefficient codes with the three escapes.
// The readers return -1 (or false) for a bit string that is no valid code.
#include <cstdint>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"

namespace codec {

constexpr int kMbTypeInter = 0;
constexpr int kMbTypeInterQ = 1;
constexpr int kMbTypeInter4v = 2;
constexpr int kMbTypeIntra = 3;
constexpr int kMbTypeIntraQ = 4;

void PutMcbpcIntra(BitWriter& out, int cbpc);
void PutMcbpcInter(BitWriter& out, int mbType, int cbpc);
void PutCbpy(BitWriter& out, int codedPattern);
void PutIntraDc(BitWriter& out, int differential, bool luma);
// One component of a vector difference, already wrapped into the fcode's range.
void PutMotionComponent(BitWriter& out, int difference, int fcode);
// Codes the nonzero coefficients of block (natural order) from scan position `start`.
// Returns false when the block has no nonzero coefficient there (nothing written).
bool PutCoefficients(BitWriter& out, const int16_t* block, const uint8_t* scan, int start, bool intra);
// Bits PutCoefficients would write (for coding decisions).
int CoefficientBits(const int16_t* block, const uint8_t* scan, int start, bool intra);

// (mbType << 2) | cbpc, stuffing skipped; -1 when invalid.
int ReadMcbpcIntra(BitReader& in);
int ReadMcbpcInter(BitReader& in);
// The pattern in its intra meaning; -1 when invalid.
int ReadCbpy(BitReader& in);
// The DC differential; false when the size code is invalid.
bool ReadIntraDc(BitReader& in, bool luma, int& differential);
// One component of a vector difference (not yet added to the predictor); false when invalid.
bool ReadMotionComponent(BitReader& in, int fcode, int& difference);

// The fields of an inter picture's macroblock ahead of its blocks.
struct InterMacroblockFields {
    bool notCoded = false;
    int mcbpc = 0;        // (mbType << 2) | cbpc
    bool acPred = false;  // intra macroblocks
    int cbpy = 0;         // as coded
    int dx = 0;           // inter macroblocks: the vector difference (not yet added to the predictor)
    int dy = 0;
};
// Reads them from one load of the stream, the not_coded bit first: 1 when read, 0 for an
// invalid code or a macroblock type other than inter and intra, -1 (nothing read) when the
// macroblock starts with stuffing, which the single readers above skip.
int ReadInterMacroblockFields(BitReader& in, int fcode, InterMacroblockFields& fields);
// Reads coefficients into block (natural order, block zeroed by the caller) from scan position
// `start`; false when a code is invalid or the run leaves the block.
bool ReadCoefficients(BitReader& in, int16_t* block, const uint8_t* scan, int start, bool intra);
// Reads the coded blocks of an inter macroblock (pattern cbp, bit 5 for block 0) in block
// order, each in zigzag order into blocks[b] (cleared first; 16-byte aligned) as inverse
// quantised values dequantised[level] (indexed by the level, -2048..2047) at their natural
// positions, and sets ends[b] to the zigzag position after its last coefficient (1: the block
// holds only its DC). Blocks not coded are left alone. False when a block is invalid as for
// ReadCoefficients (the blocks after it are not read).
bool ReadInterBlocksDequantised(BitReader& in, int cbp, const int16_t* dequantised, int16_t (*blocks)[64],
                                int* ends);

}  // namespace codec
