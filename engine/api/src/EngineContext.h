#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "Recbase.h"
#include "rec/AudioPreview.h"
#include "rec/BoardManager.h"
#include "rec/CaptureHost.h"
#include "rec/DisplayManager.h"
#include "rec/LogQueue.h"
#include "rec/StorageManager.h"

namespace rec {

// A callback with its caller's word, read and written as one.
template <typename Fn>
class CallbackSlot {
public:
    void Set(Fn fn, void* user) {
        std::lock_guard<std::mutex> guard(mutex_);
        fn_ = fn;
        user_ = user;
    }
    std::pair<Fn, void*> Get() {
        std::lock_guard<std::mutex> guard(mutex_);
        return {fn_, user_};
    }

private:
    std::mutex mutex_;
    Fn fn_ = nullptr;
    void* user_ = nullptr;
};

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

    CallbackSlot<KvlMotionCallBack> motionCallback;
    CallbackSlot<KvlPtzCallBack> ptzCallback;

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
};

// The process-wide context; null outside initialisation and release.
EngineContext* Context();
void SetContext(EngineContext* context);

}  // namespace rec
