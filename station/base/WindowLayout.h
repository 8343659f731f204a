#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

// Loads a window's layout by its resource name into the window itself. A missing layout is
// reported the way every station window reports it ("Missing wxXmlResource::Get()->Load() in
// OnInit()?") and the window is created empty from the given values, so construction goes on.
// An id other than wxID_ANY replaces the layout's own. False only when no window could be made.
bool LoadPanelLayout(wxPanel* panel, wxWindow* parent, const wxString& name, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxTAB_TRAVERSAL);
bool LoadDialogLayout(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);
