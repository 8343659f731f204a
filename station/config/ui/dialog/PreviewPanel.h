#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "ConfigPageWindow.h"
#include "PreviewCanvas.h"

enum { ID_TIMER_CONFIG_PREVIEW = 10001 };

// A camera page's live preview: every 30 ms while its page's preview runs it takes the current
// camera's newest picture through the dialog's shared buffer, draws the page's marks on a copy
// and shows it centred in the panel. Placed at (250, 10) in its page, 354 x 290.
class PreviewPanel : public wxPanel {
public:
    PreviewPanel(wxWindow* page, const wxString& layoutName, ConfigDialogServices& services);
    ~PreviewPanel() override;

    void StartPreview();
    void StopPreview();
    bool IsPreviewRunning() const { return m_timer.IsRunning(); }

    // Grabs, draws and shows one picture at once.
    void DrawPreview();
    // The last drawn picture with its marks.
    const PreviewCanvas& Canvas() const { return m_canvas; }
    PreviewGeometry Geometry() const;

protected:
    virtual int CurrentCamera() const = 0;
    // The picture size when no picture has been drawn yet or the engine has none.
    virtual void DefaultPictureSize(int& width, int& height) const = 0;
    virtual void DrawMarks(PreviewCanvas& canvas) = 0;

    void StartMouseCapture();
    void EndMouseCapture();

private:
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    ConfigDialogServices& m_services;
    wxTimer m_timer;
    PreviewCanvas m_canvas;
    wxBitmap m_frame;
};
