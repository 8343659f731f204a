#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "Recbase.h"
#include "rec/AudioPreview.h"
#include "rec/BoardManager.h"
#include "rec/CaptureHost.h"
#include "rec/DisplayManager.h"
#include "rec/ChannelRecorder.h"
#include "rec/LogQueue.h"
#include "rec/RecordExports.h"
#include "rec/RecorderLinks.h"
#include "rec/StorageManager.h"

namespace rec {

// The one engine object from initialisation to release: boards and channels, display, live
// audio, log queue, storage and the callbacks the station registered.
class EngineContext : public CaptureHost, public DisplayHost {
public:
    EngineContext();
    ~EngineContext() override;

    // Steps of initialisation after construction; false when the boards cannot be used.
    bool OpenBoards(int standard, int* boardType, int* boardSubType);
    void Close();

    BoardManager& Boards() { return boards_; }
    DisplayManager& Display() { return display_; }
    AudioPreview& Audio() { return audio_; }
    LogQueue& Log() { return log_; }
    StorageManager* Storage() { return storage_.get(); }
    CaptureChannel* Channel(int channel) { return boards_.Channel(channel); }
    const RecorderTable& Recorders() const { return recorderTable_; }
    // Live pictures of every channel go to this sink (the network server); null for none.
    void SetLiveSink(LiveSink* sink);

    MotionCallbackSlot motionCallback;

    int boardType = 0;
    int boardSubType = 0;

    // CaptureHost
    void WakeDisplay() override { display_.Wake(); }
    void WriteLiveAudio(int channel, const uint8_t* samples, int count) override;
    const uint8_t* NoSignalPicture() override { return display_.NoSignalPicture(); }
    void PostLog(int32_t code, const void* payload, int length) override { log_.Post(code, payload, length); }
    void GetLayout(int* split, int* tileChannels) override { display_.GetLayout(split, tileChannels); }

    // DisplayHost
    int DisplayChannelCount() const override { return boards_.ChannelCount(); }
    DisplayChannel* GetDisplayChannel(int channel) override { return boards_.Channel(channel); }
    void OnDisplayLayoutChanged() override { boards_.RearmLargeBoards(); }

private:
    BoardManager boards_;
    DisplayManager display_;
    AudioPreview audio_;
    LogQueue log_;
    std::unique_ptr<StorageManager> storage_;

    // What a channel's recorder reads of its capture channel.
    class ChannelLink : public RecorderChannel {
    public:
        explicit ChannelLink(CaptureChannel& channel) : channel_(channel) {}
        void GetMotion(int* mask, int* sensitivity) const override { channel_.GetMotion(mask, sensitivity); }
        bool Wan() const override { return channel_.Wan(); }
        void WakeNetStream() override { channel_.WakeNetStream(); }

    private:
        CaptureChannel& channel_;
    };
    std::vector<std::unique_ptr<ChannelLink>> links_;
    std::vector<std::unique_ptr<ChannelRecorder>> recorders_;
    RecorderTable recorderTable_;
};

// The process-wide context; null outside initialisation and release.
EngineContext* Context();
void SetContext(EngineContext* context);

}  // namespace rec
