#include "render/DisplayEngine.h"

#include "channels/ViewerDefs.h"

namespace kvl {

int GridForCellCount(int cells) {
    switch (cells) {
        case 1: return 1;
        case 4: return 2;
        case 9: return 3;
        case 16: return 4;
        case 25: return 5;
        default: return 0;
    }
}

bool CDisplayEngine::InitDirectDraw(plat::VideoWindow* window, int cellCount, int width, int height) {
    {
        plat::ScopedLock guard(lock_);
        const int grid = GridForCellCount(cellCount);
        if (!window || grid == 0) return false;
        window_ = window;
        cellCount_ = cellCount;
        maxGrid_ = grid_ = grid;
        tileCount_ = cellCount;
        for (int i = 0; i < kMaxCellMap; ++i) {
            tileColumn_[i] = i % grid;
            tileRow_[i] = i / grid;
        }
        width_ = width;
        height_ = height;
        display_ = std::make_unique<plat::Display>(window);
        primary_ = display_->CreatePrimary();
        if (!primary_) return false;
    }
    return Init();
}

void CDisplayEngine::ReleaseDirectDraw() {
    Release();
    plat::ScopedLock guard(lock_);
    primary_.reset();
    display_.reset();
    window_ = nullptr;
}

bool CDisplayEngine::SetScreenMode(int cellCount, const int* cellMap) {
    const int grid = GridForCellCount(cellCount);
    plat::ScopedLock guard(lock_);
    // A grid beyond the one the surfaces were made for would draw outside them.
    if (grid == 0 || grid > maxGrid_ || !cellMap) return false;
    grid_ = grid;
    tileCount_ = cellCount;
    cellMap_.fill(-1);
    for (int i = 0; i < cellCount; ++i) {
        const int c = cellMap[i];
        cellMap_[i] = (c >= 0 && c < RVC_MAX_CHANNELS) ? c : -1;
        tileColumn_[i] = i % grid;
        tileRow_[i] = i / grid;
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
    if (!window_) return {};
    const plat::Size client = window_->ClientSize();
    return {0, 0, client.width, client.height};
}

bool CDisplayEngine::TileInSurface(int tile) const {
    return tile >= 0 && tile < tileCount_ && tileColumn_[tile] < maxGrid_ && tileRow_[tile] < maxGrid_;
}

plat::Rect CDisplayEngine::SourceRect() const { return {0, 0, width_ * grid_ - 1, height_ * grid_ - 1}; }

}  // namespace kvl
