#include <wx/xrc/xmlres.h>

#include "kvlie/ImageButton.h"
#include "kvlie/Viewer.h"
#include "plat/mfc/Resources.h"

namespace kvlie {

inline constexpr int HBN_PRESS = 0x371;
inline constexpr int HBN_RELEASE = 0x372;

namespace {
struct HoldKey {
    int control, up, down;
};
constexpr HoldKey kHold[] = {{202, 288, 289}, {201, 300, 301}, {203, 306, 307}, {204, 296, 297}, {263, 298, 299},
                              {268, 298, 299}, {266, 298, 299}, {265, 294, 295}, {269, 294, 295}, {267, 294, 295}};
struct ToggleKey {
    int control, checked, unchecked;
};
constexpr ToggleKey kToggleKeys[] = {{274, 291, 290}, {270, 303, 302}, {271, 293, 292}, {272, 305, 304}};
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
        const HoldKey& key = kHold[i];
        hold_[i].Attach(Window(), key.control);
        hold_[i].LoadBitmaps(key.up, key.down);
        hold_[i].SizeToContent();
        if (wxButton* button = hold_[i].Button()) {
            // A hold button reports its press and its release to the panel, synchronously.
            button->Bind(wxEVT_LEFT_DOWN, [this, key](wxMouseEvent& e) {
                e.Skip();
                logic_.Press(key.control);
            });
            button->Bind(wxEVT_LEFT_UP, [this, key](wxMouseEvent& e) {
                e.Skip();
                logic_.Release(key.control);
            });
        }
    }
    for (const auto& key : kToggleKeys) {
        wxRect rect = TakePlaceholder(*this, key.control, wxRect(0, 0, 40, 40));
        int control = key.control;
        CImageButton* button = nullptr;
        button = new CImageButton(Window(), control, rect, [this, control](bool checked) {
            bool shown = logic_.Toggle(control, checked);
            if (CImageButton* b = Toggle(control); b && shown != checked) b->SetCheck(shown);
        });
        button->LoadStateBitmaps(key.checked, key.unchecked);
        button->EnableBorder(false);
        if (control == 274 || control == 270) button->ShiftColor(CImageButton::BK_IN, 30);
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
