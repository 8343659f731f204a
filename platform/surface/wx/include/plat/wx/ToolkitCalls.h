#pragma once

namespace plat::wx {

// The toolkit's functions (GDK, GTK, GLib) that the video windows call to reach their X windows,
// looked up in the process (the GUI library has loaded them) rather than linked, so that what
// calls them builds without the toolkit's own headers.
struct ToolkitCalls {
    unsigned long (*windowXid)(void* gdkWindow) = nullptr;
    void* (*windowDisplay)(void* gdkWindow) = nullptr;
    int (*windowScaleFactor)(void* gdkWindow) = nullptr;
    int (*ensureNative)(void* gdkWindow) = nullptr;
    void* (*xDisplay)(void* gdkDisplay) = nullptr;
    void (*displaySync)(void* gdkDisplay) = nullptr;
    unsigned long (*x11DisplayType)() = nullptr;
    int (*instanceIsA)(void* instance, unsigned long type) = nullptr;
    void (*setDoubleBuffered)(void* widget, int on) = nullptr;
    // Every one was found; when one is missing, none is to be called.
    bool complete = false;

    bool IsX11Display(void* gdkDisplay) const { return instanceIsA(gdkDisplay, x11DisplayType()) != 0; }
};

// The calls, looked up at the first use.
const ToolkitCalls& Toolkit();

}  // namespace plat::wx
