/*
 * Keeps the tiles of modes 0 and 1 in one overlay surface, which Init creates, DrawPlanes fills
 * and UpdateOverlay places over the window.
 */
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

void OverlayRenderer::AfterRestore() {
    if (primary_) primary_->Restore();
    UpdateOverlay();
}

void OverlayRenderer::DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const plat::pixels::PlanarSource& picture) {
    CopyPlanesToYv12Tile(tile, surface, pitch, overlay_->Height(), picture);
}

void OverlayRenderer::FinishFrame() {
    // Mode 1 places the overlay anew after each frame; mode 0 leaves it until Refresh or a
    // restore, so a resized window needs a Refresh there.
    if (mode_ == kDisplayOverlay2) UpdateOverlay();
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
