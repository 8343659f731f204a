/*
 * Holds pixel surfaces in memory, a primary surface that stands for the screen, and overlays that
 * report their frames to a window. Pixels get in through Lock and Unlock or through Blt, while
 * drawing operations gather in the surface's Dc. A Blt onto the primary ends in PresentTo, which
 * hands the source's pixels and recorded drawing to the clipper's window. Overlays take another
 * path: Unlock and UpdateOverlay call NotifyOverlay, and overlayContentsNew_ keeps an unchanged
 * frame from being sent twice.
 */
#include "plat/Surface.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace plat {

Surface::Surface(SurfaceKind kind, PixelFormat format, int32_t width, int32_t height)
    : kind_(kind), format_(format), width_(width), height_(height),
      pitch_(format == PixelFormat::Xrgb32 ? width * 4 : width) {}

std::unique_ptr<Surface> Surface::Create(SurfaceKind kind, PixelFormat format, int32_t width, int32_t height) {
    if (kind == SurfaceKind::Primary || width <= 0 || height <= 0) return nullptr;
    // The chroma planes are half size both ways, so both sides must be even; the OR has its low
    // bit set if either is odd.
    if (format == PixelFormat::Yv12 && ((width | height) & 1)) return nullptr;
    // With sides up to 16384 the pitch is at most 65536 bytes and an Xrgb32 buffer at most 1 GiB.
    if (width > 16384 || height > 16384) return nullptr;
    std::unique_ptr<Surface> s(new (std::nothrow) Surface(kind, format, width, height));
    if (!s) return nullptr;
    const size_t lumaBytes = static_cast<size_t>(s->pitch_) * height;
    try {
        if (format == PixelFormat::Xrgb32) {
            s->bits_.assign(lumaBytes, 0);
        } else {
            // Black: luma 0, neutral chroma.
            s->bits_.assign(lumaBytes * 3 / 2, 128);
            // A 4 x 2 picture has 8 luma bytes out of 12: all 12 start at 128, then the first 8
            // become 0.
            std::memset(s->bits_.data(), 0, lumaBytes);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return s;
}

// The primary gets a size but no pixel buffer, so Lock refuses it and Blt refuses it as a source.
std::unique_ptr<Surface> Surface::CreatePrimary(Size screen) {
    if (screen.width <= 0 || screen.height <= 0) return nullptr;
    return std::unique_ptr<Surface>(
        new (std::nothrow) Surface(SurfaceKind::Primary, PixelFormat::Xrgb32, screen.width, screen.height));
}

// Only Lost is retried, and only once. The callback runs between the two locks, so it may refill
// the pixels through Lock, but it must unlock again or the second Lock fails.
bool Surface::LockRestoring(uint8_t** bits, int32_t* pitch, const std::function<void()>& afterRestore) {
    LockResult result = Lock(bits, pitch);
    if (result == LockResult::Lost) {
        Restore();
        if (afterRestore) afterRestore();
        result = Lock(bits, pitch);
    }
    return result == LockResult::Ok;
}

LockResult Surface::Lock(uint8_t** bits, int32_t* pitch) {
    if (lost_) return LockResult::Lost;
    if (kind_ == SurfaceKind::Primary || locked_) return LockResult::Failed;
    locked_ = true;
    *bits = bits_.data();
    *pitch = pitch_;
    return LockResult::Ok;
}

void Surface::Unlock() {
    if (!locked_) return;
    locked_ = false;
    // A hidden overlay keeps this flag until the next UpdateOverlay; a shown one is sent at once,
    // which clears it.
    overlayContentsNew_ = true;
    if (kind_ == SurfaceKind::Overlay && overlayShown_) NotifyOverlay();
}

bool Surface::Restore() {
    lost_ = false;
    return true;
}

Yv12Planes Surface::Planes() const {
    return Yv12Layout(bits_.data(), pitch_, width_, height_);
}

bool Surface::Blt(const Rect& dstRect, Surface& src, const Rect& srcRect) {
    return Blt(dstRect, src, srcRect, {0, 0, width_, height_});
}

bool Surface::Blt(const Rect& dstRect, Surface& src, const Rect& srcRect, const Rect& dstPart) {
    if (lost_ || src.lost_ || locked_ || src.locked_) return false;
    if (&src == this || src.kind_ == SurfaceKind::Primary) return false;
    const Rect srcClipped = Intersect(srcRect, {0, 0, src.width_, src.height_});
    if (dstRect.Empty() || srcClipped.Empty()) return true;
    if (kind_ == SurfaceKind::Primary) return PresentTo(dstRect, src, srcClipped);
    if (format_ != PixelFormat::Xrgb32) return false;  // only 32-bit targets are stretched into
    // PresentTo passes the Dc's operations on with the pixels, so those that belong to the old
    // picture are dropped before a new one is stretched in.
    dc_.Clear();
    const Rect part = Intersect(dstPart, {0, 0, width_, height_});
    if (src.format_ == PixelFormat::Xrgb32) {
        StretchXrgb(src.bits_.data(), src.pitch_, srcClipped, bits_.data(), pitch_, dstRect, part, columnMap_);
        return true;
    }
    // YV12: each shown pixel is converted straight from its samples, nothing else.
    if (stretchMap_.Update(srcClipped, dstRect, {0, 0, width_, height_})) {
        StretchYv12ToXrgb(src.Planes(), 0, 0, stretchMap_, part, bits_.data(), pitch_, stretchScratch_);
    }
    return true;
}

// Copies one to one without scaling: what the window cuts off dstRect is cut off the source too.
// With dstRect {-10, 0, 310, 240}, srcRect {0, 0, 320, 240} and a 300 x 240 client area, visible
// is {0, 0, 300, 240}, dx is 10 and area is {10, 0, 310, 240}.
bool Surface::PresentTo(const Rect& dstRect, Surface& src, const Rect& srcRect) {
    VideoWindow* window = clipper_ ? clipper_->Window() : nullptr;
    if (!window) return false;
    if (src.format_ != PixelFormat::Xrgb32) return false;
    // The clipper keeps the frame inside the window's client area (which starts at 0, 0).
    const Size client = window->ClientSize();
    const Rect visible = Intersect(dstRect, {0, 0, client.width, client.height});
    if (visible.Empty()) return true;
    PresentedFrame& frame = presented_;
    const int32_t dx = visible.left - dstRect.left, dy = visible.top - dstRect.top;
    const Rect area = Intersect({srcRect.left + dx, srcRect.top + dy, srcRect.left + dx + visible.Width(),
                                 srcRect.top + dy + visible.Height()},
                                srcRect);
    if (area.Empty()) return true;
    // The frame points into src's own buffer; no pixels are copied here.
    frame.bgrx = src.bits_.data() + static_cast<size_t>(area.top) * src.pitch_ + 4 * static_cast<size_t>(area.left);
    frame.pitch = src.pitch_;
    frame.width = area.Width();
    frame.height = area.Height();
    frame.destination = {visible.left, visible.top, visible.left + area.Width(), visible.top + area.Height()};
    frame.drawing.assign(src.dc_.Ops().begin(), src.dc_.Ops().end());
    // Operations move from surface coordinates to ones relative to area: with area.left 10, an x
    // of 25 becomes 15. Only the copy changes, so src can be presented again.
    for (DrawOp& op : frame.drawing) {
        op.rect = {op.rect.left - area.left, op.rect.top - area.top, op.rect.right - area.left,
                   op.rect.bottom - area.top};
        op.x -= area.left;
        op.y -= area.top;
    }
    window->PresentFrame(frame);
    return true;
}

// The surface keeps ownership of the Dc and lends it to one caller at a time, until ReleaseDC gets
// the same pointer back.
Dc* Surface::GetDC() {
    if (kind_ == SurfaceKind::Primary || format_ != PixelFormat::Xrgb32 || lost_ || dcOut_) return nullptr;
    dcOut_ = true;
    return &dc_;
}

void Surface::ReleaseDC(Dc* dc) {
    if (dc == &dc_) dcOut_ = false;
}

bool Surface::UpdateOverlay(VideoWindow* window, const Rect& srcRect, const Rect& dstRect, ColorRef colourKey,
                            bool show) {
    if (kind_ != SurfaceKind::Overlay || !window || lost_) return false;
    const Rect source = Intersect(srcRect, {0, 0, width_, height_});
    const bool changed = window != overlayWindow_ || !(source == overlaySource_) ||
                         !(dstRect == overlayDestination_) || colourKey != overlayKey_ || show != overlayShown_;
    overlayWindow_ = window;
    overlaySource_ = source;
    overlayDestination_ = dstRect;
    overlayKey_ = colourKey;
    overlayShown_ = show;
    // An update with nothing new (the frame's unlock already sent the contents) sends nothing.
    if (changed || overlayContentsNew_) NotifyOverlay();
    return true;
}

void Surface::NotifyOverlay() {
    if (!overlayWindow_) return;
    OverlayFrame frame;
    frame.width = width_;
    frame.height = height_;
    frame.source = overlaySource_;
    frame.destination = overlayDestination_;
    frame.colourKey = overlayKey_;
    frame.shown = overlayShown_;
    if (overlayShown_) frame.yv12 = bits_.data();
    // Cleared for a hidden frame too, though it carries no pixels: showing it later changes
    // overlayShown_, so UpdateOverlay sends the contents then.
    overlayContentsNew_ = false;
    overlayWindow_->OverlayChanged(frame);
}

std::unique_ptr<Surface> Display::CreatePrimary() {
    if (!window_) return nullptr;
    return Surface::CreatePrimary(window_->ScreenSize());
}

std::unique_ptr<Surface> Display::CreateSurface(SurfaceKind kind, PixelFormat format, int32_t width, int32_t height) {
    return Surface::Create(kind, format, width, height);
}

}  // namespace plat
