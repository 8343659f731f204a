#pragma once

// Installs the presenter that shows message boxes as dialogs of the GUI library's own, which a
// stop request can close (needs a display).
void InstallWxMessagePresenter();
