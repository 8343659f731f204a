#pragma once

// The kiosk locks of the outside library Kioskbar: what is blocked or hidden.
struct KioskLockState {
    bool disableCtrlAltDel = false;
    bool disableTaskKeys = false;
    bool hideTaskBar = false;
};

// Sets the three locks in the library's order: Ctrl+Alt+Del, task keys, task bar. Results are
// ignored; the library does what its platform allows.
void ApplyKioskLocks(const KioskLockState& state);
