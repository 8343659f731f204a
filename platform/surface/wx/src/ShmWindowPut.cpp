#include "ShmWindowPut.h"

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <wx/window.h>

// Last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace plat::wx {
namespace {

// The toolkit's functions, looked up in the process (the GUI library has loaded them), so this
// builds without the toolkit's own headers.
struct ToolkitCalls {
    unsigned long (*windowXid)(void* gdkWindow) = nullptr;
    void* (*windowDisplay)(void* gdkWindow) = nullptr;
    int (*scaleFactor)(void* gdkWindow) = nullptr;
    void* (*xDisplay)(void* gdkDisplay) = nullptr;
    unsigned long (*x11DisplayType)() = nullptr;
    int (*instanceIsA)(void* instance, unsigned long type) = nullptr;
    void (*trapPush)(void* gdkDisplay) = nullptr;
    int (*trapPop)(void* gdkDisplay) = nullptr;
    bool complete = false;
};

template <typename Fn>
bool Find(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    return fn != nullptr;
}

const ToolkitCalls& Calls() {
    static const ToolkitCalls calls = [] {
        ToolkitCalls c;
        // Every call is looked up, so that each one missing is known, then all must be there.
        const bool found[] = {Find(c.windowXid, "gdk_x11_window_get_xid"),
                              Find(c.windowDisplay, "gdk_window_get_display"),
                              Find(c.scaleFactor, "gdk_window_get_scale_factor"),
                              Find(c.xDisplay, "gdk_x11_display_get_xdisplay"),
                              Find(c.x11DisplayType, "gdk_x11_display_get_type"),
                              Find(c.instanceIsA, "g_type_check_instance_is_a"),
                              Find(c.trapPush, "gdk_x11_display_error_trap_push"),
                              Find(c.trapPop, "gdk_x11_display_error_trap_pop")};
        c.complete = std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
        return c;
    }();
    return calls;
}

}  // namespace

struct ShmWindowPut::X {
    void* gdkDisplay = nullptr;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};

    ~X() {
        DropImage();
        if (gc) XFreeGC(display, gc);
    }

    void DropImage() {
        if (!image) return;
        if (segment.shmaddr) {
            XShmDetach(display, &segment);
            XSync(display, False);
            shmdt(segment.shmaddr);
        }
        image->data = nullptr;  // not the X library's to free
        XDestroyImage(image);
        image = nullptr;
        segment = {};
    }

    // A shared image of the size in the blue, green, red, x layout; false when the server's
    // visual has another one or the segment cannot be shared.
    bool ImageFor(int width, int height) {
        if (image && image->width == width && image->height == height) return true;
        DropImage();
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                nullptr, &segment, width, height);
        if (!image) return false;
        const bool layout = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                            image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
        segment.shmid = layout ? shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * height, IPC_CREAT | 0600) : -1;
        if (segment.shmid >= 0) {
            void* at = shmat(segment.shmid, nullptr, 0);
            segment.shmaddr = image->data = at == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(at);
            segment.readOnly = True;
            const ToolkitCalls& calls = Calls();
            calls.trapPush(gdkDisplay);
            const bool attached = segment.shmaddr && XShmAttach(display, &segment);
            const bool failed = calls.trapPop(gdkDisplay) != 0;  // after a round trip
            // Gone with the last detach, also when the program ends abruptly.
            shmctl(segment.shmid, IPC_RMID, nullptr);
            if (attached && !failed) return true;
            if (segment.shmaddr) shmdt(segment.shmaddr);
        }
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
        segment = {};
        return false;
    }
};

ShmWindowPut::ShmWindowPut() = default;
ShmWindowPut::~ShmWindowPut() = default;

bool ShmWindowPut::Put(wxWindow& window, const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
    if (unusable_) return false;
    const ToolkitCalls& calls = Calls();
    void* gdkWindow = window.GTKGetDrawingWindow();
    if (!calls.complete || !gdkWindow) {
        unusable_ = calls.complete == false;
        return false;
    }
    void* gdkDisplay = calls.windowDisplay(gdkWindow);
    if (!x_) {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!calls.instanceIsA(gdkDisplay, calls.x11DisplayType()) ||
            !XShmQueryVersion(static_cast<Display*>(calls.xDisplay(gdkDisplay)), &major, &minor, &pixmaps)) {
            unusable_ = true;
            return false;
        }
        x_ = std::make_unique<X>();
        x_->gdkDisplay = gdkDisplay;
        x_->display = static_cast<Display*>(calls.xDisplay(gdkDisplay));
    }
    // A scaled window maps its logical pixels onto more device pixels: painted by the toolkit.
    if (gdkDisplay != x_->gdkDisplay || calls.scaleFactor(gdkWindow) != 1) return false;
    const Window target = calls.windowXid(gdkWindow);
    if (target != x_->window) {
        if (x_->gc) XFreeGC(x_->display, x_->gc);
        x_->window = target;
        x_->gc = XCreateGC(x_->display, target, 0, nullptr);
    }
    if (!x_->gc || !x_->ImageFor(width, height)) {
        std::fprintf(stderr, "video window: frames cannot go through the X server's shared memory; they are painted "
                             "by the toolkit\n");
        x_.reset();
        unusable_ = true;
        return false;
    }
    char* out = x_->image->data;
    const int row = width * 4;
    if (x_->image->bytes_per_line == row && pitch == row) {
        std::memcpy(out, bgrx, size_t(row) * height);
    } else {
        for (int r = 0; r < height; ++r)
            std::memcpy(out + size_t(r) * x_->image->bytes_per_line, bgrx + ptrdiff_t(r) * pitch, size_t(row));
    }
    calls.trapPush(gdkDisplay);
    XShmPutImage(x_->display, x_->window, x_->gc, x_->image, 0, 0, x, y, unsigned(width), unsigned(height), False);
    // The trap's end waits for the server, which has then read the segment.
    if (calls.trapPop(gdkDisplay) != 0) {
        std::fprintf(stderr, "video window: the X server refused a frame in shared memory; frames are painted by the "
                             "toolkit from now on\n");
        x_.reset();
        unusable_ = true;
        return false;
    }
    return true;
}

}  // namespace plat::wx
