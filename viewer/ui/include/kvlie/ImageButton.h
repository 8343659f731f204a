#pragma once
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/settings.h>

#include <algorithm>
#include <array>
#include <functional>

#include "plat/mfc/Resources.h"

namespace kvlie {

// An owner-drawn button with a bitmap for each look and hover highlighting. In check-box mode a
// click toggles its check state before the parent hears of it; otherwise a click shows its menu
// (the chosen command goes to the menu's owner) or opens its URL. A click also takes the focus;
// Space does what a click does.
class CImageButton : public wxControl {
public:
    // The six colours: background and text of the hover-or-pressed look, of the normal look and
    // of the focused look.
    enum Colour { BK_IN, FG_IN, BK_OUT, FG_OUT, BK_FOCUS, FG_FOCUS, COLOURS };

    CImageButton(wxWindow* parent, int controlId, const wxRect& rect, std::function<void(bool)> clicked,
                 bool checkBox = true)
        : wxControl(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE), id_(controlId),
          clicked_(std::move(clicked)), checkBox_(checkBox) {
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
        colours_ = {face, text, face, text, face, text};
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CImageButton::OnPaint, this);
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { hover_ = true, Refresh(); });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { hover_ = false, Refresh(); });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { hover_ = false, Refresh(), e.Skip(); });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(), e.Skip(); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { down_ = true, Refresh(); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            down_ = false;
            Click();
        });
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
        if (checkBox_) {
            check_ = !check_;
        } else if (menu_) {
            menuShown_ = true;
            Refresh();
            int command = GetPopupMenuSelectionFromUser(*menu_, 0, GetClientSize().y);  // below the button
            menuShown_ = false;
            if (command != wxID_NONE && menuOwner_) wxQueueEvent(menuOwner_, new wxCommandEvent(wxEVT_MENU, command));
        } else if (!url_.empty()) {
            UrlOpener()(url_);
        }
        Refresh();
        if (clicked_) clicked_(check_);
    }
    bool IsCheckBox() const { return checkBox_; }
    // A popup menu the click shows, and the window its commands go to (the button keeps neither).
    void SetMenu(wxMenu* menu, wxWindow* owner) { menu_ = menu, menuOwner_ = owner; }
    // A page the click opens in the default browser; at most 260 characters are kept.
    void SetURL(const wxString& url) { url_ = url.Left(260); }
    wxString GetURL() const { return url_; }
    // How URLs are opened: the system's browser unless replaced (tests).
    using Opener = std::function<void(const wxString&)>;
    static Opener& UrlOpener() {
        static Opener opener = [](const wxString& url) { wxLaunchDefaultBrowser(url, wxBROWSER_NOBUSYCURSOR); };
        return opener;
    }
    int ControlId() const { return id_; }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        wxSize size = GetClientSize();
        // Check-box mode shows the check as the pressed look; a push button its press or menu.
        const bool pressed = checkBox_ ? check_ : down_ || menuShown_;
        const bool focused = HasFocus();
        const wxColour& back = hover_ || pressed ? colours_[BK_IN] : focused ? colours_[BK_FOCUS] : colours_[BK_OUT];
        dc.SetBrush(wxBrush(back));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxPoint(0, 0), size);
        const bool inLook = checkBox_ ? pressed : pressed || hover_;
        const wxBitmap& bitmap = inLook && checked_.IsOk() ? checked_ : unchecked_;
        if (bitmap.IsOk()) {
            wxPoint at((size.x - bitmap.GetWidth()) / 2, (size.y - bitmap.GetHeight()) / 2);
            if (pressed && !checkBox_) at += wxPoint(1, 1);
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
    bool checkBox_;
    bool hover_ = false, check_ = false, border_ = true, down_ = false, menuShown_ = false;
    wxMenu* menu_ = nullptr;
    wxWindow* menuOwner_ = nullptr;
    wxString url_;
};

}  // namespace kvlie
