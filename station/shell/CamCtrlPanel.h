#pragma once

#include <array>
#include <map>

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "CameraBarLogic.h"

enum { ID_CAMCTRLPANEL = 20005 };

// The main window's camera bar: one picture per camera (recording, armed, idle or off), redrawn
// when the engine's record status changes; a click on a picture toggles that camera's manual
// recording. The window only draws and forwards clicks; CameraBarLogic decides.
class CCamCtrlPanel : public wxPanel {
    wxDECLARE_DYNAMIC_CLASS(CCamCtrlPanel);
    wxDECLARE_EVENT_TABLE();

public:
    CCamCtrlPanel() = default;
    CCamCtrlPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Where the bar reads the cameras and reaches the engine (the main window's answer).
    void SetStation(CameraBarStation* station) { m_station = station; }
    // The part of the main window's background under the bar, tiled behind the pictures.
    void SetBackground(const wxBitmap& background) { m_background = background; }

    void ApplyLayout();
    void SetManualRecord(bool on, int channel);
    void RefreshRecordStatus();
    void DrawCameraIcons(bool all);

    const CameraBarLogic& Logic() const { return m_logic; }
    bool TakeManualChoice(std::array<int, kStationMaxChannels>& states) { return m_logic.TakeManualChoice(states); }
    // What the bar shows: the composed picture and the state drawn last for each camera (0 none).
    const wxBitmap& Canvas() const { return m_canvas; }
    int DrawnState(int icon) const { return m_drawn.at(icon); }
    static wxString PictureFile(int icon, int state);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void RenderAll();
    void DrawIcons(const std::vector<CameraBarLogic::Draw>& draws, bool refresh);
    const wxBitmap& Picture(int icon, int state);

    CameraBarLogic m_logic;
    CameraBarStation* m_station = nullptr;
    wxBitmap m_background;
    wxBitmap m_canvas;
    std::array<int, CameraBarLogic::kIcons> m_drawn{};
    std::map<std::pair<int, int>, wxBitmap> m_pictures;
};
