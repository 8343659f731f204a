#pragma once

#include <filesystem>

namespace xui {

// Writes `folder`/fonts.conf, a fontconfig file that shows a program only the DejaVu fonts (no
// font with Chinese, Japanese or Korean characters), with its cache in `folder` too; a program
// started with FONTCONFIG_FILE set to it sees a system without a CJK font. Returns the file, or
// an empty path when the DejaVu fonts are not installed.
std::filesystem::path WriteLatinOnlyFontConfig(const std::filesystem::path& folder);

}  // namespace xui
