#pragma once
// Hourly frame-rate thinning: which pictures of each run of 25 (PAL) or 30 (NTSC) an hour's
// frame rate keeps. The tables are process-wide and built once, on first use.
#include <cstdint>

namespace rec {

constexpr uint32_t kKeepEveryPicture = 0xFFFFFFFFu;
// An hour whose rate was never set: every picture is kept, as at construction.
constexpr int kFrameRateUnset = -1;

// Builds the tables (idempotent; also done by the first lookup).
void BuildFrameRateMasks();

// The keep mask of `framesPerSecond` for a standard of `standardRate` (25 or 30) pictures per
// second: bit floor((n + 2Nj) / (2n)) for j = 0..n-1. Rates below 0 keep every picture; 0 keeps
// none (only the first picture of each second passes the keep test); rates above the standard
// count as the standard.
uint32_t FrameKeepMask(int standardRate, int framesPerSecond);

// A rate as the station may send it, clamped to 0..standardRate.
int ClampFrameRate(int standardRate, int framesPerSecond);

// The rate a recorded second declares (to the record file, the slot grid and the rate control):
// an unset rate is the standard's, 0 counts as 1.
int RecordedFrameRate(int standardRate, int framesPerSecond);

}  // namespace rec
