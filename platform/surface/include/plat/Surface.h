#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "plat/Dc.h"
#include "plat/Geometry.h"
#include "plat/PixelOps.h"
#include "plat/VideoWindow.h"

namespace plat {

enum class PixelFormat { Xrgb32, Yv12 };
enum class SurfaceKind { Primary, Offscreen, Overlay };
enum class LockResult { Ok, Lost, Failed };

class Clipper;

// A software surface. Contents persist between locks (the display redraws only changed tiles).
// XRGB32: 4 bytes per pixel, blue, green, red, 0. YV12: luma plane of height rows at pitch =
// width, then the V plane, then the U plane, each height / 2 rows at pitch width / 2.
// The primary surface has no memory of its own: a blit onto it, through a clipper bound to a
// window, presents the frame to that window.
// Not thread-safe: its user serialises access (the renderer does, with its lock).
class Surface {
public:
    // Null for 0 x 0, odd YV12 sizes, or when memory runs out.
    static std::unique_ptr<Surface> Create(SurfaceKind kind, PixelFormat format, int32_t width, int32_t height);
    static std::unique_ptr<Surface> CreatePrimary(Size screen);

    SurfaceKind Kind() const { return kind_; }
    PixelFormat Format() const { return format_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    LockResult Lock(uint8_t** bits, int32_t* pitch);
    // Lock, restoring a lost surface once first; afterRestore puts back what depends on it
    // (other surfaces, the overlay's position). True when the surface is locked.
    bool LockRestoring(uint8_t** bits, int32_t* pitch, const std::function<void()>& afterRestore = {});
    void Unlock();
    bool IsLost() const { return lost_; }
    bool Restore();
    // Test hook: the next lock or blit finds the surface lost, as after a display mode change.
    void ForceLost() { lost_ = true; }

    // Stretch blit (nearest neighbour) of srcRect of src into dstRect of this surface, both
    // clipped to their surfaces; a YV12 source is converted to 32-bit pixels. Onto the primary
    // it presents the frame to the clipper's window, with the drawing recorded on src. The
    // drawing recorded on this surface is dropped: the blit replaces what it was drawn over.
    // Empty rectangles do nothing and succeed.
    bool Blt(const Rect& dstRect, Surface& src, const Rect& srcRect);
    // As Blt, but writes only the destination pixels inside dstPart: the stretch is the same as
    // the whole blit's, so blitting the changed parts one by one gives the same pixels. Onto the
    // primary the whole frame is presented.
    bool Blt(const Rect& dstRect, Surface& src, const Rect& srcRect, const Rect& dstPart);

    // The recording device context of a 32-bit surface (null for YV12 and the primary).
    Dc* GetDC();
    void ReleaseDC(Dc* dc);

    void SetClipper(Clipper* clipper) { clipper_ = clipper; }
    Clipper* GetClipper() const { return clipper_; }

    // Overlay surfaces: shows srcRect of the surface at dstRect of the window, keyed on the
    // colour, or hides it. The window hears of every change, and of new contents at each
    // unlock while shown (a hardware overlay scans out whatever the surface holds).
    bool UpdateOverlay(VideoWindow* window, const Rect& srcRect, const Rect& dstRect, ColorRef colourKey,
                       bool show);

    Yv12Planes Planes() const;

private:
    Surface(SurfaceKind kind, PixelFormat format, int32_t width, int32_t height);
    bool PresentTo(const Rect& dstRect, Surface& src, const Rect& srcRect);
    void NotifyOverlay();

    SurfaceKind kind_;
    PixelFormat format_;
    int32_t width_;
    int32_t height_;
    int32_t pitch_;
    std::vector<uint8_t> bits_;
    bool lost_ = false;
    bool locked_ = false;
    Clipper* clipper_ = nullptr;
    Dc dc_;
    bool dcOut_ = false;

    // Overlay state.
    VideoWindow* overlayWindow_ = nullptr;
    Rect overlaySource_;
    Rect overlayDestination_;
    ColorRef overlayKey_ = 0;
    bool overlayShown_ = false;
    bool overlayContentsNew_ = true;

    // Scratch, grown once: the stretch's index tables (kept while the geometry stays) and rows.
    StretchMap stretchMap_;
    StretchScratch stretchScratch_;
    std::vector<int32_t> columnMap_;
    PresentedFrame presented_;  // the primary's last frame, kept so its drawing's storage is reused
};

// Keeps blits onto the primary surface inside one window.
class Clipper {
public:
    void SetWindow(VideoWindow* window) { window_ = window; }
    VideoWindow* Window() const { return window_; }

private:
    VideoWindow* window_ = nullptr;
};

// The display object: what a renderer creates its primary, surfaces and clipper from.
// The cooperative level is a no-op here: the display never takes the screen for itself.
class Display {
public:
    explicit Display(VideoWindow* window) : window_(window) {}
    VideoWindow* Window() const { return window_; }
    std::unique_ptr<Surface> CreatePrimary();
    std::unique_ptr<Surface> CreateSurface(SurfaceKind kind, PixelFormat format, int32_t width, int32_t height);
    std::unique_ptr<Clipper> CreateClipper() { return std::make_unique<Clipper>(); }

private:
    VideoWindow* window_;
};

}  // namespace plat
