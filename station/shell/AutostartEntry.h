#pragma once

#include <filesystem>
#include <string>

// "Start with the system" on a Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/dvr-station.desktop (else ~/.config/autostart), which the desktop
// session runs when the user logs in. It starts the station in its working folder.
namespace autostart {

std::filesystem::path EntryPath();

// The entry's text: the program with --work-folder=<workFolder>, started in that folder.
std::string EntryText(const std::string& program, const std::string& workFolder);

// Writes the entry for program (replacing the one there), or removes it when program is empty.
// On failure returns false with what failed and why in error.
bool Apply(const std::string& program, const std::string& workFolder, std::string& error);

}  // namespace autostart
