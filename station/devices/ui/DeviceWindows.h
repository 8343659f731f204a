#pragma once

#include <functional>
#include <memory>

#include <wx/window.h>

#include "WindowLayout.h"

// What the PTZ and alarm windows share: their layouts load through WindowLayout.h, and the
// buttons that act while they are held.
namespace device_windows {

// Buttons that act while held: mouse button down sends the press code, mouse button up the
// stop code; both events then go on to the button. A press whose release can no longer come (the
// mouse capture lost, the window disabled or closed mid-press) gets its stop code from
// ReleaseHeld, so the camera does not keep moving.
class HoldButtons {
public:
    explicit HoldButtons(std::function<void(int command)> send);
    // The handlers stay bound to the buttons: they send nothing once the owner is gone.
    ~HoldButtons() { m_state->send = nullptr; }
    HoldButtons(const HoldButtons&) = delete;
    HoldButtons& operator=(const HoldButtons&) = delete;
    // A button without a window (missing layout) binds nothing.
    void Bind(wxWindow* button, int press, int release);
    // Sends the stop code of the button held now, once; nothing when none is held.
    void ReleaseHeld();
    bool Held() const { return m_state->heldRelease >= 0; }

private:
    // Shared with the buttons' handlers, which may outlive the owner during window destruction.
    struct State {
        std::function<void(int)> send;
        int heldRelease = -1;
    };
    static void ReleaseState(State& state);
    std::shared_ptr<State> m_state;
};

}  // namespace device_windows
