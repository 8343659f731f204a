#include "PanelVideoWindow.h"

#include <cstring>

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

void PanelVideoWindow::PresentFrame(const plat::PresentedFrame& frame)
{
    if (!frame.bgrx || frame.width <= 0 || frame.height <= 0)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        FrameCopy& copy = m_frame;
        copy.width = frame.width;
        copy.height = frame.height;
        copy.bgrx.resize(std::size_t(frame.width) * frame.height * 4);
        for (int32_t y = 0; y < frame.height; ++y)
            std::memcpy(copy.bgrx.data() + std::size_t(y) * frame.width * 4,
                        frame.bgrx + std::size_t(y) * frame.pitch, std::size_t(frame.width) * 4);
        copy.destination = frame.destination;
        copy.drawing = frame.drawing;
        copy.serial = ++m_frames;
    }
    RequestRepaint();
}

void PanelVideoWindow::OverlayChanged(const plat::OverlayFrame& frame)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        OverlayCopy& copy = m_overlay;
        copy.frame = frame;
        if (frame.shown && frame.yv12 && frame.width > 0 && frame.height > 0) {
            const std::size_t bytes = std::size_t(frame.width) * frame.height * 3 / 2;
            copy.pixels.assign(frame.yv12, frame.yv12 + bytes);
            copy.frame.yv12 = copy.pixels.data();
        } else {
            copy.frame.shown = false;
            copy.frame.yv12 = nullptr;
        }
        copy.serial = ++m_overlays;
    }
    RequestRepaint();
}

PanelVideoWindow::FrameCopy PanelVideoWindow::LatestFrame()
{
    m_repaintPending = false;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frame;
}

PanelVideoWindow::OverlayCopy PanelVideoWindow::LatestOverlay()
{
    m_repaintPending = false;
    std::lock_guard<std::mutex> guard(m_lock);
    OverlayCopy copy = m_overlay;
    if (copy.frame.yv12)
        copy.frame.yv12 = copy.pixels.data();
    return copy;
}

void PanelVideoWindow::RequestRepaint()
{
    if (!m_repaintPending.exchange(true) && m_repaint)
        m_repaint();
}
