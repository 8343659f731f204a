#pragma once
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <functional>

#include "plat/mfc/Resources.h"

namespace kvlie {

// An owner-drawn button with a bitmap for each look, hover highlighting and, in check-box
// mode, a check state that a click toggles before the parent hears of it.
class CImageButton : public wxControl {
public:
    CImageButton(wxWindow* parent, int controlId, const wxRect& rect, std::function<void(bool)> clicked)
        : wxControl(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE), id_(controlId),
          clicked_(std::move(clicked)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CImageButton::OnPaint, this);
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { hover_ = true, Refresh(); });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { hover_ = false, Refresh(); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { Click(); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { Click(); });
    }
    int LoadStateBitmaps(int checkedId, int uncheckedId) {
        checked_ = plat::mfc::LoadBitmap(checkedId);
        unchecked_ = plat::mfc::LoadBitmap(uncheckedId);
        Refresh();
        return checked_.IsOk() && unchecked_.IsOk() ? 0 : 1;
    }
    void EnableBorder(bool on) { border_ = on, Refresh(); }
    // Lightens (or darkens) the hover background by offset, each component kept in 0..255.
    int ShiftColor(int offset) {
        if (offset < -255 || offset > 255) return 5;
        auto shift = [offset](unsigned char c) { return static_cast<unsigned char>(std::clamp(c + offset, 0, 255)); };
        hoverColour_ = wxColour(shift(hoverColour_.Red()), shift(hoverColour_.Green()), shift(hoverColour_.Blue()));
        return 0;
    }
    void SetCheck(bool on) { check_ = on, Refresh(); }
    bool GetCheck() const { return check_; }
    void Click() {
        check_ = !check_;
        Refresh();
        if (clicked_) clicked_(check_);
    }
    int ControlId() const { return id_; }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        wxSize size = GetClientSize();
        dc.SetBrush(wxBrush(hover_ || check_ ? hoverColour_ : GetParent()->GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxPoint(0, 0), size);
        const wxBitmap& bitmap = check_ ? checked_ : unchecked_;
        if (bitmap.IsOk()) dc.DrawBitmap(bitmap, (size.x - bitmap.GetWidth()) / 2, (size.y - bitmap.GetHeight()) / 2);
        if (border_ && (hover_ || check_)) {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(check_ ? *wxBLACK : *wxWHITE));
            dc.DrawRectangle(wxPoint(0, 0), size);
        }
    }
    int id_;
    std::function<void(bool)> clicked_;
    wxBitmap checked_, unchecked_;
    wxColour hoverColour_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    bool hover_ = false, check_ = false, border_ = true;
};

}  // namespace kvlie
