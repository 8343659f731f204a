#pragma once
// For tests that read their results with a program of the machine (ffprobe, sqlite3, msgfmt):
// whether it is on the search path, so that a test where it is not skips and says so rather
// than failing or passing unchecked.
#include <cstdlib>
#include <string>

namespace plat::testing {

inline bool ToolInstalled(const std::string& name) {
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace plat::testing
