#pragma once

namespace plat::mfc {

// Where no window manager runs (a bare X server, a kiosk), a click never moves the X keyboard
// focus and a new window never gets it: keys typed into one program's window after a click go
// to whichever window had them before. This makes each top-level window of the process take the
// keyboard when it is clicked and when it is shown, as a window manager would give it. With a
// window manager present it does nothing, and focus stays the manager's business. Call once after
// the GUI library has started; later calls do nothing.
void InstallTopLevelKeyboard();

}  // namespace plat::mfc
