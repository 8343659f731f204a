#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "Recbase.h"
#include "plat/Lock.h"
#include "plat/vboard/BoardInterface.h"
#include "plat/dev/Device.h"
#include "rec/CaptureChannel.h"

namespace rec {

class CaptureHost;

// One capture board: its device, the memory the driver shares, and three workers: poll (asks
// the driver for new data), frame (hands new pictures and audio to the channels) and command
// (sends queued settings to the driver).
class CaptureBoard {
public:
    static constexpr int kQueueEntries = 4096;

    // Sends the open command; Failed() tells whether the board can be used.
    CaptureBoard(plat::dev::DeviceHandle device, int index, int standard, CaptureHost& host);
    ~CaptureBoard();
    CaptureBoard(const CaptureBoard&) = delete;
    CaptureBoard& operator=(const CaptureBoard&) = delete;

    bool Failed() const { return failed_; }
    int Index() const { return index_; }
    int ChannelCount() const { return channelCount_; }
    int Type() const { return type_; }
    int SubType() const { return subType_; }
    const BoardIdentity& Identity() const { return identity_; }

    void AddChannel(int boardChannel, CaptureChannel* channel);
    CaptureChannel* Channel(int boardChannel) const { return channels_[static_cast<size_t>(boardChannel)]; }

    // Poll worker continuous, command worker wake-driven; false (and neither runs) when a
    // thread cannot be created.
    [[nodiscard]] bool StartPolling();
    void StopPolling();    // poll worker, then command worker
    // Frame worker, wake-driven; false when its thread cannot be created.
    [[nodiscard]] bool StartFrames();
    void StopFrames();
    void SetLivePriorities();

    void QueueColor(int boardChannel, int parameter, int value);
    void QueueAudioGain(int boardChannel, int gain);
    // Sent at once, and only to boards that take channel control (sub-type 3 and above).
    void ControlChannel(int boardChannel, int value);

    // The count of queued commands, for tests.
    int QueuedCommands();

private:
    using Command = std::array<uint32_t, 8>;

    bool Send(void* buffer, uint32_t size);
    void QueueCommand(const uint32_t* words, int count);
    void PollPass();
    void FramePass();
    void CommandPass();
    void HandOutAudio();

    plat::dev::DeviceHandle device_;
    const int index_;
    CaptureHost& host_;
    bool failed_ = false;
    int channelCount_ = 0;
    int type_ = 0;
    int subType_ = 0;
    BoardIdentity identity_{};

    std::array<uint8_t*, KVL_MAX_CHANNELS> areas_{};
    std::array<CaptureChannel*, KVL_MAX_CHANNELS> channels_{};
    uint8_t* audioArea_ = nullptr;
    uint32_t* audioStatus_ = nullptr;
    std::array<uint8_t, plat::vboard::kAudioBlockStride> audioBlock_{};  // the block as taken from the driver

    int lastTickSecond_ = 61;
    std::atomic<bool> newData_{false};

    TaskWorker poll_;
    TaskWorker frame_;
    TaskWorker command_;

    plat::Lock queueLock_;
    std::array<Command, kQueueEntries> queue_{};
    int queued_ = 0;
};

}  // namespace rec
