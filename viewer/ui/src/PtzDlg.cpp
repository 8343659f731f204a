#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

#include "kvlie/Viewer.h"
#include "plat/mfc/Resources.h"

namespace kvlie {

inline constexpr int HBN_PRESS = 0x371;
inline constexpr int HBN_RELEASE = 0x372;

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

namespace {
struct HoldSpec {
    int control, up, down;
};
constexpr HoldSpec kHold[] = {{202, 288, 289}, {201, 300, 301}, {203, 306, 307}, {204, 296, 297}, {263, 298, 299},
                              {268, 298, 299}, {266, 298, 299}, {265, 294, 295}, {269, 294, 295}, {267, 294, 295}};
struct ToggleSpec {
    int control, checked, unchecked;
};
constexpr ToggleSpec kToggleSpecs[] = {{274, 291, 290}, {270, 303, 302}, {271, 293, 292}, {272, 305, 304}};
}  // namespace

CPtzDlg::CPtzDlg()
    : CDialog(286), logic_([this] { return CanControl(); },
                           [](int cell, int command) { Client().PtzControl(cell, command, 0, 0); }) {}

CPtzDlg::~CPtzDlg() = default;

bool CPtzDlg::CanControl() const {
    const CellInfo* cell = g_pVideoWnd ? g_pVideoWnd->GetCell(logic_.CurrentCell()) : nullptr;
    return cell && cell->state != CELL_EMPTY && cell->mode == MODE_LIVE;
}

CImageButton* CPtzDlg::Toggle(int control) const {
    for (auto* t : toggles_)
        if (t->ControlId() == control) return t;
    return nullptr;
}

bool CPtzDlg::OnInitDialog() {
    Window()->SetBackgroundColour(wxColour(205, 212, 212));
    hold_.resize(std::size(kHold));
    for (size_t i = 0; i < std::size(kHold); ++i) {
        const HoldSpec& spec = kHold[i];
        BindBitmapButton(hold_[i], Window(), spec.control, spec.up, spec.down);
        if (wxButton* button = hold_[i].Button()) {
            // A hold button reports its press and its release to the panel, synchronously.
            button->Bind(wxEVT_LEFT_DOWN, [this, spec](wxMouseEvent& e) {
                e.Skip();
                logic_.Press(spec.control);
            });
            button->Bind(wxEVT_LEFT_UP, [this, spec](wxMouseEvent& e) {
                e.Skip();
                logic_.Release(spec.control);
            });
        }
    }
    for (const auto& spec : kToggleSpecs) {
        wxRect rect = TakePlaceholder(*this, spec.control, wxRect(0, 0, 40, 40));
        int control = spec.control;
        CImageButton* button = nullptr;
        button = new CImageButton(Window(), control, rect, [this, control](bool checked) {
            bool shown = logic_.Toggle(control, checked);
            if (CImageButton* b = Toggle(control); b && shown != checked) b->SetCheck(shown);
        });
        button->LoadStateBitmaps(spec.checked, spec.unchecked);
        button->EnableBorder(false);
        if (control == 274 || control == 270) button->ShiftColor(30);
        toggles_.push_back(button);
    }
    logic_.SelectCell(0, -1, CELL_EMPTY);
    return true;
}

void CPtzDlg::UpdateForCell() {
    if (!g_pVideoWnd) return;
    int cell = g_pVideoWnd->GetSelectedCell();
    const CellInfo* info = g_pVideoWnd->GetCell(cell);
    auto checks = logic_.SelectCell(cell, info->mode, info->state);
    if (!checks.apply) return;
    const int controls[] = {274, 270, 271};
    for (size_t i = 0; i < 3; ++i)
        if (CImageButton* b = Toggle(controls[i])) b->SetCheck(checks.values[i]);
}

}  // namespace kvlie
