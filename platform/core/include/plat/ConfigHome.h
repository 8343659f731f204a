#pragma once
#include <filesystem>

namespace plat {

// The folder of the user's configuration files, by the desktop's rules: XDG_CONFIG_HOME when
// it is set to an absolute path (a relative one is ignored), else $HOME/.config. Without HOME
// the home folder of the user's account is taken, and failing that ".config" in the working
// folder: never a shared folder such as /tmp.
std::filesystem::path ConfigHome();

}  // namespace plat
