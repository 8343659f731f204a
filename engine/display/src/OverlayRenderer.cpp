#include "Renderer.h"

namespace rec {

bool OverlayRenderer::Init() {
    plat::ScopedLock guard(lock_);
    if (overlay_) return true;
    if (!display_) return false;
    overlay_ = CreateTileSurface(plat::SurfaceKind::Overlay, plat::PixelFormat::Yv12);
    return overlay_ != nullptr;
}

void OverlayRenderer::Release() {
    plat::ScopedLock guard(lock_);
    overlay_.reset();
}

bool OverlayRenderer::BeginFrame(uint8_t** surface, int32_t* pitch, int* tileCount) {
    lock_.Enter();
    return LockTiles(overlay_.get(), surface, pitch, tileCount, [this] {
        if (primary_) primary_->Restore();
        UpdateOverlay();
    });
}

void OverlayRenderer::DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    CopyYv12Tile(tile, surface, pitch, overlay_->Height(), picture);
}

void OverlayRenderer::EndFrame() {
    if (overlay_) overlay_->Unlock();
    if (mode_ == kDisplayOverlay2) UpdateOverlay();
    lock_.Leave();
}

void OverlayRenderer::Refresh() {
    plat::ScopedLock guard(lock_);
    UpdateOverlay();
}

void OverlayRenderer::UpdateOverlay() {
    if (!overlay_ || !window_) return;
    RestoreIfLost(primary_.get());
    ShowOverlay(*overlay_);
}

}  // namespace rec
