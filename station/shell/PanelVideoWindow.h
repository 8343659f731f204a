#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "plat/FrameExchange.h"
#include "plat/VideoWindow.h"
#include "plat/wx/WindowPresenter.h"

// The display panel's side of the engine's window: it keeps what the engine last presented (a
// composed frame with its drawing drawn into it, or the overlay's picture) in persistent buffers and asks the
// GUI thread for one repaint at a time. Once the panel has bound its presenter to its X window,
// composed frames go straight into the window from here, and the GUI thread is asked to repaint
// only when a frame lies elsewhere than the one before (for the black around it). Called on the engine's display thread; never blocks on
// the GUI thread (its locks are held only to copy a frame in or to swap buffers).
class PanelVideoWindow : public plat::VideoWindow {
public:
    // repaint is called on the display thread and must only post to the GUI thread.
    explicit PanelVideoWindow(std::function<void()> repaint);

    plat::Size ClientSize() const override;
    plat::Size ScreenSize() const override;
    void PresentFrame(const plat::PresentedFrame& frame) override;
    void OverlayChanged(const plat::OverlayFrame& frame) override;
    // Direct frames are composed straight into the presenter's image, while one is bound and
    // not suspended; otherwise none is offered and frames come through PresentFrame.
    plat::FrameCanvas BeginDirectFrame(plat::Size size) override;
    void EndDirectFrame(bool show) override;

    // GUI thread: the presenter that puts frames straight into the panel's window from now on
    // (null: none). Returns once no frame is being put through the previous one.
    void SetDirect(plat::wx::WindowPresenter* presenter);

    // GUI thread: the panel's client and screen sizes changed.
    void SetSizes(plat::Size client, plat::Size screen);

    // GUI thread, when painting: the latest state, valid and unchanged until the next call of
    // the same function; the next change asks for a repaint again.
    const plat::FrameBuffer& LatestFrame();
    const plat::OverlayBuffer& LatestOverlay();

    uint64_t FramesPresented() const { return m_frames.Published() + m_direct.Frames(); }
    uint64_t OverlayUpdates() const { return m_updates.OverlayUpdates(); }

private:
    void RequestRepaint();

    std::function<void()> m_repaint;
    plat::wx::DirectFrames m_direct;
    plat::RepaintLatch m_repaintLatch;

    mutable std::mutex m_lock;  // the sizes
    plat::Size m_client;
    plat::Size m_screen;
    plat::PresentedFrames m_updates;  // the overlay's
    // Frames with their drawing already drawn into the pixels, so a paint only puts pixels.
    plat::LatestExchange<plat::FrameBuffer> m_frames;
};
