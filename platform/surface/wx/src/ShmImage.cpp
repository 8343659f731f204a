/*
 * Manages an X image in shared memory on a connection of the caller's, from making the segment to
 * waiting until the server has read it. Fit brackets the attach with the error trap, because a
 * refusal arrives only as an asynchronous X error.
 */
#include "plat/wx/ShmImage.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>


namespace plat::wx {
namespace {

// Xlib's handler gets no caller data, so the result passes through this global.
bool g_errorNoted = false;

int NoteError(Display*, XErrorEvent*) {
    g_errorNoted = true;
    return 0;
}

bool IsBgrx(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

}  // namespace

void AwaitShmPut(Display* display, int completionEvent, bool& pending) {
    constexpr int kPatienceMs = 1000;
    while (pending) {
        // XPending also flushes queued requests, so the put has gone out before the wait below.
        // Events of other types are discarded here.
        while (pending && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            pending = event.type != completionEvent;
        }
        if (!pending) return;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        if (poll(&wait, 1, kPatienceMs) <= 0) {
            // The completion, sent before the reply, is queued by then and read above.
            XSync(display, False);
            if (XPending(display) == 0) pending = false;
        }
    }
}

void ConnectionErrorTrap::Begin() {
    g_errorNoted = false;
    previous_ = XSetErrorHandler(NoteError);
}

bool ConnectionErrorTrap::End() {
    // The round trip comes before the handler is put back; otherwise a late error would reach the
    // previous handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
    return g_errorNoted;
}

bool ShmImage::Fit(int width, int height, ConnectionErrorTrap& trap) {
    if (image_ && image_->width == width && image_->height == height) return true;
    Drop();
    const int screen = DefaultScreen(display_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                             nullptr, &segment_, width, height);
    if (!image_) return false;
    segment_.shmid = IsBgrx(*image_)
                         ? shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * height, IPC_CREAT | 0600)
                         : -1;
    if (segment_.shmid >= 0) {
        void* at = shmat(segment_.shmid, nullptr, 0);
        // shmat signals failure with -1, turned into null here so that the attach is skipped.
        segment_.shmaddr = image_->data = at == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(at);
        segment_.readOnly = True;
        trap.Begin();
        const bool attached = segment_.shmaddr && XShmAttach(display_, &segment_);
        const bool refused = trap.End();
        // Marked for removal only after the trap's round trip, when the server has already handled
        // the attach; the memory lives on until the last detach.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (attached && !refused) return true;
        if (segment_.shmaddr) shmdt(segment_.shmaddr);
    }
    Free();
    return false;
}

void ShmImage::Drop() {
    if (!image_) return;
    XShmDetach(display_, &segment_);
    // The server must have processed the detach before the segment's details are cleared.
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    Free();
}

void ShmImage::Free() {
    image_->data = nullptr;  // the segment's, not the X library's to free
    XDestroyImage(image_);
    image_ = nullptr;
    segment_ = {};
}

}  // namespace plat::wx
