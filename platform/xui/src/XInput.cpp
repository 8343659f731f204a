/*
 * Drives the pointer and keyboard of an X display with XTEST events, all over the one connection
 * in dpy_. When that is null, the input methods do nothing and the queries come back empty or
 * false. Events are flushed with a sync and usually followed by a short pause, so that the
 * receiving program can keep up. Keys go to whichever window has the focus, so FocusWindow belongs
 * before typing.
 */
#include "xui/XInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace xui {
namespace {

// Gives the program time to handle each event before the next, as a person's typing would.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

// Searches depth first, the window itself before its children, and returns 0 when nothing fits. A
// window with the right title that is not viewable is passed over but its children are still
// searched; the X server refuses focus to a window that is not viewable.
Window FindTitled(Display* dpy, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        bool match = title == name;
        XFree(name);
        XWindowAttributes attr;
        if (match && XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindTitled(dpy, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

// A server without the XTEST extension is handled like a failed connection: dpy_ goes back to
// null, and the other methods need only that one check.
XInput::XInput(const std::string& display) {
    dpy_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    int event, error, major, minor;
    if (dpy_ && !XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
}

XInput::~XInput() {
    if (dpy_) XCloseDisplay(dpy_);
}

void XInput::Sync() {
    if (dpy_) XSync(dpy_, False);
}

// Covers the rectangle with a black window for a moment and destroys it, so the server exposes
// what lies beneath and the programs there repaint.
void XInput::Uncover(int x, int y, int w, int h) {
    if (!dpy_ || w <= 0 || h <= 0) return;
    XSetWindowAttributes attributes{};
    // Keeps a window manager from intercepting the map request, which could delay, move or
    // decorate the cover.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
    const Window cover = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(w),
                                       static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    // Must come before the mapping: a MapNotify sent before the selection would be missed, and the
    // loop below would wait for it forever.
    XSelectInput(dpy_, cover, StructureNotifyMask);
    XMapRaised(dpy_, cover);
    for (XEvent event;;) {
        XWindowEvent(dpy_, cover, StructureNotifyMask, &event);
        if (event.type == MapNotify) break;
    }
    XDestroyWindow(dpy_, cover);
    Sync();
}

void XInput::MoveTo(int x, int y) {
    if (!dpy_) return;
    // Screen -1 stands for the screen the pointer is on now.
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    Sync();
    Pause();
}

void XInput::Click(int x, int y, int button) {
    if (!dpy_) return;
    MoveTo(x, y);
    ButtonDown(button);
    ButtonUp(button);
}

void XInput::ButtonDown(int button) {
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    Sync();
    Pause();
}

void XInput::ButtonUp(int button) {
    if (!dpy_) return;
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    Sync();
    Pause();
}

// Both clicks go out with no pause between them, so that they fall within the receiver's
// double-click time.
void XInput::DoubleClick(int x, int y, int button) {
    if (!dpy_) return;
    MoveTo(x, y);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
        Sync();
    }
    Pause();
}

// Only queues the event: the caller syncs, and must have checked dpy_. A keysym that no key
// carries is skipped.
void XInput::PressKeysym(unsigned long keysym, bool press) {
    KeyCode code = XKeysymToKeycode(dpy_, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(dpy_, code, press ? True : False, CurrentTime);
}

// Presses the parts from left to right and releases them in reverse, so modifiers are held around
// the key: "ctrl+a" gives Control down, a down, a up, Control up. Parts Xlib does not know as
// keysym names are dropped.
void XInput::Key(const std::string& chord) {
    if (!dpy_) return;
    std::vector<KeySym> keys;
    std::stringstream parts(chord);
    std::string part;
    while (std::getline(parts, part, '+')) {
        if (part == "shift") part = "Shift_L";
        else if (part == "ctrl") part = "Control_L";
        else if (part == "alt") part = "Alt_L";
        KeySym sym = XStringToKeysym(part.c_str());
        if (sym != NoSymbol) keys.push_back(sym);
    }
    for (KeySym k : keys) PressKeysym(k, true);
    Sync();
    Pause();
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) PressKeysym(*it, false);
    Sync();
    Pause();
}

void XInput::Type(const std::string& text) {
    if (!dpy_) return;
    for (unsigned char ch : text) {
        // Drops control characters and every byte of a multi-byte UTF-8 letter, as those bytes are
        // 0x80 or above.
        if (ch < 0x20 || ch > 0x7e) continue;
        KeySym sym = ch;  // printable ASCII keysyms equal their character codes
        KeyCode code = XKeysymToKeycode(dpy_, sym);
        if (code == 0) continue;
        // Column 0 holds what the key gives without Shift. On a US layout 'B' is on the key whose
        // column 0 is 'b', so Shift goes around it, while 'b' itself is sent bare.
        bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
        if (shift) PressKeysym(XK_Shift_L, true);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        if (shift) PressKeysym(XK_Shift_L, false);
        Sync();
        Pause();
    }
}

std::string XInput::FocusedTitle() {
    if (!dpy_) return {};
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    // The focus may rest on a child of the top-level window: climb to the first one with a name.
    while (w && w != PointerRoot && w != DefaultRootWindow(dpy_)) {
        char* name = nullptr;
        if (XFetchName(dpy_, w, &name) && name) {
            std::string title = name;
            XFree(name);
            return title;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        w = parent;
    }
    return {};
}

// True means that a viewable window was found and the focus requested; the focus is not read back.
bool XInput::FocusWindow(const std::string& title) {
    if (!dpy_) return false;
    Window w = FindTitled(dpy_, DefaultRootWindow(dpy_), title);
    if (!w) return false;
    XRaiseWindow(dpy_, w);
    XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
    Sync();
    Pause();
    return true;
}

}  // namespace xui
