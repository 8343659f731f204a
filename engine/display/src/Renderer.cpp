/*
 * Keeps what both renderers share: the split, the channel of each tile, the colour key and the
 * background callback. InitDirectDraw sizes the grid and opens the display, then has the derived
 * renderer create its surfaces; SetScreenMode fills in the channels. Changes are made under the
 * lock a frame holds, so they fall between frames.
 */
#include "Renderer.h"

#include <algorithm>

namespace rec {

static_assert(kMaxDisplayChannels == plat::TileComposer::kMaxTiles, "a tile for every display channel");

namespace {

// Grid side for a channel count: 0, 1, 2 (2..4), 3 (5..9), 4 (10..16), 5 (17 and more).
int GridSideForChannels(int channels) {
    if (channels <= 0) return 0;
    if (channels == 1) return 1;
    if (channels <= 4) return 2;
    if (channels <= 9) return 3;
    if (channels <= 16) return 4;
    return 5;  // the layouts stop at 25 cells; more channels share the largest grid
}

}  // namespace

bool Renderer::InitDirectDraw(plat::VideoWindow* window, int channelCount, int width, int height) {
    {
        plat::ScopedLock guard(lock_);
        channelCount_ = std::clamp(channelCount, 0, kMaxDisplayChannels);
        PrepareGrid(GridSideForChannels(channelCount_), width, height);
        split_ = tileCount_;
        if (!OpenDisplay(window)) return false;
    }
    return Init();
}

void Renderer::ReleaseDirectDraw() {
    plat::ScopedLock guard(lock_);
    CloseDisplay();
}

bool Renderer::SetScreenMode(int split, const int* tileChannels) {
    // An unsupported split, such as 6, is refused before the current layout is touched.
    const int grid = GridForCellCount(split);
    if (grid == 0) return false;
    {
        plat::ScopedLock guard(lock_);
        split_ = split;
        ChangeGrid(grid, split);
        for (int i = 0; i < tileCount_; ++i) {
            const int c = tileChannels[i];
            // A channel the engine does not have shows as an empty cell.
            tileChannel_[i] = (c >= 0 && c < channelCount_) ? c : -1;
        }
        // The lock is re-entrant, so an override of Refresh may take it again.
        Refresh();
    }
    return true;
}

void Renderer::GetLayout(int* split, int* tileChannels) {
    plat::ScopedLock guard(lock_);
    *split = split_;
    for (int i = 0; i < tileCount_; ++i) tileChannels[i] = tileChannel_[i];
}

void Renderer::SetColourKey(uint32_t key) {
    plat::ScopedLock guard(lock_);
    colourKey_ = key;
    Refresh();
}

void Renderer::SetBackgroundCallback(DrawBackgroundFn fn, void* user) {
    plat::ScopedLock guard(lock_);
    // Set together under the lock, so a frame cannot pair the new function with the old user word.
    callback_ = fn;
    callbackUser_ = user;
}

}  // namespace rec
