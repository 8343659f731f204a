/*
 * Searches the system font tree for the DejaVu fonts and writes a fontconfig file that lists just
 * their directory and a cache of its own.
 */
#include "xui/LatinFonts.h"

#include <fstream>
#include <system_error>

namespace xui {

std::filesystem::path WriteLatinOnlyFontConfig(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path latin;
    // Errors go to `error` and end the walk. It does not stop at a match, so the last one wins.
    for (fs::recursive_directory_iterator it("/usr/share/fonts", fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        if (it->path().filename() == "DejaVuSans.ttf") latin = it->path().parent_path();
    if (latin.empty()) return {};
    const fs::path config = folder / "fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
                          << latin.string() << "</dir><cachedir>" << (folder / "font-cache").string()
                          << "</cachedir></fontconfig>\n";
    return config;
}

}  // namespace xui
