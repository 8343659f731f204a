#pragma once

#include "ConfigDialogEngine.h"
#include "Recbase.h"

// The dialog's engine calls, forwarded to the Recbase exports as they are.
class RecbaseDialogEngine : public ConfigDialogEngine {
public:
    int SetCurrentAudioChannel(int channel) override { return KvlSetCurrentAudioChannel(channel); }
    int GetVideoSize(int* width, int* height) override { return KvlGetVideoSize(width, height); }
    int GetRGBData(int channel, uint8_t* buffer) override { return KvlGetRGBData(channel, buffer); }
};
