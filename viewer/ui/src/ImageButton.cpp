#include "kvlie/ImageButton.h"

#include <wx/tooltip.h>

namespace kvlie {
namespace {

wxColour System(wxSystemColour which) { return wxSystemSettings::GetColour(which); }

// A bitmap of the resource library with a mask of its transparent colour: 1 when it cannot be
// read, 2 when the mask cannot be made.
int LoadMasked(int id, const wxColour& transparent, wxBitmap& out) {
    wxBitmap bitmap = plat::mfc::LoadBitmap(id);
    if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return 1;
    if (transparent.IsOk()) {
        auto* mask = new wxMask;
        if (!mask->Create(bitmap, transparent)) {
            delete mask;
            return 2;
        }
        bitmap.SetMask(mask);
    }
    out = bitmap;
    return 0;
}

}  // namespace

int CImageButton::LoadStateBitmaps(int checkedId, const wxColour& checkedTransparent, int uncheckedId,
                                   const wxColour& uncheckedTransparent) {
    int result = LoadMasked(checkedId, checkedTransparent, checked_);
    if (result == 0) result = LoadMasked(uncheckedId, uncheckedTransparent, unchecked_);
    Refresh();
    return result;
}

void CImageButton::CreateToolTip() {
    // The button carries a tool tip that is never given a text, so it shows nothing; it is there
    // for a caller that sets one. (GTK wraps tips by itself: no maximum width to set.)
    SetToolTip(new wxToolTip(wxString()));
}

void CImageButton::PaintBackground(wxDC& dc, const wxRect& area, bool pressed, bool focused) {
    const wxColour& back = hover_ || pressed ? colours_[BK_IN] : focused ? colours_[BK_FOCUS] : colours_[BK_OUT];
    dc.SetBrush(wxBrush(back));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(area);
}

void CImageButton::PaintBorder(wxDC& dc, const wxRect& area, bool pressed) {
    // A flat 3D frame: highlight top and left, shadow bottom and right; swapped when pressed.
    wxColour light = System(wxSYS_COLOUR_BTNHIGHLIGHT), shadow = System(wxSYS_COLOUR_BTNSHADOW);
    if (pressed) std::swap(light, shadow);
    const int l = area.GetLeft(), t = area.GetTop(), r = area.GetRight(), b = area.GetBottom();
    dc.SetPen(wxPen(light));
    dc.DrawLine(l, t, r, t);
    dc.DrawLine(l, t, l, b);
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(l, b, r + 1, b);
    dc.DrawLine(r, t, r, b + 1);
}

void CImageButton::DrawFace(wxDC& dc, bool focused) {
    wxRect area(wxPoint(0, 0), GetClientSize());
    // Check-box mode shows the check as the pressed look; a push button its press or menu.
    const bool pressed = checkBox_ ? check_ : down_ || menuShown_;
    const bool enabled = IsEnabled();
    if (!flat_ && (default_ || focused)) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(area);
        area.Deflate(1);
    }
    PaintBackground(dc, area, pressed, focused);

    const int l = area.GetLeft(), t = area.GetTop(), r = area.GetRight(), b = area.GetBottom();
    if (!flat_) {
        if (pressed) {
            dc.SetPen(wxPen(System(wxSYS_COLOUR_BTNSHADOW)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(area);
        } else {
            // The classic raised edge: highlight and 3D light on the outer and inner top-left,
            // dark shadow and shadow on the outer and inner bottom-right.
            auto line = [&dc](const wxColour& c, int x1, int y1, int x2, int y2) {
                dc.SetPen(wxPen(c));
                dc.DrawLine(x1, y1, x2, y2);
            };
            line(System(wxSYS_COLOUR_BTNHIGHLIGHT), l, t, r, t);
            line(System(wxSYS_COLOUR_BTNHIGHLIGHT), l, t, l, b);
            line(System(wxSYS_COLOUR_3DLIGHT), l + 1, t + 1, r - 1, t + 1);
            line(System(wxSYS_COLOUR_3DLIGHT), l + 1, t + 1, l + 1, b - 1);
            line(System(wxSYS_COLOUR_3DDKSHADOW), l, b, r + 1, b);
            line(System(wxSYS_COLOUR_3DDKSHADOW), r, t, r, b + 1);
            line(System(wxSYS_COLOUR_BTNSHADOW), l + 1, b - 1, r, b - 1);
            line(System(wxSYS_COLOUR_BTNSHADOW), r - 1, t + 1, r - 1, b);
        }
    } else if (border_ && (hover_ || pressed)) {
        PaintBorder(dc, area, pressed);
    }

    const bool offset = pressed && !checkBox_;
    const bool inLook = checkBox_ ? pressed : pressed || hover_;
    const wxBitmap& bitmap = inLook && checked_.IsOk() ? checked_ : unchecked_;
    if (bitmap.IsOk()) {
        wxPoint at(area.x + (area.width - bitmap.GetWidth()) / 2, area.y + (area.height - bitmap.GetHeight()) / 2);
        if (offset) at += wxPoint(1, 1);
        if (enabled) dc.DrawBitmap(bitmap, at, true);
        else dc.DrawBitmap(bitmap.ConvertToDisabled(), at, true);
    }

    const wxString caption = GetLabel();
    if (!caption.empty()) {
        dc.SetFont(GetFont());
        const wxSize extent = dc.GetTextExtent(caption);
        wxPoint at(area.x + (area.width - extent.x) / 2, area.y + (area.height - extent.y) / 2);
        if (offset) at += wxPoint(1, 1);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        if (!enabled) {
            // Embossed: the text in the highlight colour one pixel down and right, the shadow
            // colour over it.
            dc.SetTextForeground(System(wxSYS_COLOUR_BTNHIGHLIGHT));
            dc.DrawText(caption, at + wxPoint(1, 1));
            dc.SetTextForeground(System(wxSYS_COLOUR_BTNSHADOW));
            dc.DrawText(caption, at);
        } else {
            dc.SetTextForeground(hover_ || pressed ? colours_[FG_IN] : focused ? colours_[FG_FOCUS] : colours_[FG_OUT]);
            dc.DrawText(caption, at);
        }
    }

    if (focused && (!flat_ || drawFocus_)) {
        // A dotted rectangle, every other pixel, as the platform's focus rectangle.
        wxRect focus(wxPoint(0, 0), GetClientSize());
        focus.Deflate(3);
        dc.SetPen(wxPen(colours_[FG_OUT]));
        for (int x = focus.GetLeft(); x <= focus.GetRight(); x += 2) {
            dc.DrawPoint(x, focus.GetTop());
            dc.DrawPoint(x, focus.GetBottom());
        }
        for (int y = focus.GetTop(); y <= focus.GetBottom(); y += 2) {
            dc.DrawPoint(focus.GetLeft(), y);
            dc.DrawPoint(focus.GetRight(), y);
        }
    }
}

}  // namespace kvlie
