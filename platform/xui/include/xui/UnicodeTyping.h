#pragma once
// Types any text through the X server, letters outside the keyboard map included, as an input
// method would hand them to the program: each letter gets a spare key code of its own, mapped
// to it before the first key is pressed, and is typed on that key.
#include <string>

namespace xui {

// Types the UTF-8 text on the display (empty: $DISPLAY) into the focused window. False when
// the display cannot be reached or has too few spare key codes for the text's letters.
bool TypeUnicode(const std::string& utf8, const std::string& display = "");

}  // namespace xui
