#include "CamGloPanel.h"

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

CamGloPanel::CamGloPanel(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_CONFIGDLG_CAMGLOPANEL")) {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        Create(parent, wxID_ANY);
    }
    CentreOnParent();
}
