#pragma once
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <array>
#include <functional>

#include "plat/mfc/Resources.h"

namespace kvlie {

// An owner-drawn button with a bitmap for each look, hover highlighting and, in check-box
// mode, a check state that a click toggles before the parent hears of it. A click also takes
// the focus; Space does what a click does.
class CImageButton : public wxControl {
public:
    // The six colours: background and text of the hover-or-pressed look, of the normal look and
    // of the focused look.
    enum Colour { BK_IN, FG_IN, BK_OUT, FG_OUT, BK_FOCUS, FG_FOCUS, COLOURS };

    CImageButton(wxWindow* parent, int controlId, const wxRect& rect, std::function<void(bool)> clicked)
        : wxControl(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE), id_(controlId),
          clicked_(std::move(clicked)) {
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
        colours_ = {face, text, face, text, face, text};
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CImageButton::OnPaint, this);
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { hover_ = true, Refresh(); });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { hover_ = false, Refresh(); });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { hover_ = false, Refresh(), e.Skip(); });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(), e.Skip(); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { Click(); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { Click(); });  // a second press
        Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_SPACE) Click();
            else e.Skip();
        });
    }
    bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }

    // The bitmaps of the checked (pressed or hover) look and of the normal look.
    int LoadStateBitmaps(int checkedId, int uncheckedId) {
        checked_ = plat::mfc::LoadBitmap(checkedId);
        unchecked_ = plat::mfc::LoadBitmap(uncheckedId);
        Refresh();
        return checked_.IsOk() && unchecked_.IsOk() ? 0 : 1;
    }
    void EnableBorder(bool on, bool redraw = true) {
        border_ = on;
        if (redraw) Refresh();
    }
    // Adds offset to the three components of one colour; the offset is reduced so that none of
    // them leaves 0..255, which keeps the colour's hue. 3 for a bad index, 5 for a bad offset.
    int ShiftColor(int index, int offset, bool redraw = true) {
        if (index < 0 || index >= COLOURS) return 3;
        if (offset < -255 || offset > 255) return 5;
        wxColour& c = colours_[static_cast<size_t>(index)];
        int high = std::max({c.Red(), c.Green(), c.Blue()}), low = std::min({c.Red(), c.Green(), c.Blue()});
        offset = offset > 0 ? std::min(offset, 255 - high) : std::max(offset, -low);
        c = wxColour(static_cast<unsigned char>(c.Red() + offset), static_cast<unsigned char>(c.Green() + offset),
                     static_cast<unsigned char>(c.Blue() + offset));
        if (redraw) Refresh();
        return 0;
    }
    wxColour GetColour(int index) const { return index >= 0 && index < COLOURS ? colours_[static_cast<size_t>(index)] : wxColour(); }
    void SetCheck(bool on) { check_ = on, Refresh(); }
    bool GetCheck() const { return check_; }
    void Click() {
        if (!IsEnabled()) return;
        if (AcceptsFocus()) SetFocus();
        check_ = !check_;
        Refresh();
        if (clicked_) clicked_(check_);
    }
    int ControlId() const { return id_; }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        wxSize size = GetClientSize();
        const bool pressed = check_;  // check-box mode: the check is the pressed look
        const bool focused = HasFocus();
        const wxColour& back = hover_ || pressed ? colours_[BK_IN] : focused ? colours_[BK_FOCUS] : colours_[BK_OUT];
        dc.SetBrush(wxBrush(back));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxPoint(0, 0), size);
        const wxBitmap& bitmap = pressed && checked_.IsOk() ? checked_ : unchecked_;
        if (bitmap.IsOk()) {
            wxPoint at((size.x - bitmap.GetWidth()) / 2, (size.y - bitmap.GetHeight()) / 2);
            if (IsEnabled()) dc.DrawBitmap(bitmap, at);
            else dc.DrawBitmap(bitmap.ConvertToDisabled(), at);
        }
        if (border_ && (hover_ || pressed)) {
            // A flat 3D frame: highlight top and left, shadow bottom and right; swapped when pressed.
            wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
            wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
            if (pressed) std::swap(light, shadow);
            dc.SetPen(wxPen(light));
            dc.DrawLine(0, 0, size.x - 1, 0);
            dc.DrawLine(0, 0, 0, size.y - 1);
            dc.SetPen(wxPen(shadow));
            dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
            dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
        }
    }
    int id_;
    std::function<void(bool)> clicked_;
    wxBitmap checked_, unchecked_;
    std::array<wxColour, COLOURS> colours_;
    bool hover_ = false, check_ = false, border_ = true;
};

}  // namespace kvlie
