#include "render/DisplayEngine.h"

#include "channels/ViewerDefs.h"

namespace kvl {

static_assert(kMaxCellMap == plat::TileComposer::kMaxTiles, "a tile for every entry of the cell map");

bool CDisplayEngine::InitDirectDraw(plat::VideoWindow* window, int cellCount, int width, int height) {
    {
        plat::ScopedLock guard(lock_);
        const int grid = GridForCellCount(cellCount);
        if (!window || grid == 0) return false;
        cellCount_ = cellCount;
        PrepareGrid(grid, width, height);
        if (!OpenDisplay(window)) return false;
    }
    return Init();
}

void CDisplayEngine::ReleaseDirectDraw() {
    Release();
    plat::ScopedLock guard(lock_);
    CloseDisplay();
    window_ = nullptr;
}

bool CDisplayEngine::SetScreenMode(int cellCount, const int* cellMap) {
    const int grid = GridForCellCount(cellCount);
    plat::ScopedLock guard(lock_);
    // A grid beyond the one the surfaces were made for would draw outside them.
    if (grid == 0 || grid > maxGrid_ || !cellMap) return false;
    ChangeGrid(grid, cellCount);
    cellMap_.fill(-1);
    for (int i = 0; i < cellCount; ++i) {
        const int c = cellMap[i];
        cellMap_[i] = (c >= 0 && c < RVC_MAX_CHANNELS) ? c : -1;
    }
    return true;
}

void CDisplayEngine::SetDrawCallback(RvcDrawFn fn, void* context) {
    plat::ScopedLock guard(lock_);
    callback_ = fn;
    callbackContext_ = context;
}

plat::Rect CDisplayEngine::GetWindowRect() const {
    plat::ScopedLock guard(lock_);
    return WindowRect();
}

}  // namespace kvl
