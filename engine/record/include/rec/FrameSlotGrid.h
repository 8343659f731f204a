#pragma once
// The 64-slot timeline of a recorded second: row k (k = 0..5) serves 5 x (k + 1) pictures per
// second and marks slot floor(j x 64 / f) for j = 0..f-1.
#include <array>
#include <cstdint>

namespace rec {

constexpr int kSlotsPerSecond = 64;
constexpr int kGridRows = 6;

using SlotRow = std::array<bool, kSlotsPerSecond>;

// The row for a frame rate: 1..5 -> 0, 6..10 -> 1, ... 26..30 -> 5; clamped to the table.
int GridRowFor(int frameRate);
const SlotRow& GridRow(int row);
// A slot's milliseconds in the second: slot x 1000 / 64.
inline int SlotMilliseconds(int slot) { return slot * 1000 / kSlotsPerSecond; }
inline int SlotOfMilliseconds(int ms) { return ms * kSlotsPerSecond / 1000; }

}  // namespace rec
