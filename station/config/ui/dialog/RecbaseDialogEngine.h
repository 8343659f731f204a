#pragma once

#include "ConfigDialogEngine.h"
#include "EngineCall.h"
#include "Recbase.h"

// The dialog's engine calls, forwarded to the Recbase exports as they are. The dialog has no use
// for the audio channel's code: a failure is said once on standard error (engine_call).
class RecbaseDialogEngine : public ConfigDialogEngine {
public:
    int SetCurrentAudioChannel(int channel) override {
        const int code = KvlSetCurrentAudioChannel(channel);
        engine_call::Succeeded("KvlSetCurrentAudioChannel", code);
        return code;
    }
    int GetVideoSize(int* width, int* height) override { return KvlGetVideoSize(width, height); }
    int GetRGBData(int channel, uint8_t* buffer) override { return KvlGetRGBData(channel, buffer); }
};
