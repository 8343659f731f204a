/*
 * Draws short texts as ready-made images where the GTK 3 port offers cairo, and through the device
 * context elsewhere. Draw asks StampFor for the image of a text in its colours, which is rendered
 * at first use and kept in stamps_, and paints it as one filled rectangle. When there is no image,
 * the text goes through DrawDirect instead. The images belong to one font, font_, and are dropped
 * together.
 */
#include "plat/wx/TextStamps.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/graphics.h>

#ifdef __WXGTK3__
#include <cairo.h>
#endif

namespace plat::wx {

namespace {

wxColour FromRgb(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The device context's way, for ports without cairo stamps.
void DrawDirect(wxDC& dc, const wxString& text, uint32_t colour, std::optional<uint32_t> background, int x, int y) {
    dc.SetTextForeground(FromRgb(colour));
    if (background) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        dc.SetTextBackground(FromRgb(*background));
    } else {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    }
    dc.DrawText(text, x, y);
}

}  // namespace

TextStamps::~TextStamps() { Clear(); }

void TextStamps::Clear() {
#ifdef __WXGTK3__
    for (auto& [key, stamp] : stamps_)
        if (stamp.surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(stamp.surface));
#endif
    stamps_.clear();
}

// The returned pointer refers into stamps_ and holds until the next Clear, which a later call here
// may trigger, so use it at once. Null means that the caller has to draw the text itself.
const TextStamps::Stamp* TextStamps::StampFor(wxDC& dc, const std::string& text, uint32_t colour,
                                              std::optional<uint32_t> background) {
#ifdef __WXGTK3__
    const wxFont& font = dc.GetFont();
    if (!font.IsOk()) return nullptr;
    // The key has no font in it, so another font empties the cache. A full cache is emptied as a
    // whole too, which keeps it at kMaxStamps entries at most.
    if (!(font == font_) || stamps_.size() >= kMaxStamps) {
        Clear();
        font_ = font;
    }
    // -1 lies outside the range of a 32-bit colour, so no background stays distinct from black,
    // which is 0.
    Key key{text, colour, background ? int64_t(*background) : int64_t(-1)};
    auto found = stamps_.find(key);
    if (found != stamps_.end()) return found->second.surface ? &found->second : nullptr;
    // The entry is made before anything can fail. After an early return below it stays without a
    // surface, and later calls for the same key return null at once instead of trying again.
    Stamp& stamp = stamps_[key];
    const wxString wide = wxString::FromUTF8(text);
    const wxSize extent = dc.GetTextExtent(wide);
    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
    if (extent.x <= 0 || extent.y <= 0 || !renderer) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extent.x, extent.y);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    if (wxGraphicsContext* context = renderer->CreateContextFromNativeContext(cr)) {
        context->SetFont(font, FromRgb(colour));
        if (background)
            context->DrawText(wide, 0, 0, context->CreateBrush(wxBrush(FromRgb(*background))));
        else
            context->DrawText(wide, 0, 0);
        delete context;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    stamp = Stamp{surface, extent.x, extent.y};
    return &stamp;
#else
    (void)dc, (void)text, (void)colour, (void)background;
    return nullptr;
#endif
}

void TextStamps::Draw(wxDC& dc, const std::string& text, uint32_t colour, std::optional<uint32_t> background, int x,
                      int y) {
    if (text.empty()) return;
#ifdef __WXGTK3__
    cairo_t* cr = static_cast<cairo_t*>(dc.GetHandle());
    if (const Stamp* stamp = cr ? StampFor(dc, text, colour, background) : nullptr) {
        // The context's matrix already maps the DC's logical coordinates to the window's.
        cairo_save(cr);
        cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(stamp->surface), x, y);
        cairo_rectangle(cr, x, y, stamp->width, stamp->height);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
#endif
    DrawDirect(dc, wxString::FromUTF8(text), colour, background, x, y);
}

}  // namespace plat::wx
