#include "xui/UnicodeTyping.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace xui {
namespace {

std::vector<char32_t> CodePoints(const std::string& utf8) {
    std::vector<char32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) point = point << 6 | (utf8[i + k] & 0x3F);
        points.push_back(point);
        i += static_cast<size_t>(length);
    }
    return points;
}

// X keysyms of Unicode letters: the code point plus 0x1000000 (Latin-1 keysyms equal the code).
KeySym KeysymOf(char32_t point) { return point < 0x100 ? point : 0x1000000 + point; }

}  // namespace

bool TypeUnicode(const std::string& utf8, const std::string& display) {
    Display* dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!dpy) return false;
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    KeySym* current = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    std::vector<int> spare;
    for (int code = minCode; current && code <= maxCode; ++code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) empty = empty && current[(code - minCode) * perCode + k] == NoSymbol;
        if (empty) spare.push_back(code);
    }
    if (current) XFree(current);

    // Every letter is mapped before any key is pressed: the program reads the map when it
    // handles a key, so a map changed while keys are still queued would be read for them.
    const std::vector<char32_t> points = CodePoints(utf8);
    std::map<char32_t, int> keyOf;
    size_t used = 0;
    for (char32_t point : points) {
        if (keyOf.count(point)) continue;
        // A letter mapped before (by an earlier call) keeps its key.
        if (const KeyCode mapped = XKeysymToKeycode(dpy, KeysymOf(point))) {
            keyOf[point] = mapped;
            continue;
        }
        if (used == spare.size()) {
            XCloseDisplay(dpy);
            return false;
        }
        const int code = spare[used++];
        std::vector<KeySym> syms(static_cast<size_t>(perCode), KeysymOf(point));
        XChangeKeyboardMapping(dpy, code, perCode, syms.data(), 1);
        keyOf[point] = code;
    }
    XSync(dpy, False);
    for (char32_t point : points) {
        const auto code = static_cast<unsigned>(keyOf[point]);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
        // As a person types: the program handles each key before the next comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    XCloseDisplay(dpy);
    return true;
}

}  // namespace xui
