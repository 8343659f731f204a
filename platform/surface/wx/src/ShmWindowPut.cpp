#include "ShmWindowPut.h"

#include <cstdio>
#include <cstring>

#include <wx/window.h>

#include "plat/wx/ToolkitCalls.h"
// Last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include "plat/wx/ShmImage.h"

namespace plat::wx {

struct ShmWindowPut::X {
    X(void* gdkDisplay, Display* display) : gdkDisplay(gdkDisplay), display(display), image(display) {}
    ~X() {
        AwaitPut();
        image.Drop();
        if (gc) XFreeGC(display, gc);
        XCloseDisplay(display);
    }

    // Returns once the server has read the segment put last, so that it may be written again.
    void AwaitPut() { AwaitShmPut(display, completionEvent, putPending); }

    void* gdkDisplay;    // the toolkit's display the window belongs to
    Display* display;    // the connection of our own the frames go by
    Window window = 0;
    GC gc = nullptr;
    ShmImage image;
    int completionEvent = -1;  // the event the server sends once it has read a put
    bool putPending = false;   // a put the server may not have read yet
    bool answered = false;     // a put to this window from this segment was answered without error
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
        if (!calls.IsX11Display(gdkDisplay)) {
            GiveUp("the display is not an X display");
            return false;
        }
        Display* own = XOpenDisplay(DisplayString(static_cast<Display*>(calls.xDisplay(gdkDisplay))));
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!own || !XShmQueryVersion(own, &major, &minor, &pixmaps)) {
            if (own) XCloseDisplay(own);
            GiveUp(own ? "the display has no X shared memory" : "a connection of its own to the display failed");
            return false;
        }
        x_ = std::make_unique<X>(gdkDisplay, own);
        x_->completionEvent = XShmGetEventBase(own) + ShmCompletion;
    }
    // A scaled window maps its logical pixels onto more device pixels: painted by the toolkit.
    if (gdkDisplay != x_->gdkDisplay || calls.windowScaleFactor(gdkWindow) != 1) return false;
    Display* display = x_->display;
    const Window target = calls.windowXid(gdkWindow);
    if (target != x_->window) {
        // The toolkit's connection creates the window; it exists for ours once that one synced.
        calls.displaySync(gdkDisplay);
        x_->AwaitPut();
        if (x_->gc) XFreeGC(display, x_->gc);
        x_->window = target;
        x_->gc = XCreateGC(display, target, 0, nullptr);
        x_->answered = false;
    }
    x_->AwaitPut();
    const XImage* held = x_->image.Image();
    const bool sameImage = held && held->width == width && held->height == height;
    ConnectionErrorTrap trap(display);
    if (!x_->gc || !x_->image.Fit(width, height, trap)) {
        x_.reset();
        GiveUp("the X server refused the shared image");
        return false;
    }
    XImage* image = x_->image.Image();
    if (!sameImage) x_->answered = false;
    char* out = image->data;
    const int row = width * 4;
    if (image->bytes_per_line == row && pitch == row) {
        std::memcpy(out, bgrx, size_t(row) * height);
    } else {
        for (int r = 0; r < height; ++r)
            std::memcpy(out + size_t(r) * image->bytes_per_line, bgrx + ptrdiff_t(r) * pitch, size_t(row));
    }
    if (!x_->answered) {
        trap.Begin();
        XShmPutImage(display, x_->window, x_->gc, image, 0, 0, x, y, unsigned(width), unsigned(height), False);
        // The trap's end waits for the server, which has then read the segment.
        if (trap.End()) {
            std::fprintf(stderr, "video window: the X server refused a frame in shared memory; frames are painted "
                                 "by the toolkit from now on\n");
            x_.reset();
            unusable_ = true;
            return false;
        }
        x_->answered = true;
        return true;
    }
    // The server says when it has read the segment; the next fill waits for that (AwaitPut).
    XShmPutImage(display, x_->window, x_->gc, image, 0, 0, x, y, unsigned(width), unsigned(height), True);
    x_->putPending = true;
    XFlush(display);
    return true;
}

}  // namespace plat::wx
