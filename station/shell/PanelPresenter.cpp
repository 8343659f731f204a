#include "PanelPresenter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/window.h>

#include "plat/Dc.h"
#include "plat/wx/ToolkitCalls.h"

// Last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include "plat/wx/ShmImage.h"

struct PanelPresenter::X {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    std::unique_ptr<plat::wx::ShmImage> shared;  // while the server takes shared images
    XImage* plain = nullptr;                     // otherwise, in memory of ours
    XImage* image = nullptr;                     // the one the frames go in
    int completionEvent = -1;                    // the event the server sends once it has read a shared put
    bool putPending = false;                     // a shared put the server may not have read yet

    ~X()
    {
        shared.reset();
        DropPlain();
        if (gc)
            XFreeGC(display, gc);
        if (display)
            XCloseDisplay(display);
    }

    bool Shared() const { return shared && image == shared->Image(); }

    // Returns once the server has read the image put last, so that it may be written again.
    void AwaitPut() { plat::wx::AwaitShmPut(display, completionEvent, putPending); }

    void DropPlain()
    {
        if (plain)
            XDestroyImage(plain);  // with its pixels
        plain = nullptr;
    }

    // An image of the size, in shared memory when the server takes it.
    bool ImageFor(int width, int height)
    {
        AwaitPut();
        if (image && image->width == width && image->height == height)
            return true;
        image = nullptr;
        if (shared) {
            plat::wx::ConnectionErrorTrap trap(display);
            if (shared->Fit(width, height, trap)) {
                image = shared->Image();
                return true;
            }
            std::fprintf(stderr, "live view: the X server's shared memory is not usable; frames go by plain requests\n");
            shared.reset();
        }
        DropPlain();
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        plain = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (!plain || plain->bits_per_pixel != 32) {
            DropPlain();
            return false;
        }
        plain->data = static_cast<char*>(std::malloc(std::size_t(plain->bytes_per_line) * height));
        if (!plain->data) {
            DropPlain();
            return false;
        }
        image = plain;
        return true;
    }
};

PanelPresenter::PanelPresenter() = default;

PanelPresenter::~PanelPresenter() = default;

bool PanelPresenter::Bind(wxWindow& panel)
{
    if (m_x)
        return true;
    if (m_bindFailed)
        return false;
    const plat::wx::ToolkitCalls& calls = plat::wx::Toolkit();
    void* gdkWindow = panel.GTKGetDrawingWindow();
    if (!calls.complete || !gdkWindow)
        return false;  // not realised yet: asked again at the next paint
    m_bindFailed = true;
    if (!calls.IsX11Display(calls.windowDisplay(gdkWindow)))
        return false;
    calls.ensureNative(gdkWindow);
    // The toolkit's connection creates the window; it exists for other connections once synced.
    calls.displaySync(calls.windowDisplay(gdkWindow));
    auto x = std::make_unique<X>();
    x->window = calls.windowXid(gdkWindow);
    x->display = XOpenDisplay(nullptr);
    if (!x->display || !x->window)
        return false;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(x->display, &major, &minor, &pixmaps)) {
        x->shared = std::make_unique<plat::wx::ShmImage>(x->display);
        x->completionEvent = XShmGetEventBase(x->display) + ShmCompletion;
    }
    x->gc = XCreateGC(x->display, x->window, 0, nullptr);
    // The toolkit paints this window straight, not through a buffer of its own that would
    // cover the frame put here after the paint handler returns.
    calls.setDoubleBuffered(panel.m_wxwindow, 0);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_x = std::move(x);
    }
    m_bindFailed = false;
    return true;
}

bool PanelPresenter::Put(const uint8_t* bgrx, int width, int height, int pitch, int x, int y)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_x || !bgrx || width <= 0 || height <= 0 || !m_x->ImageFor(width, height))
        return false;
    char* out = m_x->image->data;
    const int row = width * 4;
    if (m_x->image->bytes_per_line == row && pitch == row) {
        std::memcpy(out, bgrx, std::size_t(row) * height);
    } else {
        for (int r = 0; r < height; ++r)
            std::memcpy(out + std::size_t(r) * m_x->image->bytes_per_line, bgrx + std::size_t(r) * pitch, row);
    }
    return PutImageLocked(x, y, width, height);
}

PanelPresenter::FrameResult PanelPresenter::PutFrame(const plat::PresentedFrame& frame, bool& geometryChanged)
{
    geometryChanged = false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_suspended)
        return FrameResult::Suspended;
    if (!m_x || !frame.bgrx || frame.width <= 0 || frame.height <= 0 || !m_x->ImageFor(frame.width, frame.height))
        return FrameResult::Unavailable;
    const int row = frame.width * 4, pitch = m_x->image->bytes_per_line;
    uint8_t* out = reinterpret_cast<uint8_t*>(m_x->image->data);
    if (pitch == row && frame.pitch == row) {
        std::memcpy(out, frame.bgrx, std::size_t(row) * frame.height);
    } else {
        for (int r = 0; r < frame.height; ++r)
            std::memcpy(out + std::size_t(r) * pitch, frame.bgrx + std::ptrdiff_t(r) * frame.pitch, row);
    }
    plat::ReplayDisplayList(frame.drawing, out, pitch, frame.width, frame.height);
    const int x = frame.destination.left, y = frame.destination.top;
    geometryChanged = !m_hasLast || m_last.left != x || m_last.top != y || m_last.Width() != frame.width ||
                      m_last.Height() != frame.height;
    return PutImageLocked(x, y, frame.width, frame.height) ? FrameResult::Put : FrameResult::Unavailable;
}

plat::FrameCanvas PanelPresenter::BeginCanvas(plat::Size size)
{
    m_lock.lock();
    if (m_suspended || !m_x || size.width <= 0 || size.height <= 0 || !m_x->ImageFor(size.width, size.height)) {
        m_lock.unlock();
        return {};
    }
    return {reinterpret_cast<uint8_t*>(m_x->image->data), m_x->image->bytes_per_line, size.width, size.height};
}

void PanelPresenter::EndCanvas(bool show, bool& geometryChanged)
{
    geometryChanged = false;
    if (show) {
        const int width = m_x->image->width, height = m_x->image->height;
        geometryChanged = !m_hasLast || m_last.left != 0 || m_last.top != 0 || m_last.Width() != width ||
                          m_last.Height() != height;
        PutImageLocked(0, 0, width, height);
    } else {
        m_hasLast = false;  // the image no longer holds the frame put last
    }
    m_lock.unlock();
}

bool PanelPresenter::LastFrame(plat::Rect& where)
{
    std::lock_guard<std::mutex> guard(m_lock);
    where = m_last;
    return m_hasLast && m_x && m_x->image;
}

bool PanelPresenter::PutLast()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasLast && m_x && m_x->image && PutImageLocked(m_last.left, m_last.top, m_last.Width(), m_last.Height());
}

void PanelPresenter::Suspend(bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_suspended = on;
}

bool PanelPresenter::PutImageLocked(int x, int y, int width, int height)
{
    if (m_x->Shared()) {
        // The server says when it has read the image; the next fill waits for that (AwaitPut),
        // not this frame, which needs no round trip.
        XShmPutImage(m_x->display, m_x->window, m_x->gc, m_x->image, 0, 0, x, y, width, height, True);
        m_x->putPending = true;
    } else {
        XPutImage(m_x->display, m_x->window, m_x->gc, m_x->image, 0, 0, x, y, width, height);
    }
    XFlush(m_x->display);
    m_last = {x, y, x + width, y + height};
    m_hasLast = true;
    return true;
}
