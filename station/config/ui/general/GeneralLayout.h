#pragma once

#include <wx/ctrlsub.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include "WindowLayout.h"

// What the general pages share besides their layouts (WindowLayout.h): finding their controls
// and choosing list entries. A page whose layout is missing finds no controls.
namespace general_layout {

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
