/*
 * Puts 32-bit blue, green, red, x pixels on wx windows and lets wx draw into them. Painting tries
 * cairo first, with an image surface laid around the caller's memory, and turns to a per-pixel
 * conversion when that is not possible. The surfaces own none of the pixels, so a buffer has to be
 * alive whenever it is painted or drawn into. The surface slots and the conversion image are
 * shared by the calls without a lock, so calls on one painter must not overlap.
 */
#include "plat/wx/BgrxPainter.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <memory>


#ifdef __WXGTK3__
#include <cairo.h>
#endif

namespace plat::wx {

BgrxPainter::BgrxPainter() = default;

BgrxPainter::~BgrxPainter() {
#ifdef __WXGTK3__
    for (Wrapped& w : wrapped_)
        if (w.surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(w.surface));
#endif
}

// Address, size and pitch together are the key, so the same memory with another height gets a
// surface of its own. The slot keeps the reference: callers must not destroy the result, and null
// sends them to the converting path.
void* BgrxPainter::SurfaceFor(const uint8_t* bgrx, int width, int height, int pitch) {
#ifdef __WXGTK3__
    for (Wrapped& w : wrapped_)
        if (w.surface && w.pixels == bgrx && w.width == width && w.height == height && w.pitch == pitch)
            return w.surface;
    // Cairo wants a stride that holds a whole row and is a multiple of four: a width of 641 needs
    // a pitch of at least 2564. Refusing here leaves the slots untouched.
    if (pitch < width * 4 || pitch % 4 != 0) return nullptr;
    // A buffer not seen before (the first paints, or a buffer that moved or changed size)
    // takes the oldest slot.
    Wrapped& slot = wrapped_[nextSlot_];
    nextSlot_ = (nextSlot_ + 1) % wrapped_.size();
    if (slot.surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(slot.surface));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(bgrx), CAIRO_FORMAT_RGB24,
                                                                   width, height, pitch);
    // Cairo reports failure with an error surface, not a null pointer. The slot is emptied because
    // its old surface is already destroyed and must be neither matched nor released again.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        slot = Wrapped{};
        return nullptr;
    }
    slot = Wrapped{bgrx, width, height, pitch, surface};
    return surface;
#else
    (void)bgrx;
    (void)width;
    (void)height;
    (void)pitch;
    return nullptr;
#endif
}

bool BgrxPainter::PaintCairo(void* cairo, const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
#ifdef __WXGTK3__
    cairo_t* cr = static_cast<cairo_t*>(cairo);
    void* surface = cr ? SurfaceFor(bgrx, width, height, pitch) : nullptr;
    if (!surface) return false;
    cairo_surface_t* image = static_cast<cairo_surface_t*>(surface);
    // The pixels were written behind cairo's back; drop anything it cached of them.
    cairo_surface_mark_dirty(image);
    // The context's matrix already maps the DC's logical coordinates to the window's.
    cairo_save(cr);
    // SOURCE replaces what is there instead of blending, and the rectangle limits it to the frame.
    // Save and restore keep the operator and source from leaking into the caller's later drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, x, y);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
#else
    (void)cairo, (void)bgrx, (void)width, (void)height, (void)pitch, (void)x, (void)y;
    return false;
#endif
}

void BgrxPainter::Paint(wxDC& dc, const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
    if (!bgrx || width <= 0 || height <= 0) return;
#ifdef __WXGTK3__
    if (PaintCairo(dc.GetHandle(), bgrx, width, height, pitch, x, y)) return;
#endif
    PaintConverted(dc, bgrx, width, height, pitch, x, y);
}

bool BgrxPainter::PaintNow(wxWindow& window, const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
    if (!bgrx || width <= 0 || height <= 0 || !window.IsShownOnScreen()) return false;
#ifdef __WXGTK3__
    if (wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer()) {
        std::unique_ptr<wxGraphicsContext> context(renderer->CreateContext(&window));
        if (context && PaintCairo(context->GetNativeContext(), bgrx, width, height, pitch, x, y)) return true;
    }
#endif
    wxClientDC dc(&window);
    if (!dc.IsOk()) return false;
    Paint(dc, bgrx, width, height, pitch, x, y);
    return true;
}

void BgrxPainter::DrawInto(uint8_t* bgrx, int width, int height, int pitch, const std::function<void(wxDC&)>& draw) {
    if (!bgrx || width <= 0 || height <= 0) return;
#ifdef __WXGTK3__
    if (void* surface = SurfaceFor(bgrx, width, height, pitch)) {
        cairo_surface_t* image = static_cast<cairo_surface_t*>(surface);
        cairo_surface_mark_dirty(image);
        cairo_t* cr = cairo_create(image);
        wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
        wxGraphicsContext* context = renderer ? renderer->CreateContextFromNativeContext(cr) : nullptr;
        if (context) {
            // As a memory DC on this port: odd-width lines centred on pixels.
            context->EnableOffset(true);
            // The device context takes ownership of the graphics context and deletes it at the end
            // of this block, before the cairo context below is released.
            wxGCDC dc(context);
            dc.SetFont(*wxNORMAL_FONT);  // a memory DC's default; a bare graphics DC has none
            draw(dc);
        }
        cairo_destroy(cr);
        // Completes any pending drawing, so that the caller finds it in its own memory on return.
        cairo_surface_flush(image);
        if (context) return;
    }
#endif
    wxBitmap bitmap(width, height, 24);
    {
        // The inner block ends the memory DC, which lets go of the bitmap before it is read back.
        wxMemoryDC dc(bitmap);
        draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const unsigned char* rgb = image.GetData();
    for (int row = 0; row < height; ++row) {
        uint8_t* out = bgrx + static_cast<ptrdiff_t>(row) * pitch;
        const unsigned char* in = rgb + static_cast<size_t>(row) * width * 3;
        for (int col = 0; col < width; ++col) {
            // Swaps red and blue between packed three-byte and four-byte pixels: for column 2,
            // bytes 8, 7 and 6 go to bytes 8, 9 and 10. Padding past the row's width is left
            // alone.
            out[col * 4 + 0] = in[col * 3 + 2];
            out[col * 4 + 1] = in[col * 3 + 1];
            out[col * 4 + 2] = in[col * 3 + 0];
            out[col * 4 + 3] = 0;
        }
    }
}

void BgrxPainter::PaintConverted(wxDC& dc, const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
    // The image is not cleared on creation, since the loop below writes every byte of it.
    if (!converted_.IsOk() || converted_.GetWidth() != width || converted_.GetHeight() != height)
        converted_.Create(width, height, false);
    unsigned char* rgb = converted_.GetData();
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = bgrx + static_cast<ptrdiff_t>(row) * pitch;
        unsigned char* out = rgb + static_cast<size_t>(row) * width * 3;
        for (int col = 0; col < width; ++col) {
            out[col * 3 + 0] = in[col * 4 + 2];
            out[col * 3 + 1] = in[col * 4 + 1];
            out[col * 3 + 2] = in[col * 4 + 0];
        }
    }
    dc.DrawBitmap(wxBitmap(converted_), x, y);
}

}  // namespace plat::wx
