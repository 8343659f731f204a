#include "plat/wx/WindowPresenter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/window.h>

#include "plat/Dc.h"
#include "plat/wx/ToolkitCalls.h"

// Last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include "plat/wx/ShmImage.h"

namespace plat::wx {

struct WindowPresenter::X {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    std::unique_ptr<ShmImage> shared;  // while the server takes shared images
    XImage* plain = nullptr;           // otherwise, in memory of ours
    XImage* image = nullptr;           // the one the frames go in
    int completionEvent = -1;          // the event the server sends once it has read a shared put
    bool putPending = false;           // a shared put the server may not have read yet
    bool answered = false;             // a shared put of this image was answered without error

    ~X() {
        shared.reset();
        DropPlain();
        if (gc) XFreeGC(display, gc);
        if (display) XCloseDisplay(display);
    }

    bool Shared() const { return shared && image == shared->Image(); }

    // Returns once the server has read the image put last, so that it may be written again.
    void AwaitPut() { AwaitShmPut(display, completionEvent, putPending); }

    void DropPlain() {
        if (plain) XDestroyImage(plain);  // with its pixels
        plain = nullptr;
    }

    // An image of the size, in shared memory when the server takes it.
    bool ImageFor(int width, int height, const char* who) {
        AwaitPut();
        if (image && image->width == width && image->height == height) return true;
        image = nullptr;
        if (shared) {
            ConnectionErrorTrap trap(display);
            if (shared->Fit(width, height, trap)) {
                image = shared->Image();
                answered = false;
                return true;
            }
            GiveUpShared(who, "is not usable");
        }
        DropPlain();
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        plain = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, unsigned(width), unsigned(height), 32, 0);
        if (!plain || plain->bits_per_pixel != 32) {
            DropPlain();
            return false;
        }
        plain->data = static_cast<char*>(std::malloc(size_t(plain->bytes_per_line) * size_t(height)));
        if (!plain->data) {
            DropPlain();
            return false;
        }
        image = plain;
        return true;
    }

    void GiveUpShared(const char* who, const char* why) {
        std::fprintf(stderr, "%s: the X server's shared memory %s; frames go by plain requests\n", who, why);
        shared.reset();
        image = nullptr;
    }

    // The first put of a shared image waits for the server's answer, so that a server that
    // attaches segments but refuses to put them is found at once, not left showing nothing.
    bool PutShared(int x, int y, int width, int height, const char* who) {
        if (!answered) {
            ConnectionErrorTrap trap(display);
            trap.Begin();
            XShmPutImage(display, window, gc, image, 0, 0, x, y, unsigned(width), unsigned(height), False);
            if (trap.End()) {  // the round trip: the server has read the segment, or refused it
                GiveUpShared(who, "refused a frame");
                return false;
            }
            answered = true;
            return true;
        }
        // The server says when it has read the image; the next fill waits for that (AwaitPut),
        // not this frame, which needs no round trip.
        XShmPutImage(display, window, gc, image, 0, 0, x, y, unsigned(width), unsigned(height), True);
        putPending = true;
        XFlush(display);
        return true;
    }
};

WindowPresenter::WindowPresenter(const char* who) : who_(who) {}

WindowPresenter::~WindowPresenter() = default;

bool WindowPresenter::Bind(wxWindow& window) {
    if (x_) return true;
    if (bindFailed_) return false;
    const ToolkitCalls& calls = Toolkit();
    void* gdkWindow = window.GTKGetDrawingWindow();
    if (!calls.complete || !gdkWindow) return false;  // not realised yet: asked again at the next paint
    // A scaled window maps its logical pixels onto more device pixels: the toolkit paints it.
    if (calls.windowScaleFactor(gdkWindow) != 1) return false;
    bindFailed_ = true;
    void* gdkDisplay = calls.windowDisplay(gdkWindow);
    if (!calls.IsX11Display(gdkDisplay)) return false;
    calls.ensureNative(gdkWindow);
    // The toolkit's connection creates the window; it exists for other connections once synced.
    calls.displaySync(gdkDisplay);
    auto x = std::make_unique<X>();
    x->window = calls.windowXid(gdkWindow);
    x->display = XOpenDisplay(DisplayString(static_cast<Display*>(calls.xDisplay(gdkDisplay))));
    if (!x->display || !x->window) return false;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(x->display, &major, &minor, &pixmaps)) {
        x->shared = std::make_unique<ShmImage>(x->display);
        x->completionEvent = XShmGetEventBase(x->display) + ShmCompletion;
    }
    x->gc = XCreateGC(x->display, x->window, 0, nullptr);
    // The toolkit paints this window straight, not through a buffer of its own that would
    // cover the frame put here after the paint handler returns.
    calls.setDoubleBuffered(window.m_wxwindow, 0);
    {
        std::lock_guard<std::mutex> guard(lock_);
        x_ = std::move(x);
    }
    bindFailed_ = false;
    return true;
}

namespace {

void CopyRows(uint8_t* out, int outPitch, const uint8_t* in, int inPitch, int width, int height) {
    const int row = width * 4;
    if (outPitch == row && inPitch == row) {
        std::memcpy(out, in, size_t(row) * size_t(height));
        return;
    }
    for (int r = 0; r < height; ++r)
        std::memcpy(out + ptrdiff_t(r) * outPitch, in + ptrdiff_t(r) * inPitch, size_t(row));
}

}  // namespace

bool WindowPresenter::Put(const uint8_t* bgrx, int width, int height, int pitch, int x, int y) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!x_ || !bgrx || width <= 0 || height <= 0 || !x_->ImageFor(width, height, who_)) return false;
    CopyRows(reinterpret_cast<uint8_t*>(x_->image->data), x_->image->bytes_per_line, bgrx, pitch, width, height);
    return PutImageLocked(x, y, width, height);
}

WindowPresenter::FrameResult WindowPresenter::PutFrame(const PresentedFrame& frame, bool& geometryChanged) {
    geometryChanged = false;
    std::lock_guard<std::mutex> guard(lock_);
    if (suspended_) return FrameResult::Suspended;
    if (!x_ || !frame.bgrx || frame.width <= 0 || frame.height <= 0 || !x_->ImageFor(frame.width, frame.height, who_))
        return FrameResult::Unavailable;
    const int pitch = x_->image->bytes_per_line;
    uint8_t* out = reinterpret_cast<uint8_t*>(x_->image->data);
    CopyRows(out, pitch, frame.bgrx, frame.pitch, frame.width, frame.height);
    ReplayDisplayList(frame.drawing, out, pitch, frame.width, frame.height);
    const int x = frame.destination.left, y = frame.destination.top;
    geometryChanged = !hasLast_ || last_.left != x || last_.top != y || last_.Width() != frame.width ||
                      last_.Height() != frame.height;
    return PutImageLocked(x, y, frame.width, frame.height) ? FrameResult::Put : FrameResult::Unavailable;
}

FrameCanvas WindowPresenter::BeginCanvas(Size size) {
    lock_.lock();
    if (suspended_ || !x_ || size.width <= 0 || size.height <= 0 || !x_->ImageFor(size.width, size.height, who_)) {
        lock_.unlock();
        return {};
    }
    return {reinterpret_cast<uint8_t*>(x_->image->data), x_->image->bytes_per_line, size.width, size.height};
}

void WindowPresenter::EndCanvas(bool show, bool& geometryChanged) {
    geometryChanged = false;
    if (show) {
        const int width = x_->image->width, height = x_->image->height;
        geometryChanged = !hasLast_ || last_.left != 0 || last_.top != 0 || last_.Width() != width ||
                          last_.Height() != height;
        PutImageLocked(0, 0, width, height);
    } else {
        hasLast_ = false;  // the image no longer holds the frame put last
    }
    lock_.unlock();
}

bool WindowPresenter::LastFrame(Rect& where) {
    std::lock_guard<std::mutex> guard(lock_);
    where = last_;
    return hasLast_ && x_ && x_->image;
}

bool WindowPresenter::PutLast() {
    std::lock_guard<std::mutex> guard(lock_);
    return hasLast_ && x_ && x_->image && PutImageLocked(last_.left, last_.top, last_.Width(), last_.Height());
}

void WindowPresenter::Suspend(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    suspended_ = on;
}

bool WindowPresenter::PutImageLocked(int x, int y, int width, int height) {
    if (x_->Shared()) {
        if (!x_->PutShared(x, y, width, height, who_)) {
            hasLast_ = false;  // no image holds the frame any more
            return false;
        }
    } else {
        XPutImage(x_->display, x_->window, x_->gc, x_->image, 0, 0, x, y, unsigned(width), unsigned(height));
        XFlush(x_->display);
    }
    last_ = {x, y, x + width, y + height};
    hasLast_ = true;
    return true;
}

void DirectFrames::Set(WindowPresenter* presenter) {
    std::lock_guard<std::mutex> guard(lock_);
    presenter_ = presenter;
}

FrameCanvas DirectFrames::Begin(Size size) {
    lock_.lock();
    FrameCanvas canvas;
    if (presenter_) canvas = presenter_->BeginCanvas(size);
    if (!canvas) lock_.unlock();
    return canvas;
}

bool DirectFrames::End(bool show) {
    bool geometryChanged = false;
    presenter_->EndCanvas(show, geometryChanged);
    if (show) ++frames_;
    lock_.unlock();
    return geometryChanged;
}

WindowPresenter::FrameResult DirectFrames::Put(const PresentedFrame& frame, bool& geometryChanged) {
    geometryChanged = false;
    std::lock_guard<std::mutex> guard(lock_);
    if (!presenter_) return WindowPresenter::FrameResult::Unavailable;
    const WindowPresenter::FrameResult result = presenter_->PutFrame(frame, geometryChanged);
    if (result == WindowPresenter::FrameResult::Put) ++frames_;
    return result;
}

}  // namespace plat::wx
