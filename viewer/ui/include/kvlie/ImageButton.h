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
        CreateToolTip();
    }
    bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }

    // The bitmaps of the checked (pressed or hover) look and of the normal look, each with a mask
    // that leaves out the pixels of its transparent colour (none: every pixel drawn). 1 when a
    // bitmap cannot be read, 2 when a mask cannot be made, else 0.
    int LoadStateBitmaps(int checkedId, int uncheckedId) { return LoadStateBitmaps(checkedId, wxNullColour, uncheckedId, wxNullColour); }
    int LoadStateBitmaps(int checkedId, const wxColour& checkedTransparent, int uncheckedId,
                         const wxColour& uncheckedTransparent);
    // Flat look (the default): a border only under the pointer or while pressed. Otherwise the
    // classic raised face, with a black frame while it is the default button or focused.
    void SetFlat(bool on, bool redraw = true) {
        flat_ = on;
        if (redraw) Refresh();
    }
    bool IsFlat() const { return flat_; }
    void SetDefault(bool on) {
        default_ = on;
        Refresh();
    }
    // A focus rectangle 3 pixels inside the edge also in the flat look.
    void DrawFocusRect(bool on, bool redraw = true) {
        drawFocus_ = on;
        if (redraw) Refresh();
    }
    // Draws the button as it stands onto dc (its paint handler, and tests).
    void DrawFace(wxDC& dc, bool focused);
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

protected:
    // The two drawing steps a derived button may replace.
    virtual void PaintBackground(wxDC& dc, const wxRect& area, bool pressed, bool focused);
    virtual void PaintBorder(wxDC& dc, const wxRect& area, bool pressed);

private:
    void CreateToolTip();
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        DrawFace(dc, HasFocus());
    }
    int id_;
    std::function<void(bool)> clicked_;
    wxBitmap checked_, unchecked_;
    std::array<wxColour, COLOURS> colours_;
    bool checkBox_;
    bool hover_ = false, check_ = false, border_ = true, down_ = false, menuShown_ = false;
    bool flat_ = true, default_ = false, drawFocus_ = false;
    wxMenu* menu_ = nullptr;
    wxWindow* menuOwner_ = nullptr;
    wxString url_;
};

}  // namespace kvlie
