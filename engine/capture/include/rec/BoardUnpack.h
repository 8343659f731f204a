#pragma once
// Unpacking the boards' packed pictures into the engine's planar 4:2:0 layout, in the routine
// the processor runs fastest: one plain and vector versions of each layout, chosen once at start
// from the processor's features and called through a function pointer.
#include <cstdint>

#include "plat/pixels/PlanarPicture.h"

namespace rec {

// Unpacks line pairs [firstPair, endPair) of a width x height board picture into `target`;
// `packed` holds those pairs (3 x width bytes a pair in both layouts), the first at its start.
// Luma rows 2k and 2k + 1 and chroma row k of the target are written for each pair k.
// `packed` may be the driver's buffer while the board rewrites it: it is read with relaxed
// atomic loads only (what it yields then is garbage, and the caller drops it).
using UnpackPairs = void (*)(const uint8_t* packed, const plat::pixels::PlanarTarget& target, int width, int height, int firstPair,
                             int endPair);

struct BoardUnpackRoutines {
    // Sub-type 2 and above: groups of six bytes Y0 U Y1 V Y2 Y3; the chroma of a line pair is
    // the truncated mean of its two lines. Width a multiple of 4.
    UnpackPairs fourOneOne = nullptr;
    // Sub-type below 2: a line of Y0 U Y1 V groups, then a line of luma; the first and last
    // pairs are black. Width even.
    UnpackPairs linePairs = nullptr;
    const char* name = "";  // the instruction set chosen, for benchmarks and test names
};

// The best routines for the given plat::CpuFeature bits (the plain ones for 0).
BoardUnpackRoutines SelectBoardUnpack(uint32_t cpuFeatures);
// The routines for this processor, chosen on first use.
const BoardUnpackRoutines& BoardUnpack();

}  // namespace rec
