#pragma once

// Installs the presenter that shows message boxes with the GUI library (needs a display).
void InstallWxMessagePresenter();
