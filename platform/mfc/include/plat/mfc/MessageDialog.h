#pragma once

#include <wx/string.h>

class wxWindow;

namespace plat::mfc {

// Shows a message box and returns the button pressed: wxOK, wxYES, wxNO or wxCANCEL. style takes
// the buttons, the default button, the icon and wxCENTRE as wxMessageBox does. The box is a dialog
// of the library's own, not the desktop's: its modal loop is the library's, so a stop request
// can close it like any other dialog (a forced close answers Cancel, or No when there is no
// Cancel), it stands centred on its owner (with none, on the screen) and it shows its icon.
// A null parent takes the shown main window as owner, as a box without owner does on the desktop.
int ShowMessageDialog(const wxString& text, const wxString& caption, long style, wxWindow* parent = nullptr);

}  // namespace plat::mfc
