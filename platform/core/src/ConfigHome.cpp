/*
 * Finds the per-user settings folder from the environment, then from the account database; the
 * first usable answer wins, and the last resort is relative to the working directory.
 */
#include "plat/ConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

std::filesystem::path ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
    if (const passwd* account = getpwuid(getuid()); account && account->pw_dir && *account->pw_dir) {
        return std::filesystem::path(account->pw_dir) / ".config";
    }
    return ".config";
}

}  // namespace plat
