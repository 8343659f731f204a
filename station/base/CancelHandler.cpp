/*
 * Climbs from the pressed control to its top-level window and acts only on a dialog running its
 * modal loop.
 */
#include "CancelHandler.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/toplevel.h>

void OnCancelClick(wxCommandEvent& event)
{
    auto* control = wxDynamicCast(event.GetEventObject(), wxWindow);
    auto* dialog = control ? wxDynamicCast(wxGetTopLevelParent(control), wxDialog) : nullptr;
    if (dialog && dialog->IsModal())
        dialog->EndModal(0);
    event.Skip();
}
