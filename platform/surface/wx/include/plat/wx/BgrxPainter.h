#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>

namespace plat::wx {

// Paints 32-bit blue, green, red, x pixels (the software surfaces' layout) onto a wx device
// context. On GTK 3 that layout is cairo's own RGB24 format: the pixels are wrapped, not copied,
// in an image surface that is kept while the buffer stays where it is, and painted straight
// through the context's cairo handle, so a paint neither converts nor allocates. Other ports
// convert through a persistent image.
class BgrxPainter {
public:
    BgrxPainter();
    BgrxPainter(const BgrxPainter&) = delete;
    BgrxPainter& operator=(const BgrxPainter&) = delete;
    ~BgrxPainter();

    // The pixels may have changed since the last paint of the same buffer; they are read again.
    void Paint(wxDC& dc, const uint8_t* bgrx, int width, int height, int pitch, int x, int y);
    // The same, straight onto the window now, outside a paint event: for a window that shows
    // frames as they come, where a repaint asked of the window system would redraw the windows
    // behind it too. On GTK 3 through a bare cairo context of the window (a device context costs
    // more to make than the paint); a window on X puts its frames through a WindowPresenter
    // instead. False when the window cannot be drawn on now.
    bool PaintNow(wxWindow& window, const uint8_t* bgrx, int width, int height, int pitch, int x, int y);

    // Runs draw with a device context that draws into the pixels themselves (GTK 3: a cairo
    // context on the wrapped buffer; other ports: a memory bitmap converted back).
    void DrawInto(uint8_t* bgrx, int width, int height, int pitch, const std::function<void(wxDC&)>& draw);

private:
    struct Wrapped {
        const uint8_t* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
        void* surface = nullptr;  // cairo_surface_t
    };
    void* SurfaceFor(const uint8_t* bgrx, int width, int height, int pitch);
    // GTK 3: paints through a cairo context; false when the buffer cannot be wrapped.
    bool PaintCairo(void* cairo, const uint8_t* bgrx, int width, int height, int pitch, int x, int y);
    void PaintConverted(wxDC& dc, const uint8_t* bgrx, int width, int height, int pitch, int x, int y);

    // One per buffer a window paints from in turn (a frame exchange has three).
    std::array<Wrapped, 4> wrapped_{};
    size_t nextSlot_ = 0;
    wxImage converted_;
};

}  // namespace plat::wx
