/*
 * Takes frames from the engine's display thread to the panel by one of two routes. A bound
 * presenter puts them straight into the window; when it is unavailable, they are published to
 * m_frames for the GUI thread to paint. Both routes, and overlay changes, share one latch for
 * repaint requests.
 */
#include "PanelVideoWindow.h"

PanelVideoWindow::PanelVideoWindow(std::function<void()> repaint) : m_repaint(std::move(repaint)) {}

plat::Size PanelVideoWindow::ClientSize() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_client;
}

plat::Size PanelVideoWindow::ScreenSize() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_screen;
}

void PanelVideoWindow::SetSizes(plat::Size client, plat::Size screen)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_client = client;
    m_screen = screen;
}

void PanelVideoWindow::SetDirect(plat::wx::WindowPresenter* presenter)
{
    m_direct.Set(presenter);
}

void PanelVideoWindow::PresentFrame(const plat::PresentedFrame& frame)
{
    bool geometryChanged = false;
    switch (m_direct.Put(frame, geometryChanged)) {
    case plat::wx::WindowPresenter::FrameResult::Put:
        if (geometryChanged)
            RequestRepaint();
        return;
    // Dropped on purpose: publishing it would ask for a paint of a frame that must not show.
    case plat::wx::WindowPresenter::FrameResult::Suspended:
        return;
    case plat::wx::WindowPresenter::FrameResult::Unavailable:
        break;  // kept for the GUI thread's paint, as without a presenter
    }
    // If the copy fails, the filler returns false, and a zero serial asks for no repaint.
    const uint64_t serial = m_frames.Publish([&](plat::FrameBuffer& buffer) {
        if (!buffer.CopyFrom(frame))
            return false;
        // Frames and names are drawn here, on the display thread, into the copy that is painted.
        plat::ReplayDisplayList(buffer.drawing, buffer.bgrx.data(), buffer.width * 4, buffer.width, buffer.height);
        // The drawing is in the pixels by now; the emptied list keeps it from being drawn a second
        // time.
        buffer.drawing.clear();
        buffer.serial = m_frames.Published() + 1;
        return true;
    });
    if (serial)
        RequestRepaint();
}

plat::FrameCanvas PanelVideoWindow::BeginDirectFrame(plat::Size size)
{
    return m_direct.Begin(size);
}

void PanelVideoWindow::EndDirectFrame(bool show)
{
    if (m_direct.End(show))
        RequestRepaint();
}

void PanelVideoWindow::OverlayChanged(const plat::OverlayFrame& frame)
{
    m_updates.Overlay(frame);
    RequestRepaint();
}

const plat::FrameBuffer& PanelVideoWindow::LatestFrame()
{
    // Released before the buffer is fetched: a frame published in between then asks for another
    // repaint instead of going unnoticed.
    m_repaintLatch.Taken();
    return m_frames.Latest();
}

const plat::OverlayBuffer& PanelVideoWindow::LatestOverlay()
{
    m_repaintLatch.Taken();
    return m_updates.LatestOverlay();
}

void PanelVideoWindow::RequestRepaint()
{
    if (m_repaintLatch.Ask() && m_repaint)
        m_repaint();
}
