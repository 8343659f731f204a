#pragma once

#include <wx/dialog.h>

// A dialog that stands centred on its parent each time it shows. Dialogs made once and shown
// again and again are made with their parent, often before the parent has its final place and
// size (the main window takes the screen's size after its controls are made), so centring them
// only when they are made would leave them off centre.
class CentredDialog : public wxDialog {
public:
    int ShowModal() override
    {
        Centre(wxBOTH);
        return wxDialog::ShowModal();
    }
};
