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
// Reads coefficients into block (natural order, block zeroed by the caller) from scan position
// `start`; false when a code is invalid or the run leaves the block.
bool ReadCoefficients(BitReader& in, int16_t* block, const uint8_t* scan, int start, bool intra);
// Reads an inter block's coefficients in zigzag order and stores for each its inverse
// quantised value dequantised[level] (indexed by the level, -2048..2047) at its natural
// position; false as ReadCoefficients. On success `end` is the zigzag position after the last
// coefficient (1: the block holds only its DC).
bool ReadInterCoefficientsDequantised(BitReader& in, int16_t* block, const int16_t* dequantised, int& end);

}  // namespace codec
