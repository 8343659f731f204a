#include "render/DisplayEngine.h"

namespace kvl {

bool COverlayEngine::Init() {
    plat::ScopedLock guard(lock_);
    if (ready_) return true;
    // The overlay holds the whole prepared grid, as a display adapter would have to.
    if (!display_ || !SurfaceFits(maxGrid_ * width_, maxGrid_ * height_)) return false;
    frames_ = 0;
    ready_ = true;
    return true;
}

void COverlayEngine::Release() {
    plat::ScopedLock guard(lock_);
    ready_ = false;
}

plat::Dc& COverlayEngine::OsdDc() {
    // Each display layer starts from a fresh device context, as one made for the frame would.
    dc_ = plat::Dc();
    return dc_;
}

}  // namespace kvl
