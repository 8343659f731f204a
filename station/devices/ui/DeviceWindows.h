#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/panel.h>

// What the PTZ and alarm windows share: loading a layout by its resource name and the buttons
// that act while they are held.
namespace device_windows {

// Loads the layout into the window itself; a missing layout is reported the way every station
// window reports it, and the window is made empty so that construction goes on.
bool LoadPanel(wxPanel* panel, wxWindow* parent, const wxString& name, wxWindowID id, const wxPoint& pos,
               const wxSize& size, long style);
bool LoadDialog(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                const wxSize& size, long style);

// Mouse button down on the window sends press, mouse button up sends release; both events then
// go on to the button. A button without a window (missing layout) binds nothing.
void BindHoldButton(wxWindow* button, int press, int release, std::function<void(int command)> send);

}  // namespace device_windows
