#include "ShmWindowPut.h"

#include <cstdio>
#include <cstring>

#include <wx/window.h>

#include "plat/wx/ToolkitCalls.h"
// Last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include "plat/wx/ShmImage.h"

namespace plat::wx {

struct ShmWindowPut::X {
    X(void* gdkDisplay, Display* display) : gdkDisplay(gdkDisplay), image(display) {}
    ~X() {
        image.Drop();
        if (gc) XFreeGC(image.Connection(), gc);
    }

    void* gdkDisplay;
    Window window = 0;
    GC gc = nullptr;
    ShmImage image;
};

ShmWindowPut::ShmWindowPut() = default;
ShmWindowPut::~ShmWindowPut() = default;

void ShmWindowPut::GiveUp(const char* why) {
    std::fprintf(stderr, "video window: frames cannot go through the X server's shared memory (%s); they are "
                         "painted by the toolkit\n", why);
    unusable_ = true;
}

bool ShmWindowPut::Put(wxWindow& window, const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
    if (unusable_) return false;
    const ToolkitCalls& calls = Toolkit();
    void* gdkWindow = window.GTKGetDrawingWindow();
    if (!calls.complete || !gdkWindow) {
        if (!calls.complete) GiveUp("the toolkit's window calls are not all there");
        return false;
    }
    void* gdkDisplay = calls.windowDisplay(gdkWindow);
    if (!x_) {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!calls.IsX11Display(gdkDisplay) ||
            !XShmQueryVersion(static_cast<Display*>(calls.xDisplay(gdkDisplay)), &major, &minor, &pixmaps)) {
            GiveUp("the display has no X shared memory");
            return false;
        }
        x_ = std::make_unique<X>(gdkDisplay, static_cast<Display*>(calls.xDisplay(gdkDisplay)));
    }
    // A scaled window maps its logical pixels onto more device pixels: painted by the toolkit.
    if (gdkDisplay != x_->gdkDisplay || calls.windowScaleFactor(gdkWindow) != 1) return false;
    Display* display = x_->image.Connection();
    const Window target = calls.windowXid(gdkWindow);
    if (target != x_->window) {
        if (x_->gc) XFreeGC(display, x_->gc);
        x_->window = target;
        x_->gc = XCreateGC(display, target, 0, nullptr);
    }
    ToolkitErrorTrap trap(gdkDisplay);
    if (!x_->gc || !x_->image.Fit(width, height, trap)) {
        x_.reset();
        GiveUp("the X server refused the shared image");
        return false;
    }
    XImage* image = x_->image.Image();
    char* out = image->data;
    const int row = width * 4;
    if (image->bytes_per_line == row && pitch == row) {
        std::memcpy(out, bgrx, size_t(row) * height);
    } else {
        for (int r = 0; r < height; ++r)
            std::memcpy(out + size_t(r) * image->bytes_per_line, bgrx + ptrdiff_t(r) * pitch, size_t(row));
    }
    trap.Begin();
    XShmPutImage(display, x_->window, x_->gc, image, 0, 0, x, y, unsigned(width), unsigned(height), False);
    // The trap's end waits for the server, which has then read the segment.
    if (trap.End()) {
        std::fprintf(stderr, "video window: the X server refused a frame in shared memory; frames are painted by the "
                             "toolkit from now on\n");
        x_.reset();
        unusable_ = true;
        return false;
    }
    return true;
}

}  // namespace plat::wx
