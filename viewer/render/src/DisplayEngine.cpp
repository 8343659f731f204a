#include "render/DisplayEngine.h"

#include <algorithm>

#include "channels/ViewerDefs.h"

namespace kvl {

static_assert(kMaxCellMap == plat::TileComposer::kMaxTiles, "a tile for every entry of the cell map");

bool CDisplayEngine::InitDirectDraw(plat::VideoWindow* window, int cellCount, int width, int height) {
    {
        plat::ScopedLock guard(lock_);
        const int grid = GridForCellCount(cellCount);
        if (!window || grid == 0) return false;
        cellCount_ = cellCount;
        shownValid_ = false;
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
    shownValid_ = false;
}

bool CDisplayEngine::SetScreenMode(int cellCount, const int* cellMap) {
    const int grid = GridForCellCount(cellCount);
    plat::ScopedLock guard(lock_);
    // A grid beyond the one the engine was prepared for would need surfaces it does not have.
    if (grid == 0 || grid > maxGrid_ || !cellMap) return false;
    ChangeGrid(grid, cellCount);
    shownValid_ = false;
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
    shownValid_ = false;
}

plat::Rect CDisplayEngine::GetWindowRect() const {
    plat::ScopedLock guard(lock_);
    return WindowRect();
}

bool CDisplayEngine::BeginPass(int* tileCount) {
    lock_.Enter();
    const plat::Rect client = WindowRect();
    area_ = ready_ ? FrameArea() : plat::Rect{};
    if (area_.Empty() || !map_.Update(SourceRect(), area_, area_)) {
        lock_.Leave();
        return false;
    }
    client_ = {client.Width(), client.Height()};
    TakeOsd();
    *tileCount = tileCount_;
    return true;
}

void CDisplayEngine::SkipFrame() {
    ++frames_;
    lock_.Leave();
}

void CDisplayEngine::BeginComposing(uint8_t** pixels, int32_t* pitch) {
    const plat::Size size = client_;
    canvas_ = window_->BeginDirectFrame(size);
    presentCanvas_ = !canvas_;
    if (presentCanvas_) {
        ownPixels_.resize(static_cast<size_t>(size.width) * 4 * size.height);
        canvas_ = {ownPixels_.data(), size.width * 4, size.width, size.height};
    }
    // Outside the back area (a window larger than the screen) the window shows its background.
    if (area_.Width() < size.width || area_.Height() < size.height) {
        const uint32_t key = plat::PixelOf(colourKey_);
        for (int32_t y = 0; y < size.height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(canvas_.bgrx + static_cast<ptrdiff_t>(y) * canvas_.pitch);
            if (y >= area_.bottom) {
                std::fill(row, row + size.width, key);
            } else {
                std::fill(row + area_.right, row + size.width, key);
            }
        }
    }
    *pixels = canvas_.bgrx;
    *pitch = canvas_.pitch;
}

void CDisplayEngine::DrawTile(int tile, uint8_t* pixels, int32_t pitch, const uint8_t* picture) {
    if (!picture || !TileInSurface(tile)) return;
    // The cell's pixels, each converted from the samples it shows and nothing else.
    const plat::Rect source = TileSourceRect(tile);
    plat::StretchYv12ToXrgb(plat::EnginePictureLayout(picture, width_, height_), source.left, source.top, map_,
                            map_.DestinationOf(source), pixels, pitch, scratch_);
}

void CDisplayEngine::EndComposing() {
    DrawOsd();
    if (presentCanvas_) {
        plat::PresentedFrame frame;
        frame.bgrx = canvas_.bgrx;
        frame.pitch = canvas_.pitch;
        frame.width = canvas_.width;
        frame.height = canvas_.height;
        frame.destination = {0, 0, canvas_.width, canvas_.height};
        window_->PresentFrame(frame);
    } else {
        window_->EndDirectFrame(true);
    }
    canvas_ = {};
    shownValid_ = true;
    shownArea_ = area_;
    shownClient_ = client_;
    osdChanged_ = false;
    ++frames_;
    lock_.Leave();
}

void CDisplayEngine::TakeOsd() {
    if (!OsdDueThisFrame()) return;
    plat::Dc& dc = OsdDc();
    dc.Clear();
    if (callback_) {
        dc.SetBkMode(plat::BkMode::Transparent);
        plat::Rect rect = area_;  // the callback gets a copy it may change
        callback_(callbackContext_, &dc, &rect);
    }
    if (osd_.Update(dc.Ops())) {
        osdHasKey_ = KeyShowsPictures() && osd_.DrawsInColour(plat::PixelOf(colourKey_));
        osdChanged_ = true;
    }
}

void CDisplayEngine::DrawOsd() {
    if (osdHasKey_) {
        KeyedOsd();
        return;
    }
    // Every pixel the display draws is opaque: drawn over the pictures it looks as it would over
    // the key with the pictures keyed in around it.
    osd_.Draw(canvas_.bgrx, canvas_.pitch, canvas_.width, canvas_.height);
}

// A display with some of the colour key in it: drawn over the key first, and only what is not the
// key goes over the pictures.
void CDisplayEngine::KeyedOsd() {
    const size_t pixels = static_cast<size_t>(canvas_.width) * canvas_.height;
    osdLayer_.resize(pixels * 4);
    uint32_t* layer = reinterpret_cast<uint32_t*>(osdLayer_.data());
    const uint32_t key = plat::PixelOf(colourKey_);
    std::fill(layer, layer + pixels, key);
    osd_.Draw(osdLayer_.data(), canvas_.width * 4, canvas_.width, canvas_.height);
    for (int32_t y = 0; y < canvas_.height; ++y) {
        const uint32_t* in = layer + static_cast<size_t>(y) * canvas_.width;
        uint32_t* out = reinterpret_cast<uint32_t*>(canvas_.bgrx + static_cast<ptrdiff_t>(y) * canvas_.pitch);
        for (int32_t x = 0; x < canvas_.width; ++x)
            if ((in[x] & 0x00FFFFFFu) != key) out[x] = in[x];
    }
}

}  // namespace kvl
