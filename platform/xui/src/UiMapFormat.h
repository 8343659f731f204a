#pragma once
#include <string>

#include "xui/UiMap.h"

namespace xui {
// One line of the map: the fields separated by tabs, tabs and new lines in texts replaced by blanks.
std::string FormatControlLine(const Control& c);
bool ParseControlLine(const std::string& line, Control& out);
}  // namespace xui
