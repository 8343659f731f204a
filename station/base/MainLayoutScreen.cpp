/*
 * Passes display 0's whole geometry, task bar included, to the sized overload.
 */
#include <wx/display.h>

#include "MainLayout.h"

bool MainLayout::LoadMainLayout()
{
    const wxRect screen = wxDisplay(0u).GetGeometry();
    return LoadMainLayout(screen.GetWidth(), screen.GetHeight(), kDefaultPath);
}
