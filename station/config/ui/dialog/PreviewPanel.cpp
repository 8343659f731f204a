/*
 * Turns timer ticks into painted frames. A tick grabs a picture into the canvas, lets the derived
 * page mark it and converts it to m_frame; OnPaint only draws that bitmap, so uncovering the
 * window repeats the last frame without asking the engine.
 */
#include "PreviewPanel.h"
#include "WindowLayout.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

PreviewPanel::PreviewPanel(wxWindow* page, const wxString& layoutName, ConfigDialogServices& services)
    : m_services(services), m_timer(this, ID_TIMER_CONFIG_PREVIEW)
{
    LoadPanelLayout(this, page, layoutName);
    // OnPaint fills the whole background itself; a separate erase before it would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(250, 10, 354, 290);
    Bind(wxEVT_TIMER, &PreviewPanel::OnTimer, this, ID_TIMER_CONFIG_PREVIEW);
    Bind(wxEVT_PAINT, &PreviewPanel::OnPaint, this);
}

PreviewPanel::~PreviewPanel()
{
    // wxWidgets does not allow a window to be destroyed while it holds the mouse, as it may in
    // mid-drag.
    m_timer.Stop();
    if (HasCapture())
        ReleaseMouse();
}

void PreviewPanel::StartPreview()
{
    m_timer.Start(30);
}

void PreviewPanel::StopPreview()
{
    m_timer.Stop();
}

PreviewGeometry PreviewPanel::Geometry() const
{
    PreviewGeometry g;
    // Uses the size of the picture on screen, so mouse points map to what the user sees.
    if (m_canvas.Width() > 0) {
        g.pictureWidth = m_canvas.Width();
        g.pictureHeight = m_canvas.Height();
    } else {
        DefaultPictureSize(g.pictureWidth, g.pictureHeight);
    }
    const wxSize client = GetClientSize();
    g.clientWidth = client.x;
    g.clientHeight = client.y;
    return g;
}

void PreviewPanel::DrawPreview()
{
    int width = 0, height = 0;
    if (m_services.GrabPreview(CurrentCamera(), width, height) && width > 0 && height > 0) {
        m_canvas.Assign(m_services.PreviewBuffer(), width, height);
    } else {
        // Without a picture the marks are still drawn, on black.
        DefaultPictureSize(width, height);
        m_canvas.Clear(width, height);
    }
    DrawMarks(m_canvas);
    if (m_canvas.Width() <= 0 || m_canvas.Height() <= 0)
        return;
    // The image only borrows the canvas pixels; the bitmap takes its own copy.
    wxImage image(m_canvas.Width(), m_canvas.Height(), const_cast<unsigned char*>(m_canvas.Pixels()), true);
    m_frame = wxBitmap(image);
    Refresh(false);
    // Paints now instead of waiting for the event loop.
    Update();
}

void PreviewPanel::OnTimer(wxTimerEvent&)
{
    DrawPreview();
}

void PreviewPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_frame.IsOk()) {
        const PreviewGeometry g = Geometry();
        dc.DrawBitmap(m_frame, g.OriginX(), g.OriginY());
    }
}

void PreviewPanel::StartMouseCapture()
{
    if (!HasCapture())
        CaptureMouse();
}

void PreviewPanel::EndMouseCapture()
{
    if (HasCapture())
        ReleaseMouse();
}
