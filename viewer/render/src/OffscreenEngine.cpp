#include "render/DisplayEngine.h"
#include "rec/PictureConvert.h"

namespace kvl {

bool COffscreenEngine::Init() {
    plat::ScopedLock guard(lock_);
    if (tiles_) return true;
    if (!display_ || !primary_ || !window_) return false;
    if (!SurfaceFits(maxGrid_ * width_, maxGrid_ * height_)) return false;
    return CreateOffscreenSurfaces(plat::PixelFormat::Xrgb32);
}

void COffscreenEngine::Release() {
    plat::ScopedLock guard(lock_);
    DropOffscreenSurfaces();
}

void COffscreenEngine::DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    if (!TileInSurface(tile)) return;
    rec::PictureToRgb32(TileOrigin(tile, surface, pitch, 4), pitch, picture, width_, height_);
}

void COffscreenEngine::FinishFrame() {
    plat::Rect area = BackArea(*back_);
    RestoreIfLost(back_.get());
    back_->Blt(area, *tiles_, SourceRect());
    const plat::Rect shown = area;  // the callback gets a copy it may change
    if (callback_) {
        if (plat::Dc* dc = back_->GetDC()) {
            dc->SetBkMode(plat::BkMode::Transparent);
            callback_(callbackContext_, dc, &area);
            back_->ReleaseDC(dc);
        }
    }
    PresentBack(*back_, shown);
}

}  // namespace kvl
