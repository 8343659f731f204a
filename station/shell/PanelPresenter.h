#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "plat/Geometry.h"
#include "plat/VideoWindow.h"

class wxWindow;

// Puts the live view's composed frames straight into the panel's X window: one MIT-SHM image
// kept for the frame's size, filled with one copy and put with one request, on a connection of
// its own (the GUI library's stays untouched). Without the shared-memory extension the same
// image goes by a plain put. Bound on the GUI thread, from the panel's paint; once bound, the
// engine's display thread puts each frame itself, so the GUI thread does nothing per frame and
// only puts the last image again when the window is exposed. One lock serialises the connection.
class PanelPresenter {
public:
    PanelPresenter();
    ~PanelPresenter();
    PanelPresenter(const PanelPresenter&) = delete;
    PanelPresenter& operator=(const PanelPresenter&) = delete;

    // Binds to the panel's own X window once it is shown; false when the panel has none (not
    // realised yet, or not on an X server), and the caller paints the frame itself.
    bool Bind(wxWindow& panel);

    // Puts width x height 32-bit blue, green, red, x pixels at (x, y) of the window. The image is
    // filled again only once the X server has read it, which it reports by itself: no call waits
    // for the server unless it has not read the last put yet. False when the frame could not be
    // put.
    bool Put(const uint8_t* bgrx, int width, int height, int pitch, int x, int y);

    enum class FrameResult { Put, Suspended, Unavailable };
    // Display thread: copies the frame into the image, draws its drawing into it and puts it at
    // its destination. Suspended: nothing is put (the panel shows black or the overlay);
    // Unavailable: not bound, or no image could be made. geometryChanged is set when the frame
    // lies elsewhere or has another size than the one put before it.
    FrameResult PutFrame(const plat::PresentedFrame& frame, bool& geometryChanged);

    // Display thread, a frame composed straight into the image: BeginCanvas hands out the image,
    // made width x height and holding the frame put before, and keeps the connection's lock until
    // EndCanvas, which puts it at the window's origin (show) or leaves the window as it is (and
    // the image no longer counts as the last frame, which an expose would put again). An
    // empty canvas (suspended, not bound, no image) needs no EndCanvas; geometryChanged as for
    // PutFrame.
    plat::FrameCanvas BeginCanvas(plat::Size size);
    void EndCanvas(bool show, bool& geometryChanged);

    // GUI thread: where the last image was put (false when none was), and puts it there again.
    bool LastFrame(plat::Rect& where);
    bool PutLast();

    // While suspended, frames of the display thread are not put.
    void Suspend(bool on);

private:
    struct X;
    bool PutImageLocked(int x, int y, int width, int height);

    std::mutex m_lock;  // the connection and the image
    std::unique_ptr<X> m_x;
    bool m_bindFailed = false;
    bool m_suspended = false;
    bool m_hasLast = false;
    plat::Rect m_last;
};
