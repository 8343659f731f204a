/*
 * Turns mouse down and up on bound buttons into press and stop codes, and remembers the pending
 * stop code so that a press cut short can still be ended.
 */
#include "DeviceWindows.h"


namespace device_windows {

HoldButtons::HoldButtons(std::function<void(int)> send) : m_state(std::make_shared<State>()) {
    m_state->send = std::move(send);
}

void HoldButtons::Bind(wxWindow* button, int press, int release) {
    if (!button) return;
    std::shared_ptr<State> state = m_state;
    button->Bind(wxEVT_LEFT_DOWN, [state, press, release](wxMouseEvent& event) {
        // One slot serves all buttons bound to this object, so a new press replaces the pending
        // code.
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
    // Cleared before sending, so a repeated or nested call finds -1 and sends nothing.
    int release = state.heldRelease;
    state.heldRelease = -1;
    if (release >= 0 && state.send) state.send(release);
}

void HoldButtons::ReleaseHeld() { ReleaseState(*m_state); }

}  // namespace device_windows
