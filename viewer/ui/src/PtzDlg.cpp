/*
 * Turns presses on the panel's buttons into camera commands for the video window's current cell.
 * Hold keys report their press and release to the logic object, and toggle keys ask it for a new
 * state and show its answer. The logic sends through the client library and can ask CanControl
 * whether the cell takes commands. OnInitDialog has to run first, since it builds the buttons;
 * UpdateForCell then brings the logic and the toggles in line with the selected cell.
 */
#include <wx/xrc/xmlres.h>

#include "kvlie/ImageButton.h"
#include "kvlie/Viewer.h"
#include "plat/mfc/Resources.h"

namespace kvlie {

using namespace kvlres;

inline constexpr int HBN_PRESS = 0x371;
inline constexpr int HBN_RELEASE = 0x372;

namespace {
struct HoldKey {
    int control, up, down;
};
// Zoom, lens and focus share one pair of pictures per direction, so these keys are told apart by
// their control id alone.
constexpr HoldKey kHold[] = {{IDC_PTZ_UP, IDB_KEY_UP, IDB_KEY_UP_PRESSED},
                              {IDC_PTZ_LEFT, IDB_KEY_LEFT, IDB_KEY_LEFT_PRESSED},
                              {IDC_PTZ_RIGHT, IDB_KEY_RIGHT, IDB_KEY_RIGHT_PRESSED},
                              {IDC_PTZ_DOWN, IDB_KEY_DOWN, IDB_KEY_DOWN_PRESSED},
                              {IDC_PTZ_ZOOM_IN, IDB_KEY_IN, IDB_KEY_IN_PRESSED},
                              {IDC_PTZ_LENS_IN, IDB_KEY_IN, IDB_KEY_IN_PRESSED},
                              {IDC_PTZ_FOCUS_IN, IDB_KEY_IN, IDB_KEY_IN_PRESSED},
                              {IDC_PTZ_ZOOM_OUT, IDB_KEY_OUT, IDB_KEY_OUT_PRESSED},
                              {IDC_PTZ_LENS_OUT, IDB_KEY_OUT, IDB_KEY_OUT_PRESSED},
                              {IDC_PTZ_FOCUS_OUT, IDB_KEY_OUT, IDB_KEY_OUT_PRESSED}};
struct ToggleKey {
    int control, checked, unchecked;
};
constexpr ToggleKey kToggleKeys[] = {{IDC_PTZ_AUTO, IDB_AUTO_CHECKED, IDB_AUTO},
                                     {IDC_PTZ_LAMP, IDB_LAMP_CHECKED, IDB_LAMP},
                                     {IDC_PTZ_WIPER, IDB_WIPER_CHECKED, IDB_WIPER},
                                     {IDC_PTZ_SPARE, IDB_SPARE_CHECKED, IDB_SPARE}};
}  // namespace

// The sending callback asks Client() at each command, so a library set later with SetClient is
// used from then on.
CPtzDlg::CPtzDlg(const ViewerParts& parts)
    : CDialog(IDD_PTZ),
      parts_(parts),
      logic_([this] { return CanControl(); }, [](int cell, int command) { Client().PtzControl(cell, command, 0, 0); }) {}

CPtzDlg::~CPtzDlg() = default;

// A cell showing a recording or nothing at all cannot be steered, nor can anything while there is
// no video window.
bool CPtzDlg::CanControl() const {
    const CellInfo* cell = parts_.video ? parts_.video->GetCell(logic_.CurrentCell()) : nullptr;
    return cell && cell->state != CELL_EMPTY && cell->mode == MODE_LIVE;
}

// Gives null for an id that is not a toggle, and for every id until OnInitDialog has made the
// buttons, so callers test the result.
CImageButton* CPtzDlg::Toggle(int control) const {
    for (auto* t : toggles_)
        if (t->ControlId() == control) return t;
    return nullptr;
}

bool CPtzDlg::OnInitDialog() {
    Window()->SetBackgroundColour(wxColour(205, 212, 212));
    // Sized in full before the loop, so that no element moves once it is attached to its control.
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
        // The logic decides what is shown: if a click checks the button and Toggle returns false,
        // SetCheck(false) takes the check back. The button is looked up by its id because the
        // pointer is still null when this callback is made.
        button = new CImageButton(Window(), control, rect, [this, control](bool checked) {
            bool shown = logic_.Toggle(control, checked);
            if (CImageButton* b = Toggle(control); b && shown != checked) b->SetCheck(shown);
        });
        button->LoadStateBitmaps(key.checked, key.unchecked);
        button->EnableBorder(false);
        if (control == IDC_PTZ_AUTO || control == IDC_PTZ_LAMP) button->ShiftColor(CImageButton::BK_IN, 30);
        toggles_.push_back(button);
    }
    // Starts on cell 0 as an empty cell, with -1 in place of a mode, until UpdateForCell passes on
    // a real selection.
    logic_.SelectCell(0, -1, CELL_EMPTY);
    return true;
}

void CPtzDlg::UpdateForCell() {
    if (!parts_.video) return;
    int cell = parts_.video->GetSelectedCell();
    const CellInfo* info = parts_.video->GetCell(cell);
    auto checks = logic_.SelectCell(cell, info->mode, info->state);
    if (!checks.apply) return;
    // The order must match checks.values: 0 is auto, 1 lamp, 2 wiper. The spare key is not touched
    // by a change of cell.
    const int controls[] = {IDC_PTZ_AUTO, IDC_PTZ_LAMP, IDC_PTZ_WIPER};
    for (size_t i = 0; i < 3; ++i)
        if (CImageButton* b = Toggle(controls[i])) b->SetCheck(checks.values[i]);
}

}  // namespace kvlie
