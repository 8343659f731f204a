/*
 * Polls the engine for the chosen camera's picture on timer ticks and paints the last one that
 * arrived. RefreshPicture fills the services' preview buffer and turns it into m_picture, and
 * OnPaint only draws that bitmap, so a failed fetch leaves the earlier picture on screen.
 */
#include "CamPtzPreviewPanel.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include "ConfigPageWindow.h"
#include "DeviceWindows.h"
#include "EngineCall.h"
#include "Recbase.h"

CamPtzPreviewPanel::CamPtzPreviewPanel(wxWindow* parent, ConfigDialogServices& services, std::function<int()> camera)
    : m_services(services), m_camera(std::move(camera)), m_timer(this, kTimerId) {
    LoadPanelLayout(this, parent, "ID_CAMPTZPREVIEWPANEL", kId, wxPoint(250, 10), wxSize(354, 290),
                              wxNO_BORDER);
    SetSize(250, 10, 354, 290);
    Bind(wxEVT_TIMER, &CamPtzPreviewPanel::OnTimer, this, kTimerId);
    Bind(wxEVT_PAINT, &CamPtzPreviewPanel::OnPaint, this);
}

CamPtzPreviewPanel::~CamPtzPreviewPanel() { m_timer.Stop(); }

void CamPtzPreviewPanel::OnTimer(wxTimerEvent&) { RefreshPicture(); }

void CamPtzPreviewPanel::RefreshPicture() {
    uint8_t* buffer = m_services.PreviewBuffer();
    int width = 0, height = 0;
    // wxImage reads three bytes per pixel, so the buffer must hold width * height * 3 bytes.
    if (!buffer || KvlGetVideoSize(&width, &height) != 0 || width <= 0 || height <= 0) return;
    if (!engine_call::Succeeded("KvlGetRGBData", KvlGetRGBData(m_camera(), buffer))) return;
    // The buffer is wrapped, not copied: the bitmap is made from it at once.
    wxImage image(width, height, buffer, true);
    m_picture = wxBitmap(image);
    Refresh(false);
}

void CamPtzPreviewPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!m_picture.IsOk()) return;
    wxSize size = GetClientSize();
    // A picture larger than the panel gets negative offsets and is cropped evenly: 704 pixels in a
    // client width of 354 start at x = -175.
    dc.DrawBitmap(m_picture, (size.x - m_picture.GetWidth()) / 2, (size.y - m_picture.GetHeight()) / 2);
}
