#pragma once

#include <wx/ctrlsub.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

// Loading a window's layout from the station's resource by name. A missing layout is reported
// the way every station window reports it and the window is made empty, so construction goes on
// and the control lookups below find nothing.
namespace general_layout {

bool LoadPanel(wxPanel* panel, wxWindow* parent, const wxString& name);
bool LoadDialog(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                const wxSize& size, long style);

// The control of that resource name inside window, or null when the layout lacks it.
template <typename T>
T* Find(wxWindow* window, const char* name)
{
    return wxDynamicCast(window->FindWindow(XRCID(name)), T);
}

// A list selection that stays within the list: a stored index the list does not have shows
// no selection and leaves the stored value as it is.
void SelectIndex(wxItemContainerImmutable* list, int index);

}  // namespace general_layout
