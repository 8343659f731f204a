#include "GeneralLayout.h"

#include <wx/ctrlsub.h>
#include <wx/log.h>

namespace general_layout {

namespace {

void ReportMissing()
{
    wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
}

}  // namespace

bool LoadPanel(wxPanel* panel, wxWindow* parent, const wxString& name)
{
    if (wxXmlResource::Get()->LoadPanel(panel, parent, name))
        return true;
    ReportMissing();
    if (!panel->GetHandle())
        panel->Create(parent, wxID_ANY);
    return false;
}

bool LoadDialog(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                const wxSize& size, long style)
{
    if (wxXmlResource::Get()->LoadDialog(dialog, parent, name)) {
        dialog->SetId(id);
        dialog->SetTitle(title);
        return true;
    }
    ReportMissing();
    if (!dialog->GetHandle())
        dialog->Create(parent, id, title, wxDefaultPosition, size, style);
    return false;
}

void SelectIndex(wxItemContainerImmutable* list, int index)
{
    if (!list)
        return;
    const bool known = index >= 0 && static_cast<unsigned>(index) < list->GetCount();
    list->SetSelection(known ? index : wxNOT_FOUND);
}

}  // namespace general_layout
