#include "Renderer.h"

#include <algorithm>
#include <cstring>

namespace rec {

int GridSideForChannels(int channels) {
    if (channels <= 0) return 0;
    if (channels == 1) return 1;
    if (channels <= 4) return 2;
    if (channels <= 9) return 3;
    if (channels <= 16) return 4;
    return 5;  // the layouts stop at 25 cells; more channels share the largest grid
}

bool Renderer::InitDirectDraw(plat::VideoWindow* window, int channelCount, int width, int height) {
    {
        plat::ScopedLock guard(lock_);
        window_ = window;
        channelCount_ = std::clamp(channelCount, 0, kMaxDisplayChannels);
        maxGrid_ = grid_ = GridSideForChannels(channelCount_);
        split_ = tileCount_ = grid_ * grid_;
        for (int i = 0; i < kMaxDisplayChannels; ++i) {
            tileColumn_[i] = grid_ ? i % grid_ : 0;
            tileRow_[i] = grid_ ? i / grid_ : 0;
        }
        width_ = width;
        height_ = height;
        if (!window) return false;
        display_ = std::make_unique<plat::Display>(window);
        primary_ = display_->CreatePrimary();
        if (!primary_) return false;
    }
    return Init();
}

void Renderer::ReleaseDirectDraw() {
    plat::ScopedLock guard(lock_);
    primary_.reset();
    display_.reset();
}

bool Renderer::SetScreenMode(int split, const int* tileChannels) {
    int grid;
    switch (split) {
        case 1: grid = 1; break;
        case 4: grid = 2; break;
        case 9: grid = 3; break;
        case 16: grid = 4; break;
        case 25: grid = 5; break;
        default: return false;
    }
    {
        plat::ScopedLock guard(lock_);
        split_ = split;
        grid_ = grid;
        tileCount_ = split;
        for (int i = 0; i < tileCount_; ++i) {
            const int c = tileChannels[i];
            // A channel the engine does not have shows as an empty cell.
            tileChannel_[i] = (c >= 0 && c < channelCount_) ? c : -1;
            tileColumn_[i] = i % grid;
            tileRow_[i] = i / grid;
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

bool Renderer::TileInSurface(int tile) const {
    return tile >= 0 && tile < tileCount_ && tileColumn_[tile] < maxGrid_ && tileRow_[tile] < maxGrid_;
}

plat::Rect Renderer::SourceRect() const {
    const int grid = std::min(grid_, maxGrid_);
    return {0, 0, width_ * grid - 1, height_ * grid - 1};
}

plat::Rect Renderer::WindowRect() const {
    if (!window_) return {};
    const plat::Size client = window_->ClientSize();
    return {0, 0, client.width, client.height};
}

plat::Rect Renderer::TileSourceRect(int tile) const {
    const int left = tileColumn_[tile] * width_, top = tileRow_[tile] * height_;
    return {left, top, left + width_, top + height_};
}

void Renderer::CopyYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight,
                            const uint8_t* picture) const {
    if (!TileInSurface(tile)) return;
    const int column = tileColumn_[tile], row = tileRow_[tile];
    const int w = width_, h = height_;
    for (int r = 0; r < h; ++r) {
        std::memcpy(surface + static_cast<size_t>(row * h + r) * pitch + static_cast<size_t>(column) * w,
                    picture + static_cast<size_t>(r) * w, w);
    }
    // YV12 keeps V before U: the picture's third plane goes first.
    const uint8_t* pictureU = picture + static_cast<size_t>(w) * h;
    const uint8_t* pictureV = pictureU + static_cast<size_t>(w / 2) * (h / 2);
    uint8_t* surfaceV = surface + static_cast<size_t>(surfaceHeight) * pitch;
    uint8_t* surfaceU = surfaceV + static_cast<size_t>(surfaceHeight) * pitch / 4;
    const int32_t chromaPitch = pitch / 2;
    const size_t origin = static_cast<size_t>(row * h / 2) * chromaPitch + static_cast<size_t>(column) * w / 2;
    for (int r = 0; r < h / 2; ++r) {
        const size_t at = origin + static_cast<size_t>(r) * chromaPitch;
        std::memcpy(surfaceV + at, pictureV + static_cast<size_t>(r) * (w / 2), w / 2);
        std::memcpy(surfaceU + at, pictureU + static_cast<size_t>(r) * (w / 2), w / 2);
    }
}

}  // namespace rec
