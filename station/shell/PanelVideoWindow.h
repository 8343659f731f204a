#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "plat/VideoWindow.h"

// The display panel's side of the engine's window: it keeps a copy of what the engine last
// presented (a composed frame with its drawing, or the overlay's picture) and asks the GUI
// thread for one repaint at a time. Called on the engine's display thread; never blocks on the
// GUI thread (its lock is held only to copy).
class PanelVideoWindow : public plat::VideoWindow {
public:
    // repaint is called on the display thread and must only post to the GUI thread.
    explicit PanelVideoWindow(std::function<void()> repaint);

    plat::Size ClientSize() const override;
    plat::Size ScreenSize() const override;
    void PresentFrame(const plat::PresentedFrame& frame) override;
    void OverlayChanged(const plat::OverlayFrame& frame) override;

    // GUI thread: the panel's client and screen sizes changed.
    void SetSizes(plat::Size client, plat::Size screen);

    struct FrameCopy {
        std::vector<uint8_t> bgrx;  // width x height, pitch 4 x width
        int32_t width = 0;
        int32_t height = 0;
        plat::Rect destination;
        plat::DisplayList drawing;
        uint64_t serial = 0;  // 0 before the first frame
    };
    struct OverlayCopy {
        plat::OverlayFrame frame;  // frame.yv12 points into pixels
        std::vector<uint8_t> pixels;
        uint64_t serial = 0;
    };

    // GUI thread, when painting: the latest state, and the next change asks for a repaint again.
    FrameCopy LatestFrame();
    OverlayCopy LatestOverlay();

    uint64_t FramesPresented() const { return m_frames.load(); }
    uint64_t OverlayUpdates() const { return m_overlays.load(); }

private:
    void RequestRepaint();

    std::function<void()> m_repaint;
    std::atomic<bool> m_repaintPending{false};
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_overlays{0};

    mutable std::mutex m_lock;
    plat::Size m_client;
    plat::Size m_screen;
    FrameCopy m_frame;
    OverlayCopy m_overlay;
};
