#pragma once

#include <array>

// The 24 per-hour frame rates of a channel from its day and night frame-rate indexes (0..5 for
// 5, 10, 15, 20, 25 and 0 pictures per second; 30 in place of 25 under NTSC) and the night hours
// from..to-1, which wrap past midnight when from >= to (from == to is night all day).
// Indexes and hours out of range are clamped, so a hand-edited file cannot write past the table.
std::array<int, 24> GetHourlyFrameRates(int dayIndex, int nightIndex, int from, int to, int videoStandard);
