#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "codec/Picture.h"
#include "rec/AudioRing.h"
#include "rec/ChannelPipeline.h"
#include "rec/DisplaySource.h"
#include "rec/Worker.h"

namespace rec {

class CaptureBoard;
class CaptureHost;

// A worker whose operations are set by its owner.
class TaskWorker : public Worker {
public:
    ~TaskWorker() override { Stop(); }
    std::function<void()> run, threadStart, threadExit, paused;

protected:
    void Run() override {
        if (run) run();
    }
    void OnThreadStart() override {
        if (threadStart) threadStart();
    }
    void OnThreadExit() override {
        if (threadExit) threadExit();
    }
    void OnPaused() override {
        if (paused) paused();
    }
};

// One camera input of a board: unpacks each packed picture the driver leaves in shared memory
// into one of a few picture slots laid out as the encoder's coding input, keeps the channel's
// recent audio, carries its live settings, and runs its capture and network-stream workers.
//
// The slots: the newest picture, the one before it (the display shows it while it runs one
// picture behind), the one the capture pass is coding, and at least one free slot that the
// frame thread unpacks into. Roles change only under the picture lock; nobody reads a free
// slot, so the unpack runs without the lock and the frame thread never waits for the encoder.
class CaptureChannel : public DisplayChannel {
public:
    static constexpr int kMaxMotionBlocks = 18 * 22;
    static constexpr int kPictureSlots = 4;

    CaptureChannel(int number, CaptureHost& host);
    ~CaptureChannel() override;

    int Number() const { return number_; }
    CaptureBoard* Board() const { return board_; }
    int BoardChannel() const { return boardChannel_; }

    // Binds the channel to frame area `area` of board channel `boardChannel`.
    void AttachBoard(CaptureBoard* board, int boardChannel, uint8_t* area, int subType);
    // Board frame thread: unpacks the newest packed picture into a free slot and publishes it.
    // `status` is the status word as the frame pass read it. False when nothing new is to be
    // passed on: the driver overwrote the picture while it was being copied, so it was dropped.
    bool ConvertFrame(uint32_t status);
    // Board frame thread, after converting.
    void OnFrame();
    AudioRing& Audio() { return audio_; }

    // The recording pipeline the capture worker runs (owned by the caller, set before Open).
    void SetPipeline(ChannelPipeline* pipeline) { pipeline_ = pipeline; }
    ChannelPipeline* Pipeline() const { return pipeline_; }

    bool Open(bool wan);
    void Close();
    void Enable(bool enable);
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void SetWan(bool wan) { wan_.store(wan, std::memory_order_relaxed); }
    bool Wan() const { return wan_.load(std::memory_order_relaxed); }
    void WakeNetStream() { netStream_.Wake(); }
    void SetCapturePriority(plat::ThreadPriority priority) { capture_.SetPriority(priority); }

    void SetColor(int parameter, int value);
    void SetAudioGain(int gain);
    void Control(int value);
    void SetMasks(const VideoMask masks[kMasksPerChannel]);
    // mask holds (height / 16) x (width / 16) values, row by row.
    void SetMotion(const int* mask, int sensitivity);
    void GetMotion(int* mask, int* sensitivity) const;

    void CopyYuv(uint8_t* out);
    void CopyRgb(uint8_t* out);
    // The video word last seen (0 = signal lost).
    uint32_t VideoState() const { return videoState_.load(std::memory_order_relaxed); }

    // DisplayChannel
    bool DisplayEnabled() const override { return Enabled(); }
    bool HasVideo() const override { return VideoState() != 0; }
    plat::Lock& PictureLock() override { return pictureLock_; }
    uint32_t PictureWriteCount() const override { return writeCount_; }
    uint32_t& DisplayReadCount() override { return readCount_; }
    plat::pixels::PlanarSource PictureHalf(int half) const override {
        return SlotSource(half == static_cast<int>((writeCount_ + 1) % 2) ? newest_ : previous_);
    }
    const VideoMask* VideoMasks() const override { return masks_.data(); }

private:
    void CapturePass();
    bool TakePicture(uint32_t status, const plat::pixels::PlanarTarget& target);
    plat::pixels::PlanarSource SlotSource(int slot) const;
    plat::pixels::PlanarTarget SlotTarget(int slot);
    // Under the picture lock.
    int FreeSlot() const;
    void ShowNoSignal();
    void FillNoSignal(int slot);
    // The capture pass holds the newest slot while it codes it.
    plat::pixels::PlanarSource TakeNewestForCoding();
    void ReleaseCoded();

    const int number_;
    CaptureHost& host_;
    const int width_;
    const int height_;
    const int lumaSize_;

    TaskWorker capture_;
    TaskWorker netStream_;
    ChannelPipeline* pipeline_ = nullptr;

    CaptureBoard* board_ = nullptr;
    int boardChannel_ = -1;
    int subType_ = 2;
    std::array<uint8_t*, 4> frameBuffers_{};
    uint32_t* statusWord_ = nullptr;
    uint32_t* videoWord_ = nullptr;

    std::atomic<bool> enabled_{false};
    std::atomic<bool> newFrame_{false};
    std::atomic<bool> wan_{false};
    std::atomic<uint32_t> videoState_{1};

    AudioRing audio_;

    std::array<codec::EdgedPicture, kPictureSlots> slots_;
    int newest_ = 0;
    int previous_ = 1;
    int coding_ = -1;                 // -1: no pass holds a slot
    bool codingOwesNoSignal_ = false;  // the signal was lost while coding_ was held
    uint32_t writeCount_ = 0;
    uint32_t readCount_ = 0;
    plat::Lock pictureLock_;

    std::array<VideoMask, kMasksPerChannel> masks_{};
    mutable plat::Lock settingsLock_;
    std::array<int32_t, kMaxMotionBlocks> motionMask_{};
    int32_t sensitivity_ = 0;

    // Capture-thread buffer: the audio read out.
    std::vector<uint8_t> workAudio_;
};

}  // namespace rec
