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

void PanelVideoWindow::PresentFrame(const plat::PresentedFrame& frame)
{
    if (m_updates.Present(frame))
        RequestRepaint();
}

void PanelVideoWindow::OverlayChanged(const plat::OverlayFrame& frame)
{
    m_updates.Overlay(frame);
    RequestRepaint();
}

const plat::FrameBuffer& PanelVideoWindow::LatestFrame()
{
    m_repaintLatch.Taken();
    return m_updates.LatestFrame();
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
