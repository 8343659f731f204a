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

HoldButtons::HoldButtons(std::function<void(int)> send) : m_state(std::make_shared<State>()) {
    m_state->send = std::move(send);
}

void HoldButtons::Bind(wxWindow* button, int press, int release) {
    if (!button) return;
    std::shared_ptr<State> state = m_state;
    button->Bind(wxEVT_LEFT_DOWN, [state, press, release](wxMouseEvent& event) {
        state->heldRelease = release;
        if (state->send) state->send(press);
        event.Skip();
    });
    button->Bind(wxEVT_LEFT_UP, [state, release](wxMouseEvent& event) {
        state->heldRelease = -1;
        if (state->send) state->send(release);
        event.Skip();
    });
    button->Bind(wxEVT_MOUSE_CAPTURE_LOST, [state](wxMouseCaptureLostEvent& event) {
        ReleaseState(*state);
        event.Skip();
    });
}

void HoldButtons::ReleaseState(State& state) {
    int release = state.heldRelease;
    state.heldRelease = -1;
    if (release >= 0 && state.send) state.send(release);
}

void HoldButtons::ReleaseHeld() { ReleaseState(*m_state); }

}  // namespace device_windows
