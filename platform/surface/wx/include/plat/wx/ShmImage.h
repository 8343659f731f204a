#pragma once
// Include last: Xlib's macros (None, Status, Bool, ...) clash with the GUI library's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace plat::wx {

// Catches the X errors of requests on a connection of the caller's own: Begin before them, End
// after them, once the server has answered (a round trip); End is true when the server refused
// one. An error handler notes the error in place of the default one, which ends the program. The
// handler is the process's: one trap at a time.
class ConnectionErrorTrap {
public:
    explicit ConnectionErrorTrap(Display* display) : display_(display) {}
    void Begin();
    bool End();

private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

// Returns once the server has read the shared image put last on `display` with a completion
// event asked for (`pending` says such a put may not have been read yet; it is false on return).
// The completion has normally arrived long before the next frame and is then only read; should
// none come for a long while, a round trip tells that the server is done with the put.
void AwaitShmPut(Display* display, int completionEvent, bool& pending);

// An X image of 32-bit blue, green, red, x pixels in a shared-memory segment the X server has
// attached, kept while its size stays. The segment is gone with the last detach, also when the
// program ends abruptly.
class ShmImage {
public:
    explicit ShmImage(Display* display) : display_(display) {}
    ~ShmImage() { Drop(); }
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    // An image of the size (the one held when it has it already); false when the server's visual
    // has another pixel layout, no segment can be made or the server refuses to attach it (its
    // refusal caught by the trap), and no image is held then.
    bool Fit(int width, int height, ConnectionErrorTrap& trap);
    // Detaches the segment, waiting until the server has let it go, and frees the image.
    void Drop();

    XImage* Image() const { return image_; }
    Display* Connection() const { return display_; }

private:
    void Free();

    Display* display_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
};

}  // namespace plat::wx
