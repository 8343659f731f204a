#include "render/DisplayEngine.h"

namespace kvl {

bool COffscreenEngine::Init() {
    plat::ScopedLock guard(lock_);
    if (ready_) return true;
    // The tiles of the whole prepared grid fit the surface limit, as a tile surface must.
    if (!display_ || !primary_ || !window_) return false;
    if (!SurfaceFits(maxGrid_ * width_, maxGrid_ * height_)) return false;
    frames_ = 0;
    ready_ = true;
    return true;
}

void COffscreenEngine::Release() {
    plat::ScopedLock guard(lock_);
    ready_ = false;
}

plat::Rect COffscreenEngine::FrameArea() const {
    const plat::Rect client = WindowRect();
    if (!primary_) return {};
    return plat::Intersect({0, 0, client.Width(), client.Height()}, {0, 0, primary_->Width(), primary_->Height()});
}

}  // namespace kvl
