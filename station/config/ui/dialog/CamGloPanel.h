#pragma once

#include <wx/panel.h>

// The "Cameras" page of the configuration dialog: a page with texts only, from its layout.
class CamGloPanel : public wxPanel {
public:
    explicit CamGloPanel(wxWindow* parent);
};
