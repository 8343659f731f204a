/*
 * Shows a window of one colour over its own display connection, where key and button presses queue
 * up until Drain collects them. Drain uses the connection unchecked, so a test asks Ok first.
 */
#include "KitWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct KitWindow::State {
    Display* dpy = nullptr;
    Window w = 0;
};

KitWindow::KitWindow(const std::string& display, const std::string& title, int x, int y, int w,
                     int h, unsigned rgb)
    : s_(std::make_unique<State>()) {
    s_->dpy = XOpenDisplay(display.c_str());
    if (!s_->dpy) return;
    int screen = DefaultScreen(s_->dpy);
    XColor colour;
    // XColor channels have 16 bits; times 257 repeats the byte in both halves, so 0xff becomes
    // 0xffff and 0x80 becomes 0x8080.
    colour.red = ((rgb >> 16) & 0xff) * 257;
    colour.green = ((rgb >> 8) & 0xff) * 257;
    colour.blue = (rgb & 0xff) * 257;
    colour.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(s_->dpy, DefaultColormap(s_->dpy, screen), &colour);
    s_->w = XCreateSimpleWindow(s_->dpy, RootWindow(s_->dpy, screen), x, y, w, h, 0, 0, colour.pixel);
    XStoreName(s_->dpy, s_->w, title.c_str());
    // Releases are not selected, so a click counts once.
    XSelectInput(s_->dpy, s_->w, KeyPressMask | ButtonPressMask);
    XMapWindow(s_->dpy, s_->w);
    XSync(s_->dpy, False);
}

KitWindow::~KitWindow() {
    if (s_->dpy) XCloseDisplay(s_->dpy);
}

bool KitWindow::Ok() const { return s_->dpy && s_->w; }

void KitWindow::Drain(std::string& keys, int& buttons) {
    while (XPending(s_->dpy)) {
        XEvent e;
        XNextEvent(s_->dpy, &e);
        if (e.type == ButtonPress) ++buttons;
        if (e.type != KeyPress) continue;
        // Index 1 is the key's shifted symbol, so Shift with the b key records 'B'. Shift's own
        // press is left out below.
        KeySym sym = XLookupKeysym(&e.xkey, (e.xkey.state & ShiftMask) ? 1 : 0);
        if (sym == XK_Shift_L) continue;
        if (sym == XK_Escape) keys += '^';
        else if (sym == XK_Tab || sym == XK_ISO_Left_Tab) keys += '>';
        else keys += static_cast<char>(sym);
    }
}
