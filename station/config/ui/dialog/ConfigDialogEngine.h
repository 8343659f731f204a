#pragma once

#include <cstdint>

// The engine calls the configuration dialog makes itself: the live audio follows the camera
// chosen in the tree, and the previews draw the engine's newest picture.
class ConfigDialogEngine {
public:
    virtual ~ConfigDialogEngine() = default;
    virtual int SetCurrentAudioChannel(int channel) = 0;
    virtual int GetVideoSize(int* width, int* height) = 0;
    // Copies the channel's newest picture (width x height x 3 bytes, red, green, blue).
    virtual int GetRGBData(int channel, uint8_t* buffer) = 0;
};

// What the dialog needs of the main window: the channel of the selected display cell (-1 when
// none) and a repaint of the camera bar after a save.
class ConfigDialogHost {
public:
    virtual ~ConfigDialogHost() = default;
    virtual int SelectedChannel() const = 0;
    virtual void RepaintCameraBar() {}
};
