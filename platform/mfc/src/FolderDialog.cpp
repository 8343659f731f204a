#include "plat/mfc/FolderDialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirctrl.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>

namespace plat::mfc {
namespace {

// Room for a useful folder tree; never more than the screen's working area leaves.
constexpr int kWidth = 520, kHeight = 440, kScreenMargin = 16;

// A folder tree over OK and Cancel, which take the library's own labels, in the user's language.
class FolderDialog : public wxDialog {
public:
    FolderDialog(wxWindow* parent, const wxString& title, const wxString& start)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        tree_ = new wxGenericDirCtrl(this, wxID_ANY, start, wxDefaultPosition, wxDefaultSize,
                                     wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL);
        sizer->Add(tree_, 1, wxEXPAND | wxALL, 8);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizer(sizer);
    }
    wxString Path() const { return tree_->GetPath(); }

private:
    wxGenericDirCtrl* tree_ = nullptr;
};

}  // namespace

std::unique_ptr<wxDialog> MakeFolderDialog(wxWindow* parent, const wxString& title, const wxString& start) {
    auto dialog = std::make_unique<FolderDialog>(parent, title, start);
    const int index = wxDisplay::GetFromWindow(parent ? parent : dialog.get());
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const wxSize size(std::min(kWidth, area.width - 2 * kScreenMargin), std::min(kHeight, area.height - 2 * kScreenMargin));
    dialog->SetSize(size);
    dialog->Layout();
    if (parent && parent->IsShownOnScreen())
        dialog->CentreOnParent();
    else
        dialog->CentreOnScreen();
    // Centred on a large owner near the screen's edge it could still stand off the screen.
    wxRect placed = dialog->GetScreenRect();
    placed.x = std::clamp(placed.x, area.x, area.GetRight() + 1 - placed.width);
    placed.y = std::clamp(placed.y, area.y, area.GetBottom() + 1 - placed.height);
    dialog->Move(placed.GetPosition());
    return dialog;
}

bool ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start, wxString* chosen) {
    std::unique_ptr<wxDialog> dialog = MakeFolderDialog(parent, title, start);
    if (dialog->ShowModal() != wxID_OK) return false;
    if (chosen) *chosen = static_cast<FolderDialog*>(dialog.get())->Path();
    return true;
}

}  // namespace plat::mfc
