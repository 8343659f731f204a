/*
 * Shows a stored index in a list control, testing its sign before the unsigned cast and ignoring a
 * null list.
 */
#include "GeneralLayout.h"

#include <wx/ctrlsub.h>

namespace general_layout {

void SelectIndex(wxItemContainerImmutable* list, int index)
{
    if (!list)
        return;
    const bool known = index >= 0 && static_cast<unsigned>(index) < list->GetCount();
    list->SetSelection(known ? index : wxNOT_FOUND);
}

}  // namespace general_layout
