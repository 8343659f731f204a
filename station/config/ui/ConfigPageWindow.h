#pragma once

#include <array>
#include <cstdint>

#include <wx/string.h>
#include <wx/window.h>

#include "StationGlobals.h"

// What the configuration dialog offers its pages: the channel choice used to copy a setting to
// other cameras, the one picture buffer the preview panels draw through, and the main window.
class ConfigDialogServices {
public:
    virtual ~ConfigDialogServices() = default;
    // Shows the channel choice modally. An empty caption keeps the caption last set. The boxes
    // start from preset; true on OK, with the chosen channels (below ChannelCount) in chosen.
    virtual bool ChooseChannels(const wxString& caption, const std::array<bool, kStationMaxChannels>& preset,
                                std::array<bool, kStationMaxChannels>& chosen) = 0;
    // width x height x 3 bytes of the engine's picture size.
    virtual uint8_t* PreviewBuffer() = 0;
    virtual wxWindow* MainWindow() = 0;
    // Fills PreviewBuffer() with the newest picture of the channel and gives its size; false
    // when the engine has none (the buffer is then left as it was).
    virtual bool GrabPreview(int /*channel*/, int& /*width*/, int& /*height*/) { return false; }
};

// One settings page of the configuration dialog: a panel over its settings model. The dialog
// calls these in the fixed orders of the reload, the showing and the saving.
class ConfigPageWindow {
public:
    virtual ~ConfigPageWindow() = default;
    virtual wxWindow* Window() = 0;
    virtual void LoadConfig() = 0;
    // At every showing of the dialog: clears the change flags, puts the settings into the controls.
    virtual void OnInitPage() = 0;
    // Camera pages: makes the channel the page's current camera and shows its settings.
    virtual void ShowCamera(int /*channel*/) {}
    virtual void SaveConfig() = 0;
    // The video, motion and PTZ pages' 30 ms preview of the current camera.
    virtual void StartPreview() {}
    virtual void StopPreview() {}
};
