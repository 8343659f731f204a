#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

// Loads a window's layout by its resource name into the window itself. A missing layout is
// reported the way every station window reports it, and the window is made empty so that
// construction can go on.
bool LoadPanelLayout(wxPanel* panel, wxWindow* parent, const wxString& name, wxWindowID id, const wxPoint& pos,
                     const wxSize& size, long style);
bool LoadDialogLayout(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                      const wxPoint& pos, const wxSize& size, long style);
