#pragma once
#include <cstddef>
#include <cstdint>

// The two packed layouts the boards deliver, written from an engine picture (I420).
namespace plat::vboard::pack {

// Sub-type 2 and above: lines of 3W/2 bytes, groups of six bytes Y0 U Y1 V Y2 Y3 for four
// pixels. Writes lines [firstLine, endLine).
void PackFourOneOne(uint8_t* packed, const uint8_t* picture, int width, int height, int firstLine, int endLine);

// Sub-type below 2: line pairs of 3W bytes, a line of Y0 U Y1 V groups (two pixels each) and
// then a line of W luma bytes. Writes pairs [firstPair, endPair).
void PackLinePairs(uint8_t* packed, const uint8_t* picture, int width, int height, int firstPair, int endPair);

// Where a line starts in either layout (a pair of lines takes 3W bytes in both).
inline size_t LineOffset(int width, int line) { return static_cast<size_t>(line) * width * 3 / 2; }

// Writes lines [firstLine, endLine) of the picture in the board's layout (whole pairs).
void PackLines(int subType, uint8_t* packed, const uint8_t* picture, int width, int height, int firstLine,
               int endLine);

}  // namespace plat::vboard::pack
