#pragma once
#include <cstdint>
#include <vector>

#include "plat/Dc.h"
#include "plat/Geometry.h"
#include "plat/PixelOps.h"

namespace plat {

// One composed frame of the off-screen display modes, handed to the window by the blit to the
// primary surface. The pixels belong to the caller and are valid only during the call.
struct PresentedFrame {
    const uint8_t* bgrx = nullptr;  // top-left pixel of the frame, 32-bit blue, green, red, 0
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    Rect destination;     // in client coordinates; width x height of it are filled
    DisplayList drawing;  // drawn over the frame, in frame coordinates
};

// The software overlay: the YV12 surface, the part of it shown, where it is shown and the
// destination colour key. The window shows the overlay's pixels wherever its own layer holds
// the key inside the destination. The pixels belong to the caller and are valid only during
// the call (null when hidden).
struct OverlayFrame {
    const uint8_t* yv12 = nullptr;  // luma plane then V then U, pitch = width
    int32_t width = 0;
    int32_t height = 0;
    Rect source;
    Rect destination;  // client coordinates
    ColorRef colourKey = 0;
    bool shown = false;
};

// A buffer of the window's own that a display thread draws a whole frame into: 32-bit blue,
// green, red, 0 pixels, shown with its top-left pixel at the client origin. What it holds on
// entry is left from an earlier frame, so the drawer writes every pixel. Empty: none offered.
struct FrameCanvas {
    uint8_t* bgrx = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    explicit operator bool() const { return bgrx != nullptr; }
};

// The window the engine draws into (what the engine's callers pass as the window handle).
// Implementations are thread-safe and never block: the display thread calls these while it
// holds locks that the GUI thread also takes, so nothing here may wait for the GUI thread.
// Each window is its own screen: its client rectangle on screen starts at (0, 0).
class VideoWindow {
public:
    virtual ~VideoWindow() = default;
    virtual Size ClientSize() const = 0;
    virtual Size ScreenSize() const = 0;
    // Copies the frame and returns; the window repaints later on its own thread.
    virtual void PresentFrame(const PresentedFrame& frame) = 0;
    // Copies what it needs and returns; the window re-composites later on its own thread.
    virtual void OverlayChanged(const OverlayFrame& frame) = 0;

    // Direct frames, for a display thread that composes every pixel of a frame itself: the frame
    // is drawn straight into the window's buffer, so no pixel is copied on its way to the screen.
    // BeginDirectFrame hands out a canvas of the size asked for and EndDirectFrame shows it (or
    // drops it); the display thread makes no other call of the window between the two. A window
    // that does not offer them hands out an empty canvas, and the caller presents the frame.
    virtual FrameCanvas BeginDirectFrame(Size /*size*/) { return {}; }
    virtual void EndDirectFrame(bool /*show*/) {}
};

// Composes the overlay over a window layer of 32-bit pixels of the given size: wherever the
// layer holds the colour key inside the destination, the stretched, converted overlay pixel.
// Scratch buffers grow once and are reused.
struct OverlayComposer {
    void Compose(const OverlayFrame& overlay, uint8_t* layer, int32_t pitch, Size size);

private:
    StretchMap map_;
    StretchScratch scratch_;
};

}  // namespace plat
