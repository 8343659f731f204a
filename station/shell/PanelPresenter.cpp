#include "PanelPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/window.h>

#include "plat/Dc.h"
#include "plat/mfc/ToolkitSymbol.h"

// Last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

// The toolkit's functions, looked up in the process (the GUI library has loaded them) rather
// than linked, so the station builds without the toolkit's headers.
struct ToolkitCalls {
    int (*ensureNative)(void* gdkWindow) = nullptr;
    unsigned long (*windowXid)(void* gdkWindow) = nullptr;
    void* (*windowDisplay)(void* gdkWindow) = nullptr;
    unsigned long (*x11DisplayType)() = nullptr;
    int (*instanceIsA)(void* instance, unsigned long type) = nullptr;
    void (*setDoubleBuffered)(void* widget, int on) = nullptr;
    void (*displaySync)(void* gdkDisplay) = nullptr;
    bool complete = false;
};

using plat::mfc::FindToolkitSymbol;

const ToolkitCalls& Calls()
{
    static const ToolkitCalls calls = [] {
        ToolkitCalls c;
        c.complete = FindToolkitSymbol(c.ensureNative, "gdk_window_ensure_native") & FindToolkitSymbol(c.windowXid, "gdk_x11_window_get_xid") &
                     FindToolkitSymbol(c.windowDisplay, "gdk_window_get_display") &
                     FindToolkitSymbol(c.x11DisplayType, "gdk_x11_display_get_type") &
                     FindToolkitSymbol(c.instanceIsA, "g_type_check_instance_is_a") &
                     FindToolkitSymbol(c.setDoubleBuffered, "gtk_widget_set_double_buffered") &
                     FindToolkitSymbol(c.displaySync, "gdk_display_sync");
        return c;
    }();
    return calls;
}

// An X error of this connection (a segment the server cannot attach) is noted, not fatal.
bool g_xError = false;
int NoteXError(Display*, XErrorEvent*)
{
    g_xError = true;
    return 0;
}

}  // namespace

struct PanelPresenter::X {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    bool shm = false;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;

    ~X()
    {
        DropImage();
        if (gc)
            XFreeGC(display, gc);
        if (display)
            XCloseDisplay(display);
    }

    void DropImage()
    {
        if (!image)
            return;
        if (attached) {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        if (segment.shmaddr) {
            shmdt(segment.shmaddr);
            image->data = nullptr;  // not the X library's to free
        }
        XDestroyImage(image);
        image = nullptr;
        segment = {};
        attached = false;
    }

    // An image of the size, in shared memory when the server takes it.
    bool ImageFor(int width, int height)
    {
        if (image && image->width == width && image->height == height)
            return true;
        DropImage();
        Visual* visual = DefaultVisual(display, DefaultScreen(display));
        const int depth = DefaultDepth(display, DefaultScreen(display));
        if (shm) {
            image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, width, height);
            if (image && image->bits_per_pixel == 32) {
                segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
                if (segment.shmid >= 0) {
                    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
                    if (segment.shmaddr == reinterpret_cast<char*>(-1))
                        segment.shmaddr = image->data = nullptr;
                    segment.readOnly = True;
                    g_xError = false;
                    XErrorHandler previous = XSetErrorHandler(NoteXError);
                    attached = segment.shmaddr && XShmAttach(display, &segment);
                    XSync(display, False);
                    XSetErrorHandler(previous);
                    attached = attached && !g_xError;
                    // Gone with the last detach, also when the station ends abruptly.
                    shmctl(segment.shmid, IPC_RMID, nullptr);
                    if (attached)
                        return true;
                }
            }
            if (image) {
                if (segment.shmaddr)
                    shmdt(segment.shmaddr);
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
            segment = {};
            attached = false;
            std::fprintf(stderr, "live view: the X server's shared memory is not usable; frames go by plain requests\n");
            shm = false;
        }
        image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (!image || image->bits_per_pixel != 32) {
            if (image)
                XDestroyImage(image);
            image = nullptr;
            return false;
        }
        image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * height));
        return image->data != nullptr;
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
    const ToolkitCalls& calls = Calls();
    void* gdkWindow = panel.GTKGetDrawingWindow();
    if (!calls.complete || !gdkWindow)
        return false;  // not realised yet: asked again at the next paint
    m_bindFailed = true;
    if (!calls.instanceIsA(calls.windowDisplay(gdkWindow), calls.x11DisplayType()))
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
    x->shm = XShmQueryVersion(x->display, &major, &minor, &pixmaps);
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
    if (m_x->attached)
        XShmPutImage(m_x->display, m_x->window, m_x->gc, m_x->image, 0, 0, x, y, width, height, False);
    else
        XPutImage(m_x->display, m_x->window, m_x->gc, m_x->image, 0, 0, x, y, width, height);
    // The image is filled again by the next frame only once the server has read it.
    XSync(m_x->display, False);
    m_last = {x, y, x + width, y + height};
    m_hasLast = true;
    return true;
}
