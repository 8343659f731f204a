/*
 * Draws the block grid and the watched blocks, and turns mouse strokes into mask edits. A press
 * inside the picture starts a stroke and captures the mouse, each move goes through PaintBlock,
 * and the release or a lost capture ends it. m_painting marks a running stroke, and m_editMode
 * decides whether blocks are set or cleared.
 */
#include "CamMovPreviewPanel.h"

CamMovPreviewPanel::CamMovPreviewPanel(wxWindow* page, ConfigDialogServices& services, MotionModel& model,
                                       std::function<int()> currentCamera)
    : PreviewPanel(page, "ID_CAMMOVPREVIEWPANEL", services), m_model(model), m_currentCamera(std::move(currentCamera))
{
    Bind(wxEVT_LEFT_DOWN, &CamMovPreviewPanel::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CamMovPreviewPanel::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CamMovPreviewPanel::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CamMovPreviewPanel::OnCaptureLost, this);
}

void CamMovPreviewPanel::ResetEditor()
{
    m_painting = false;
    m_editMode = kAdd;
    EndMouseCapture();
}

void CamMovPreviewPanel::DefaultPictureSize(int& width, int& height) const
{
    width = m_model.Context().pictureWidth;
    height = m_model.Context().pictureHeight;
}

void CamMovPreviewPanel::DrawHatch(PreviewCanvas& canvas, int x, int y, int s, RgbColour colour)
{
    // Covers the upper left half. With s = 16, k = 1 joins (x+2, y) to (x, y+2), and k = 8 is the
    // full diagonal.
    for (int k = 0; k <= 8; ++k)
        canvas.Line(x + k * s / 8, y, x, y + k * s / 8, colour);
    // Covers the lower right half. It stops at 7 because k = 8 would draw the full diagonal a
    // second time.
    for (int k = 0; k <= 7; ++k)
        canvas.Line(x + s - k * s / 8, y + s, x + s, y + s - k * s / 8, colour);
}

void CamMovPreviewPanel::DrawMarks(PreviewCanvas& canvas)
{
    const int w = canvas.Width(), h = canvas.Height();
    const RgbColour colour = m_model.MaskColour();
    for (int i = 0; i < h / 16; ++i)
        canvas.Line(0, 16 * i, w, 16 * i, colour);
    for (int i = 0; i < w / 16; ++i)
        canvas.Line(16 * i, 0, 16 * i, h, colour);
    const CameraMotionSettings& cam = m_model.Camera(CurrentCamera());
    // The mask is stored row by row. At a width of 352 there are 22 columns, so row 2, column 3 is
    // entry 2 * 22 + 3 = 47. The size test below keeps a picture with more blocks than the mask
    // from reading past its end.
    const int columns = w / 16;
    for (int r = 0; r < h / 16; ++r)
        for (int k = 0; k < columns; ++k)
            if (r * columns + k < int(cam.mask.size()) && cam.mask[r * columns + k])
                DrawHatch(canvas, 16 * k, 16 * r, 16, colour);
}

// Shared by press (start true) and move (start false); px and py are window coordinates, converted
// to picture pixels before use. A move without a running stroke does nothing.
void CamMovPreviewPanel::PaintBlock(int px, int py, bool start)
{
    if (!start && !m_painting)
        return;
    const PreviewGeometry g = Geometry();
    const int x = g.ToPictureX(px), y = g.ToPictureY(py);
    // Leaving the picture skips the block but keeps m_painting, so the stroke goes on when the
    // pointer returns.
    if (!g.InPicture(x, y) || m_editMode == kNone)
        return;
    if (start) {
        StartMouseCapture();
        m_painting = true;
    }
    m_model.PaintBlock(CurrentCamera(), m_model.BlockAt(x, y), m_editMode == kAdd);
}

void CamMovPreviewPanel::OnLeftDown(wxMouseEvent& event)
{
    PaintBlock(event.GetX(), event.GetY(), true);
    event.Skip();
}

void CamMovPreviewPanel::OnLeftUp(wxMouseEvent& event)
{
    // A press that was refused never took the capture, so there is nothing to release then.
    if (m_painting) {
        EndMouseCapture();
        m_painting = false;
    }
    event.Skip();
}

void CamMovPreviewPanel::OnMouse(wxMouseEvent& event)
{
    PaintBlock(event.GetX(), event.GetY(), false);
    event.Skip();
}

void CamMovPreviewPanel::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone here, so only the flag is cleared. wxWidgets expects a window
    // that captures the mouse to handle this event.
    m_painting = false;
}
