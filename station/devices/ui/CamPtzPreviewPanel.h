#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/timer.h>

class ConfigDialogServices;

// The PTZ page's live picture of its current camera: every 30 ms while the page is shown, the
// camera's newest picture is copied into the dialog's shared buffer and drawn centred.
class CamPtzPreviewPanel : public wxPanel {
public:
    static constexpr int kId = 10044;
    static constexpr int kTimerId = 10001;

    CamPtzPreviewPanel(wxWindow* parent, ConfigDialogServices& services, std::function<int()> camera);
    ~CamPtzPreviewPanel() override;

    void StartPreview() { m_timer.Start(30); }
    void StopPreview() { m_timer.Stop(); }
    bool PreviewRunning() const { return m_timer.IsRunning(); }
    // One tick: fetch the picture and redraw.
    void RefreshPicture();

private:
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    ConfigDialogServices& m_services;
    std::function<int()> m_camera;
    wxTimer m_timer;
    wxBitmap m_picture;
};
