/*
 * Spreads 5, 10, 15 and so on slots evenly over a second, one row per rate, and picks the row for
 * a frame rate.
 */
#include "rec/FrameSlotGrid.h"

#include <algorithm>

namespace rec {
namespace {

using Grid = std::array<SlotRow, kGridRows>;

const Grid& Rows() {
    static const Grid grid = [] {
        Grid g{};
        for (int k = 0; k < kGridRows; ++k) {
            const int f = 5 * (k + 1);
            for (int j = 0; j < f; ++j) g[static_cast<size_t>(k)][static_cast<size_t>(j * kSlotsPerSecond / f)] = true;
        }
        return g;
    }();
    return grid;
}

}  // namespace

// Rounds up to the next multiple of five: 7 gives 11 / 5 - 1 = row 1, with ten slots.
int GridRowFor(int frameRate) { return std::clamp((frameRate + 4) / 5 - 1, 0, kGridRows - 1); }

const SlotRow& GridRow(int row) { return Rows()[static_cast<size_t>(std::clamp(row, 0, kGridRows - 1))]; }

}  // namespace rec
