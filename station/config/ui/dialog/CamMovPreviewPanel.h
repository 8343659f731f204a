#pragma once

#include <functional>

#include "MotionModel.h"
#include "PreviewPanel.h"

// The motion page's preview: the block grid and a hatch on every watched block over the live
// picture. With the left button held, add mode marks and delete mode clears the blocks the
// mouse passes over.
class CamMovPreviewPanel : public PreviewPanel {
public:
    enum EditMode { kNone = 0, kAdd = 1, kDelete = 2 };

    CamMovPreviewPanel(wxWindow* page, ConfigDialogServices& services, MotionModel& model,
                       std::function<int()> currentCamera);

    void ResetEditor();
    void SetEditMode(EditMode mode) { m_editMode = mode; }
    EditMode GetEditMode() const { return m_editMode; }
    bool IsPainting() const { return m_painting; }

    // The hatch of one block: parallel diagonals 2 pixels apart for s = 16.
    static void DrawHatch(PreviewCanvas& canvas, int x, int y, int s, RgbColour colour);

private:
    int CurrentCamera() const override { return m_currentCamera(); }
    void DefaultPictureSize(int& width, int& height) const override;
    void DrawMarks(PreviewCanvas& canvas) override;

    void PaintBlock(int px, int py, bool start);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    MotionModel& m_model;
    std::function<int()> m_currentCamera;
    EditMode m_editMode = kAdd;
    bool m_painting = false;
};
