/*
 * Paints the privacy covers over the picture and lets the mouse add or remove them. In add mode a
 * press starts a drag, moves update m_dragRect for display, and the release hands a final
 * rectangle to the model, which decides whether it becomes a cover. In delete mode the press alone
 * does the work. m_dragging guards the move and release handlers, so they do nothing without an
 * accepted press.
 */
#include "CamVideoPreviewPanel.h"

#include <algorithm>

#include <wx/intl.h>

#include "MessageBox.h"

namespace {

void ShowEditorMessage(const wxString& text, wxWindow* parent)
{
    ShowMessage(text, "Message", wxOK | wxCENTRE, parent);
}

}  // namespace

CamVideoPreviewPanel::CamVideoPreviewPanel(wxWindow* page, ConfigDialogServices& services, CamVideoModel& model,
                                           std::function<int()> currentCamera)
    : PreviewPanel(page, "ID_CAMVIDEOPREVIEWPANEL", services), m_model(model), m_currentCamera(std::move(currentCamera))
{
    Bind(wxEVT_LEFT_DOWN, &CamVideoPreviewPanel::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CamVideoPreviewPanel::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CamVideoPreviewPanel::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CamVideoPreviewPanel::OnCaptureLost, this);
}

// Drops any unfinished drag without storing it and returns to add mode, which is also the mode the
// page's radio button is set to.
void CamVideoPreviewPanel::ResetEditor()
{
    m_dragging = false;
    m_dragRect = CoverRegion{};
    m_editMode = kAdd;
    EndMouseCapture();
}

void CamVideoPreviewPanel::DefaultPictureSize(int& width, int& height) const
{
    width = m_model.Context().pictureWidth;
    height = m_model.Context().pictureHeight;
}

void CamVideoPreviewPanel::DrawMarks(PreviewCanvas& canvas)
{
    const RgbColour black{0, 0, 0};
    for (const CoverRegion& cover : m_model.Camera(CurrentCamera()).covers)
        if (cover.enabled)
            canvas.FillRect(cover.x, cover.y, cover.width, cover.height, black);
    // The rectangle being drawn is not in the model yet, so it is painted separately, in the same
    // black as a stored cover.
    if (m_dragging)
        canvas.FillRect(m_dragRect.x, m_dragRect.y, m_dragRect.width, m_dragRect.height, black);
}

void CamVideoPreviewPanel::OnLeftDown(wxMouseEvent& event)
{
    const PreviewGeometry g = Geometry();
    const int x = g.ToPictureX(event.GetX()), y = g.ToPictureY(event.GetY());
    if (!g.InPicture(x, y) || m_editMode == kNone)
        return;
    const int camera = CurrentCamera();
    if (m_editMode == kAdd) {
        // Checked at the press, so the user learns that there is no room before drawing, not
        // after.
        if (!m_model.HasFreeCover(camera)) {
            ShowEditorMessage(_("Already has 4 cover regions!"), this);
            return;
        }
        StartMouseCapture();
        m_dragStartX = x;
        m_dragStartY = y;
        // Must be set before the OnMouse call, which returns early otherwise. That call builds the
        // first m_dragRect from the press point itself.
        m_dragging = true;
        OnMouse(event);
    } else if (m_model.DeleteCoversAt(camera, x, y)) {
        DrawPreview();
    }
    event.Skip();
}

void CamVideoPreviewPanel::OnMouse(wxMouseEvent& event)
{
    // Skipped before the early return, so that normal processing continues with or without a drag.
    event.Skip();
    if (!m_dragging)
        return;
    const PreviewGeometry g = Geometry();
    // The live rectangle is not clamped, so it may run past the picture while dragging; OnLeftUp
    // limits the end point before anything is stored. SpanRect is given the fixed start and the
    // moving end, whichever way the drag goes.
    m_dragRect = CamVideoModel::SpanRect(m_dragStartX, m_dragStartY, g.ToPictureX(event.GetX()),
                                         g.ToPictureY(event.GetY()));
    DrawPreview();
}

void CamVideoPreviewPanel::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (!m_dragging)
        return;
    const PreviewGeometry g = Geometry();
    // The end may lie one past the last pixel, so a cover can reach the picture's edge.
    const int x = std::clamp(g.ToPictureX(event.GetX()), 0, g.pictureWidth);
    // With the capture held, the release can come from outside the window. In a picture 288 high,
    // an end at 400 becomes 288 and one at -20 becomes 0.
    const int y = std::clamp(g.ToPictureY(event.GetY()), 0, g.pictureHeight);
    const CoverRegion rect = CamVideoModel::SpanRect(m_dragStartX, m_dragStartY, x, y);
    // rect is a local copy, so the result stays valid after EndDrag clears m_dragRect.
    const CoverDropResult result = m_model.DropCover(CurrentCamera(), rect);
    // The capture goes before any message box, which would take it away.
    EndDrag();
    if (result.insideExisting)
        ShowEditorMessage(_("Region drawn in an existing region"), this);
    if (result.tooSmall)
        ShowEditorMessage(_("The region is too small!"), this);
    // Needed even when the drop was refused, to remove the dragged rectangle from the picture.
    DrawPreview();
}

void CamVideoPreviewPanel::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The drag ends without storing a cover.
    m_dragging = false;
    // EndMouseCapture is not called here, because the capture has already been taken away.
    m_dragRect = CoverRegion{};
}

void CamVideoPreviewPanel::EndDrag()
{
    m_dragRect = CoverRegion{};
    m_dragging = false;
    EndMouseCapture();
}
