#pragma once

#include <array>
#include <functional>

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "DeviceWindows.h"
#include "IdleWhileShown.h"

class MainLayout;
class PtzSettingsModel;
class SetSDDlg;
class wxBitmapButton;
class wxStaticBitmap;

// The operator's PTZ pad on the main window: buttons that move the selected channel's camera
// while held, three switches (auto, wiper, lamp) and the preset position button that opens the
// speed-dome dialog. Every command goes through the PTZ model with the camera's applied values.
class PtzPanel : public IdleWhileShown<wxPanel> {
public:
    static constexpr int kId = 10043;
    enum Switch { kAuto, kWiper, kLamp };

    // selectedChannel: the channel of the selected live cell, -1 when none; channelName: the
    // channel's name for the speed-dome dialog's title. Pictures are read from skinFolder.
    PtzPanel(wxWindow* parent, PtzSettingsModel& model, std::function<int()> selectedChannel,
             std::function<wxString(int)> channelName = {}, const wxString& skinFolder = "skin");

    // The PTZ page's speed-dome dialog, opened by the preset position button.
    void SetSpeedDomeDialog(SetSDDlg* dialog) { m_setSDDlg = dialog; }
    // The part of the main window's background under the pad, tiled over it.
    void SetBackground(const wxBitmap& background);
    // Places the controls from the layout record's pad section (the pad's own place is Rect).
    void ApplyLayout(const MainLayout& layout);

    void SendPadCommand(int command);
    bool Enable(bool enable = true) override;
    void OnPresetPos();
    void ToggleSwitch(Switch which);
    bool SwitchOn(Switch which) const { return m_switchOn[which]; }
    // The picture file a switch shows now.
    wxString SwitchPicture(Switch which) const;

    // Shows the speed-dome dialog modally; ShowModal unless replaced.
    std::function<int(SetSDDlg&)> runSpeedDomeDialog;

private:
    void CreateControls();
    void OnPaint(wxPaintEvent& event);
    wxBitmapButton* SwitchButton(Switch which) const;

    PtzSettingsModel& m_model;
    std::function<int()> m_selectedChannel;
    std::function<wxString(int)> m_channelName;
    wxString m_skinFolder;
    SetSDDlg* m_setSDDlg = nullptr;
    wxBitmap m_background;
    std::array<bool, 3> m_switchOn{};
    device_windows::HoldButtons m_holdButtons{[this](int command) { SendPadCommand(command); }};
};
