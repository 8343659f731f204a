#include "render/DisplayEngine.h"
#include "rec/PictureConvert.h"

namespace kvl {

bool COffscreenEngine::Init() {
    plat::ScopedLock guard(lock_);
    if (tiles_) return true;
    if (!display_ || !primary_ || !window_) return false;
    if (!SurfaceFits(maxGrid_ * width_, maxGrid_ * height_)) return false;
    clipper_ = display_->CreateClipper();
    clipper_->SetWindow(window_);
    primary_->SetClipper(clipper_.get());
    back_ = display_->CreateSurface(plat::SurfaceKind::Offscreen, plat::PixelFormat::Xrgb32, primary_->Width(),
                                    primary_->Height());
    tiles_ = display_->CreateSurface(plat::SurfaceKind::Offscreen, plat::PixelFormat::Xrgb32, maxGrid_ * width_,
                                     maxGrid_ * height_);
    if (!tiles_ || !back_) {
        tiles_.reset();
        back_.reset();
        return false;
    }
    return true;
}

void COffscreenEngine::Release() {
    plat::ScopedLock guard(lock_);
    if (primary_) primary_->SetClipper(nullptr);
    clipper_.reset();
    tiles_.reset();
    back_.reset();
}

bool COffscreenEngine::BeginFrame(uint8_t** surface, int32_t* pitch, int* tileCount) {
    lock_.Enter();
    if (!tiles_ || !tiles_->LockRestoring(surface, pitch, [this] {
            if (back_->IsLost()) back_->Restore();
        })) {
        lock_.Leave();
        return false;
    }
    *tileCount = tileCount_;
    return true;
}

void COffscreenEngine::DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    if (!TileInSurface(tile)) return;
    uint8_t* origin = surface + static_cast<size_t>(tileRow_[tile]) * height_ * pitch +
                      static_cast<size_t>(tileColumn_[tile]) * width_ * 4;
    rec::PictureToRgb32(origin, pitch, picture, width_, height_);
}

void COffscreenEngine::EndFrame() {
    tiles_->Unlock();
    const plat::Rect client = GetWindowRect();
    // The back surface is screen-sized; a window larger than the screen is shown in part.
    plat::Rect area =
        plat::Intersect({0, 0, client.Width(), client.Height()}, {0, 0, back_->Width(), back_->Height()});
    if (back_->IsLost()) back_->Restore();
    back_->Blt(area, *tiles_, SourceRect());
    const plat::Rect shown = area;  // the callback gets a copy it may change
    if (callback_) {
        if (plat::Dc* dc = back_->GetDC()) {
            dc->SetBkMode(plat::BkMode::Transparent);
            callback_(callbackContext_, dc, &area);
            back_->ReleaseDC(dc);
        }
    }
    if (primary_->IsLost()) primary_->Restore();
    primary_->Blt({client.left, client.top, client.left + shown.Width(), client.top + shown.Height()}, *back_, shown);
    lock_.Leave();
}

}  // namespace kvl
