#pragma once

#include <functional>

#include "CamVideoModel.h"
#include "PreviewPanel.h"

// The camera video page's preview and cover editor: covers drawn black over the live picture;
// in add mode a drag draws a new cover, in delete mode a click removes the covers under it.
class CamVideoPreviewPanel : public PreviewPanel {
public:
    enum EditMode { kNone = 0, kAdd = 1, kDelete = 2 };

    CamVideoPreviewPanel(wxWindow* page, ConfigDialogServices& services, CamVideoModel& model,
                         std::function<int()> currentCamera);

    void ResetEditor();
    void SetEditMode(EditMode mode) { m_editMode = mode; }
    EditMode GetEditMode() const { return m_editMode; }
    bool IsDragging() const { return m_dragging; }

private:
    int CurrentCamera() const override { return m_currentCamera(); }
    void DefaultPictureSize(int& width, int& height) const override;
    void DrawMarks(PreviewCanvas& canvas) override;

    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag();

    CamVideoModel& m_model;
    std::function<int()> m_currentCamera;
    EditMode m_editMode = kAdd;
    bool m_dragging = false;
    int m_dragStartX = 0, m_dragStartY = 0;
    CoverRegion m_dragRect;
};
