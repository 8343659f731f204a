#pragma once
#include <cstdint>
#include <vector>

#include "plat/vboard/VirtualBoard.h"

// Drawing of the synthetic cameras, straight into engine pictures (I420). Every region of the
// card is aligned to 4 columns and 2 rows, so chroma is constant over each 4 x 2 block and both
// packed layouts carry the picture without loss.
namespace plat::vboard::card {

inline constexpr int kCounterFirstRow = 16;
inline constexpr int kCounterRows = 8;

// The part of a channel's picture that does not change from frame to frame: the test card
// (colour bars and the 1-based board channel number) or a flat colour.
void DrawBase(uint8_t* picture, int boardChannel, const Pattern& pattern, int width, int height);
// The per-frame parts over a base picture: the frame-counter strip (test card only) and, when
// motion is on, the moving bar.
void DrawFrameParts(uint8_t* picture, const Pattern& pattern, bool motion, uint32_t frame, int width,
                    int height);
// What a channel without signal shows: black.
void DrawNoSignal(uint8_t* picture, int width, int height);
// The top two and bottom two lines black with neutral chroma, as the engine makes them for
// boards of sub-type below 2.
void BlackBorderPairs(uint8_t* picture, int width, int height);

bool ReadCounter(const uint8_t* picture, int width, uint32_t& frame);

}  // namespace plat::vboard::card
