#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <wx/string.h>

#include "ConfigEngine.h"
#include "RgbColour.h"
#include "StationGlobals.h"
#include "XmlSettingsFile.h"

struct CameraMotionSettings {
    bool invokeAlarm = false, sendMail = false, playSound = false;
    int sensitivity = 0;
    std::array<uint8_t, 400> mask{};  // 1 = watched 16 x 16 block, row by row
};

// The motion page's settings ("config/CamMove.xml"). The applied motion actions are read by the
// engine's capture threads through the motion callback, so each flag is a single atomic byte.
class MotionModel {
public:
    MotionModel(ConfigContext context, ConfigEngine& engine);

    bool Load(const wxString& path);
    void LoadConfig();
    void OnInitPage();
    void SaveConfig();
    void ApplyCamera(int channel);

    const ConfigContext& Context() const { return m_context; }
    int BlockCount() const { return (m_context.pictureWidth / 16) * (m_context.pictureHeight / 16); }
    const CameraMotionSettings& Camera(int channel) const { return m_cameras.at(channel); }
    CameraMotionSettings& Edit(int channel);
    // Paints one block (add true) or clears it; marks the camera only when the block changed.
    void PaintBlock(int channel, int block, bool add);
    // Clears every block of the camera.
    void ClearMask(int channel);
    // The block under a picture point, or -1 outside the picture.
    int BlockAt(int x, int y) const;
    // The sensitivity slider shows 60 - sensitivity.
    static int SliderPosition(int sensitivity) { return 60 - sensitivity; }
    void SetSensitivityFromSlider(int channel, int position) { Edit(channel).sensitivity = 60 - position; }
    // The colour of the preview's grid and hatch ("Global" "Mask_Color"); saved with the page.
    RgbColour MaskColour() const { return m_maskColour; }
    void SetMaskColour(RgbColour colour);
    bool GlobalChanged() const { return m_globalChanged; }
    bool PlaySound(int channel) const { return m_applied.at(channel).playSound.load(std::memory_order_relaxed); }
    bool InvokeAlarm(int channel) const { return m_applied.at(channel).invokeAlarm.load(std::memory_order_relaxed); }
    bool Changed(int channel) const { return m_changed.at(channel); }

private:
    struct AppliedActions {
        std::atomic<bool> invokeAlarm{false}, sendMail{false}, playSound{false};
    };
    void CopyActions(int channel);

    ConfigContext m_context;
    ConfigEngine& m_engine;
    XmlSettingsFile m_file;
    std::array<CameraMotionSettings, kStationMaxChannels> m_cameras{};
    std::array<AppliedActions, kStationMaxChannels> m_applied{};
    std::array<bool, kStationMaxChannels> m_changed{};
    bool m_globalChanged = false;
    RgbColour m_maskColour;
};
