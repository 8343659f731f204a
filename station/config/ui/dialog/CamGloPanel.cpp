/*
 * Fills the panel from its named layout, then centres it.
 */
#include "CamGloPanel.h"
#include "WindowLayout.h"

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

CamGloPanel::CamGloPanel(wxWindow* parent)
{
    LoadPanelLayout(this, parent, "ID_CONFIGDLG_CAMGLOPANEL");
    CentreOnParent();
}
