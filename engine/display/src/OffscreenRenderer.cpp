#include "Renderer.h"

#include "rec/PictureConvert.h"

namespace rec {

bool OffscreenRenderer::Init() {
    plat::ScopedLock guard(lock_);
    if (tiles_) return true;
    if (!display_ || !primary_ || !window_) return false;
    plat::PixelFormat format;
    if (mode_ == kDisplayYuv) {
        format = plat::PixelFormat::Yv12;
    } else if (mode_ == kDisplayRgb) {
        format = plat::PixelFormat::Xrgb32;
    } else {
        return false;
    }
    clipper_ = display_->CreateClipper();
    clipper_->SetWindow(window_);
    primary_->SetClipper(clipper_.get());
    tiles_ = display_->CreateSurface(plat::SurfaceKind::Offscreen, format, maxGrid_ * width_, maxGrid_ * height_);
    back_ = display_->CreateSurface(plat::SurfaceKind::Offscreen, plat::PixelFormat::Xrgb32, primary_->Width(),
                                    primary_->Height());
    if (!tiles_ || !back_) {
        tiles_.reset();
        back_.reset();
        return false;
    }
    return true;
}

void OffscreenRenderer::Release() {
    plat::ScopedLock guard(lock_);
    if (primary_) primary_->SetClipper(nullptr);
    clipper_.reset();
    tiles_.reset();
    back_.reset();
}

bool OffscreenRenderer::BeginFrame(uint8_t** surface, int32_t* pitch, int* tileCount) {
    lock_.Enter();
    if (!tiles_ || !tiles_->LockRestoring(surface, pitch)) {
        lock_.Leave();
        return false;
    }
    *tileCount = tileCount_;
    return true;
}

void OffscreenRenderer::DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    if (mode_ == kDisplayYuv) {
        CopyYv12Tile(tile, surface, pitch, tiles_->Height(), picture);
        return;
    }
    if (!TileInSurface(tile)) return;
    uint8_t* origin = surface + static_cast<size_t>(tileRow_[tile]) * height_ * pitch +
                      static_cast<size_t>(tileColumn_[tile]) * width_ * 4;
    PictureToRgb32(origin, pitch, picture, width_, height_);
}

void OffscreenRenderer::EndFrame() {
    tiles_->Unlock();
    const plat::Rect source = SourceRect();
    const plat::Rect client = WindowRect();
    // The back surface is screen-sized; a window larger than the screen is shown in part.
    plat::Rect area = plat::Intersect({0, 0, client.Width(), client.Height()}, {0, 0, back_->Width(), back_->Height()});
    if (back_->IsLost()) back_->Restore();
    back_->Blt(area, *tiles_, source);
    const plat::Rect shown = area;  // the callback gets a copy it may change
    if (callback_) {
        plat::Dc* dc = back_->GetDC();
        if (dc) {
            dc->SetBkMode(plat::BkMode::Transparent);
            callback_(callbackUser_, &dc, &area);
            back_->ReleaseDC(dc);
        }
    }
    if (primary_) {
        if (primary_->IsLost()) primary_->Restore();
        primary_->Blt({client.left, client.top, client.left + shown.Width(), client.top + shown.Height()}, *back_,
                      shown);
    }
    lock_.Leave();
}

}  // namespace rec
