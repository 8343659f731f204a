#pragma once

#include <wx/dialog.h>
#include <wx/toplevel.h>

// A dialog that stands centred on the window its parent stands in (its owner), each time it
// shows. Dialogs made once and shown again and again are made with their parent, often before
// that window has its final place and size (the main window takes the screen's size after its
// controls are made), so centring them only when they are made would leave them off centre. A
// dialog whose parent is a page is centred on the page's dialog, not on the page.
class CentredDialog : public wxDialog {
public:
    int ShowModal() override
    {
        CentreOnOwner();
        return wxDialog::ShowModal();
    }

private:
    void CentreOnOwner()
    {
        wxWindow* owner = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
        if (!owner || !owner->IsShown()) {
            Centre(wxBOTH);
            return;
        }
        SetPosition(GetRect().CentreIn(owner->GetScreenRect()).GetPosition());
    }
};
