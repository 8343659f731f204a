#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "plat/Geometry.h"
#include "plat/VideoWindow.h"

class wxWindow;

namespace plat::wx {

// Puts a video window's composed frames straight into its X window: one MIT-SHM image kept for
// the frame's size, filled with one copy (or composed in place) and put with one request, on a
// connection of its own (the GUI library's stays untouched). Without the shared-memory extension
// the same image goes by a plain put. Bound on the GUI thread, from the window's paint; once
// bound, the display thread puts each frame itself, so the GUI thread does nothing per frame and
// only puts the last image again when the window is exposed. One lock serialises the connection.
class WindowPresenter {
public:
    // who: the window's name in the messages on standard error ("live view", "video window").
    explicit WindowPresenter(const char* who);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Binds to the window's own X window once it is shown; false when it has none (not realised
    // yet, not on an X server, or scaled onto more device pixels than it has), and the caller
    // paints the frame itself.
    bool Bind(wxWindow& window);

    // Puts width x height 32-bit blue, green, red, x pixels at (x, y) of the window. The image is
    // filled again only once the X server has read it, which it reports by itself: no call waits
    // for the server unless it has not read the last put yet. False when the frame could not be
    // put.
    bool Put(const uint8_t* bgrx, int width, int height, int pitch, int x, int y);

    enum class FrameResult { Put, Suspended, Unavailable };
    // Display thread: copies the frame into the image, draws its drawing into it and puts it at
    // its destination. Suspended: nothing is put (the window shows something else); Unavailable:
    // not bound, or no image could be made. geometryChanged is set when the frame lies elsewhere
    // or has another size than the one put before it.
    FrameResult PutFrame(const PresentedFrame& frame, bool& geometryChanged);

    // Display thread, a frame composed straight into the image: BeginCanvas hands out the image,
    // made width x height and holding the frame put before, and keeps the connection's lock until
    // EndCanvas, which puts it at the window's origin (show) or leaves the window as it is (and
    // the image no longer counts as the last frame, which an expose would put again). An
    // empty canvas (suspended, not bound, no image) needs no EndCanvas; geometryChanged as for
    // PutFrame.
    FrameCanvas BeginCanvas(Size size);
    void EndCanvas(bool show, bool& geometryChanged);

    // GUI thread: where the last image was put (false when none was), and puts it there again.
    bool LastFrame(Rect& where);
    bool PutLast();

    // While suspended, frames of the display thread are not put.
    void Suspend(bool on);

private:
    struct X;
    bool PutImageLocked(int x, int y, int width, int height);

    const char* who_;
    std::mutex lock_;  // the connection and the image
    std::unique_ptr<X> x_;
    bool bindFailed_ = false;
    bool suspended_ = false;
    bool hasLast_ = false;
    Rect last_;
};

// A video window's way to its presenter from the display thread: frames go straight into the
// presenter's image while one is set. The GUI thread sets it once bound and clears it before the
// window goes; clearing returns once no frame is being put through it.
class DirectFrames {
public:
    void Set(WindowPresenter* presenter);

    // Display thread: the presenter's canvas, empty when none is set or it has none to give (the
    // frame is then composed elsewhere). After a canvas, End puts the frame (show) or drops it,
    // and is true when the frame lies elsewhere or has another size than the one before.
    FrameCanvas Begin(Size size);
    bool End(bool show);

    // Display thread: a presented frame put through the presenter; Unavailable when none is set.
    WindowPresenter::FrameResult Put(const PresentedFrame& frame, bool& geometryChanged);

    // Frames put through the presenter so far.
    uint64_t Frames() const { return frames_.load(); }

private:
    std::mutex lock_;  // held while a frame is put through the presenter, or composed into it
    WindowPresenter* presenter_ = nullptr;
    std::atomic<uint64_t> frames_{0};
};

}  // namespace plat::wx
