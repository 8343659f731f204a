#include "Renderer.h"

#include <algorithm>
#include <cstring>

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

void Renderer::CopyPlanesToYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight,
                                    const PlanarSource& picture) const {
    if (!TileInSurface(tile)) return;
    const int column = tileColumn_[tile], row = tileRow_[tile];
    const int w = width_, h = height_;
    for (int r = 0; r < h; ++r) {
        std::memcpy(surface + static_cast<size_t>(row * h + r) * pitch + static_cast<size_t>(column) * w,
                    picture.y + static_cast<ptrdiff_t>(r) * picture.lumaPitch, static_cast<size_t>(w));
    }
    // YV12 keeps V before U.
    uint8_t* surfaceV = surface + static_cast<size_t>(surfaceHeight) * pitch;
    uint8_t* surfaceU = surfaceV + static_cast<size_t>(surfaceHeight) * pitch / 4;
    const int32_t chromaPitch = pitch / 2;
    const size_t origin = static_cast<size_t>(row * h / 2) * chromaPitch + static_cast<size_t>(column) * w / 2;
    for (int r = 0; r < h / 2; ++r) {
        const size_t at = origin + static_cast<size_t>(r) * chromaPitch;
        std::memcpy(surfaceV + at, picture.v + static_cast<ptrdiff_t>(r) * picture.chromaPitch, static_cast<size_t>(w / 2));
        std::memcpy(surfaceU + at, picture.u + static_cast<ptrdiff_t>(r) * picture.chromaPitch, static_cast<size_t>(w / 2));
    }
}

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
    callback_ = fn;
    callbackUser_ = user;
}

}  // namespace rec
