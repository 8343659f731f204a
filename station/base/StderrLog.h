#pragma once

// Routes the GUI library's log messages to stderr instead of pop-up windows, so that library
// errors never block the kiosk screen and tests can read them.
void InstallStderrLog();
