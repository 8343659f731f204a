/*
 * Fills an already constructed panel or dialog from the XML resources, and falls back to creating
 * it empty from the caller's values when its layout cannot be loaded.
 */
#include "WindowLayout.h"

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace {

void ReportMissingLayout()
{
    wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
}

}  // namespace

bool LoadPanelLayout(wxPanel* panel, wxWindow* parent, const wxString& name, wxWindowID id, const wxPoint& pos,
                     const wxSize& size, long style)
{
    if (!wxXmlResource::Get()->LoadPanel(panel, parent, name)) {
        ReportMissingLayout();
        // A failed load may already have made the native window. Create must not run on it twice,
        // so only a window without a handle is created here.
        if (!panel->GetHandle() && !panel->Create(parent, id, pos, size, style))
            return false;
    }
    if (id != wxID_ANY)
        panel->SetId(id);
    return true;
}

bool LoadDialogLayout(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                      const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxXmlResource::Get()->LoadDialog(dialog, parent, name)) {
        ReportMissingLayout();
        if (!dialog->GetHandle() && !dialog->Create(parent, id, title, pos, size, style))
            return false;
    }
    if (id != wxID_ANY)
        dialog->SetId(id);
    // The caller's title replaces the layout's own, even when it is empty.
    dialog->SetTitle(title);
    return true;
}
