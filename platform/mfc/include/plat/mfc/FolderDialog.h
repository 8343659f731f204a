#pragma once

#include <wx/string.h>

#include <memory>

class wxDialog;
class wxWindow;

namespace plat::mfc {

// The folder browser: a dialog of the library's own, not the desktop's file chooser, which opens
// larger than a 1024 x 768 screen, off its top left corner where no window manager places it,
// and complains on standard error each time. This one is sized to the screen it shows on,
// centred on its owner (with none, on the screen), and, being modal in the library's own loop,
// is closed by a stop request like any other dialog.
std::unique_ptr<wxDialog> MakeFolderDialog(wxWindow* parent, const wxString& title, const wxString& start);
// Runs it modally; true with the folder chosen, false when cancelled.
bool ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start, wxString* chosen);

}  // namespace plat::mfc
