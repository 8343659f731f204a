#include <cstring>

#include "render/DisplayEngine.h"

namespace kvl {

bool COverlayEngine::Init() {
    plat::ScopedLock guard(lock_);
    if (overlay_) return true;
    if (!display_ || !SurfaceFits(maxGrid_ * width_, maxGrid_ * height_)) return false;
    overlay_ = CreateTileSurface(plat::SurfaceKind::Overlay, plat::PixelFormat::Yv12);
    frames_ = 0;
    return overlay_ != nullptr;
}

void COverlayEngine::Release() {
    plat::ScopedLock guard(lock_);
    if (overlay_ && window_) overlay_->UpdateOverlay(window_, {}, {}, colourKey_, false);
    overlay_.reset();
}

void COverlayEngine::DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    CopyYv12Tile(tile, surface, pitch, overlay_->Height(), picture);
}

void COverlayEngine::FinishFrame() {
    UpdateOverlay();
    // The display layer costs a full client-sized drawing: every second frame is enough.
    if (frames_ % 2 == 0) DrawOsdLayer();
    ++frames_;
}

void COverlayEngine::UpdateOverlay() {
    if (!overlay_ || !window_) return;
    ShowOverlay(*overlay_);
}

// The window's layer: the colour key, where the overlay shows through, with the display drawn
// over it; the window replays the drawing on its own thread.
void COverlayEngine::DrawOsdLayer() {
    const plat::Rect client = GetWindowRect();
    if (client.Empty()) return;
    const size_t pixels = static_cast<size_t>(client.Width()) * client.Height();
    if (osdLayer_.size() != pixels * 4) {
        osdLayer_.resize(pixels * 4);
        const uint32_t key = plat::PixelOf(colourKey_);
        for (size_t i = 0; i < pixels; ++i) std::memcpy(osdLayer_.data() + 4 * i, &key, 4);
    }
    plat::Dc dc;
    const plat::GdiObject brush = dc.CreateSolidBrush(colourKey_);
    dc.FillRect(client, brush);
    dc.DeleteObject(brush);
    if (callback_) {
        dc.SetBkMode(plat::BkMode::Transparent);
        plat::Rect area = client;
        callback_(callbackContext_, &dc, &area);
    }
    plat::PresentedFrame frame;
    frame.bgrx = osdLayer_.data();
    frame.pitch = client.Width() * 4;
    frame.width = client.Width();
    frame.height = client.Height();
    frame.destination = client;
    frame.drawing = dc.TakeOps();
    window_->PresentFrame(frame);
}

}  // namespace kvl
