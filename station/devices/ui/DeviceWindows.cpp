#include "DeviceWindows.h"

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace device_windows {

namespace {
void ReportMissingLayout() { wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?"); }
}  // namespace

bool LoadPanel(wxPanel* panel, wxWindow* parent, const wxString& name, wxWindowID id, const wxPoint& pos,
               const wxSize& size, long style) {
    if (!wxXmlResource::Get()->LoadPanel(panel, parent, name)) {
        ReportMissingLayout();
        if (!panel->Create(parent, id, pos, size, style)) return false;
    }
    panel->SetId(id);
    return true;
}

bool LoadDialog(wxDialog* dialog, wxWindow* parent, const wxString& name, wxWindowID id, const wxString& title,
                const wxSize& size, long style) {
    if (!wxXmlResource::Get()->LoadDialog(dialog, parent, name)) {
        ReportMissingLayout();
        if (!dialog->Create(parent, id, title, wxDefaultPosition, size, style)) return false;
    }
    dialog->SetId(id);
    dialog->SetTitle(title);
    return true;
}

void BindHoldButton(wxWindow* button, int press, int release, std::function<void(int)> send) {
    if (!button) return;
    button->Bind(wxEVT_LEFT_DOWN, [press, send](wxMouseEvent& event) {
        send(press);
        event.Skip();
    });
    button->Bind(wxEVT_LEFT_UP, [release, send](wxMouseEvent& event) {
        send(release);
        event.Skip();
    });
}

}  // namespace device_windows
