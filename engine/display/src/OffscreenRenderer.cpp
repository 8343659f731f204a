#include "Renderer.h"

namespace rec {

bool OffscreenRenderer::Init() {
    plat::ScopedLock guard(lock_);
    if (back_) return true;
    if (!display_ || !primary_ || !window_) return false;
    if (mode_ != kDisplayYuv && mode_ != kDisplayRgb) return false;
    // Mode 3 converts the tiles straight into the back surface and needs no tile surface.
    if (!CreateOffscreenSurfaces(mode_ == kDisplayYuv ? std::optional(plat::PixelFormat::Yv12) : std::nullopt))
        return false;
    composedValid_ = false;
    return true;
}

void OffscreenRenderer::Release() {
    plat::ScopedLock guard(lock_);
    DropOffscreenSurfaces();
    composedValid_ = false;
}

plat::Surface* OffscreenRenderer::FrameSurface() {
    if (!back_) return nullptr;
    return mode_ == kDisplayYuv ? tiles_.get() : back_.get();
}

void OffscreenRenderer::StartFrame(bool restored) {
    // The client size is read once per frame, so the cells drawn and the frame shown agree.
    frameSource_ = SourceRect();
    frameArea_ = BackArea(*back_);
    const bool sameGeometry = composedValid_ && frameSource_ == composedSource_ && frameArea_ == composedArea_;
    map_.Update(frameSource_, frameArea_, frameArea_);
    drawn_.fill(false);
    canvas_ = {};
    if (mode_ == kDisplayRgb && !frameArea_.Empty()) {
        const plat::Size size{frameArea_.Width(), frameArea_.Height()};
        canvas_ = window_->BeginDirectFrame(size);
        if (canvas_ && (canvas_.width != size.width || canvas_.height != size.height)) {
            window_->EndDirectFrame(false);
            canvas_ = {};
        }
    }
    redrawAll_ = restored || !sameGeometry;
}

void OffscreenRenderer::DrawStillTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    if (mode_ == kDisplayRgb && TileInSurface(tile)) {
        std::vector<uint8_t>& still = stills_[tile];
        still.assign(picture, picture + static_cast<size_t>(width_) * height_ * 3 / 2);
    }
    DrawTile(tile, surface, pitch, picture);
}

void OffscreenRenderer::KeepTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
    // The back surface still shows the tile, unless direct frames went to the window since; a
    // direct frame's buffer holds an older frame.
    if ((!canvas_ && !backMissedFrames_) || !TileInSurface(tile)) return;
    DrawTile(tile, surface, pitch, stills_[tile].empty() ? picture : stills_[tile].data());
}

bool OffscreenRenderer::TakeRedrawAll() {
    // Mode 2's tile surface still holds every tile: only a restored one needs them all again.
    const bool all = redrawAll_;
    redrawAll_ = false;
    return all;
}

void OffscreenRenderer::DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const plat::pixels::PlanarSource& picture) {
    if (!TileInSurface(tile)) return;
    drawn_[tile] = true;
    if (mode_ == kDisplayYuv) {
        CopyPlanesToYv12Tile(tile, surface, pitch, tiles_->Height(), picture);
        return;
    }
    // Mode 3: the tile's cell of the back surface, each shown pixel converted from its samples
    // (an odd last column or row has no chroma of its own and is left as it was).
    const plat::Rect tileRect = TileSourceRect(tile);
    const plat::Rect converted{tileRect.left, tileRect.top, tileRect.left + (width_ & ~1),
                               tileRect.top + (height_ & ~1)};
    uint8_t* pixels = canvas_ ? canvas_.bgrx : surface;
    const int32_t pixelPitch = canvas_ ? canvas_.pitch : pitch;
    plat::Yv12Planes planes;
    planes.y = picture.y;
    planes.u = picture.u;
    planes.v = picture.v;
    planes.pitch = picture.lumaPitch;
    planes.width = width_;
    planes.height = height_;
    StretchYv12ToXrgb(planes, tileRect.left, tileRect.top, map_, map_.DestinationOf(converted), pixels,
                      pixelPitch, scratch_);
}

void OffscreenRenderer::FinishDirectFrame() {
    composedSource_ = frameSource_;
    composedArea_ = frameArea_;
    composedValid_ = true;
    backMissedFrames_ = true;
    if (plat::Dc* dc = back_->GetDC()) {
        dc->Clear();
        if (callback_) {
            plat::Rect area = frameArea_;  // the callback gets a copy it may change
            dc->SetBkMode(plat::BkMode::Transparent);
            callback_(callbackUser_, &dc, &area);
        }
        plat::ReplayDisplayList(dc->Ops(), canvas_.bgrx, canvas_.pitch, canvas_.width, canvas_.height);
        back_->ReleaseDC(dc);
    }
    window_->EndDirectFrame(true);
    canvas_ = {};
}

void OffscreenRenderer::FinishFrame() {
    if (canvas_) {
        FinishDirectFrame();
        return;
    }
    const bool sameGeometry = composedValid_ && frameSource_ == composedSource_ && frameArea_ == composedArea_;
    if (mode_ == kDisplayYuv) {
        bool whole = !sameGeometry;
        if (back_->IsLost()) {
            back_->Restore();
            whole = true;
        }
        if (whole) {
            back_->Blt(frameArea_, *tiles_, frameSource_);
        } else {
            // Only the cells of the tiles drawn now changed; the rest of the back surface stays.
            for (int i = 0; i < tileCount_; ++i) {
                if (drawn_[i]) back_->Blt(frameArea_, *tiles_, frameSource_, map_.DestinationOf(TileSourceRect(i)));
            }
        }
    }
    composedSource_ = frameSource_;
    composedArea_ = frameArea_;
    composedValid_ = true;
    backMissedFrames_ = false;
    plat::Rect area = frameArea_;  // the callback gets a copy it may change
    if (plat::Dc* dc = back_->GetDC()) {
        // What was drawn over the last frame is drawn anew over this one.
        dc->Clear();
        if (callback_) {
            dc->SetBkMode(plat::BkMode::Transparent);
            callback_(callbackUser_, &dc, &area);
        }
        back_->ReleaseDC(dc);
    }
    PresentBack(*back_, frameArea_);
}

}  // namespace rec
