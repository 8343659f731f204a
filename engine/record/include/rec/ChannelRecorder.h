#pragma once
// The recording pipeline of one capture channel, run by the channel's capture worker: per
// picture it moves the one-second packet ring on, writes the seconds the record state asks for
// into the channel's record file, thins the picture to the hour's frame rate, codes it with
// the main stream (looking for motion in motion hours) and files it into the current packet
// with the audio gathered since the last one, or sends it to live viewers.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "encoder/MotionTrigger.h"
#include "encoder/StreamEncoder.h"
#include "rec/ChannelPipeline.h"
#include "plat/FaultReport.h"
#include "rec/PacketRing.h"
#include "rec/RecordFileWriter.h"
#include "rec/RecordSchedule.h"
#include "rec/RecorderLinks.h"

namespace rec {

class StorageManager;

class ChannelRecorder : public ChannelPipeline {
public:
    static constexpr int kHoursPerDay = 24;
    static constexpr int kMaxMotionBlocks = 18 * 22;
    static constexpr int kMaxPendingAudio = 10240;

    // Picture size and standard come from the engine-wide values. link may be null (no motion
    // settings, no network stream).
    ChannelRecorder(int channel, StorageManager& storage, RecorderChannel* link = nullptr);
    ~ChannelRecorder() override;

    int Channel() const { return channel_; }
    void SetLiveSink(LiveSink* sink) { liveSink_.store(sink, std::memory_order_release); }
    void SetMotionCallback(MotionCallbackSlot* slot) { motionSlot_.store(slot, std::memory_order_release); }

    // Settings (any thread).
    void SetScheduleMode(bool scheduleOn, int manualType);
    void SetWeekTable(const uint8_t types[kWeekTableSize]) { schedule_.SetWeekTable(types); }
    void SetHolidays(const HolidayRecord days[kHolidayCount]) { schedule_.SetHolidays(days); }
    // A channel that should record but has no file to write into (no usable drive), or whose
    // pictures cannot be coded, is idle.
    int GetRecordStatus() const {
        const int status = status_.load(std::memory_order_acquire);
        return status == KVL_RECORD_STATUS_RECORDING && (fileRefused_.load(std::memory_order_acquire) ||
                                                         picturesRefused_.load(std::memory_order_acquire))
                   ? KVL_RECORD_STATUS_IDLE
                   : status;
    }
    // An event record of `type` (alarm input or motion); taken only when it is the type
    // scheduled now. True when accepted.
    bool NotifyEvent(int type);
    void EnableAudioRecord(bool on);
    // 24 hourly rates, each clamped to 0..the standard's rate; applied at the next picture.
    void SetFrameRates(const int fps[kHoursPerDay]);
    // The main stream's quality 0..5 (other values: the best quality index).
    void SetVideoQuality(int quality);
    // The network stream: 5 pictures per second at quality index quality + 7.
    void SetNetworkQuality(int quality);
    void RequestFileSplit();

    // ChannelPipeline (capture thread; NetStreamPass on the network-stream thread).
    void OnCaptureStart() override;
    void OnPicture(const CapturedPicture& picture) override;
    // The main stream's coding picture: the capture pass copies each picture straight into it.
    void OnCapturePaused() override { FlushRecording(); }
    void OnCaptureStop() override { FlushRecording(); }
    void NetStreamPass() override;

    // For tests and status displays.
    const RecordSchedule& Schedule() const { return schedule_; }
    int FrameRate(int hour) const;
    uint32_t KeepMask() const { return keepMask_; }
    encoder::StreamEncoder& MainStream() { return *main_; }
    encoder::StreamEncoder& NetworkStream() { return *network_; }
    bool FileOpen() const { return writer_.IsOpen(); }
    bool SplitRequested() const { return split_.load(); }

private:
    void ApplyHourFrameRate();
    void RecordStep();
    void WriteHeldPackets(const SYSTEMTIME& fileEnd);
    bool IsRecordEnd(int recordType);
    bool KeepPicture();
    void EncodeAndRecord(const CapturedPicture& picture);
    int DecideStatus(int secondType, bool eventRunning) const;
    void GatherAudio(const uint8_t* audio, int bytes);
    void OfferToNetworkStream(const CapturedPicture& picture);
    void FlushRecording();
    // A picture the channel could not record: reported once until one is recorded again.
    void ReportNotRecorded(int reason, const char* operation, const std::string& what, const char* consequence);
    void NoteRecorded();

    const int channel_;
    const int width_;
    const int height_;
    const int standardRate_;
    StorageManager& storage_;
    RecorderChannel* const link_;
    std::atomic<LiveSink*> liveSink_{nullptr};
    std::atomic<MotionCallbackSlot*> motionSlot_{nullptr};

    RecordSchedule schedule_;
    PacketRing ring_;
    RecordFileWriter writer_;
    std::unique_ptr<encoder::StreamEncoder> main_;
    std::unique_ptr<encoder::StreamEncoder> network_;
    encoder::MotionTrigger motionTrigger_;
    plat::FaultReporter faults_;
    bool faultShown_ = false;  // capture thread: a picture fault is reported and not cleared yet

    std::atomic<bool> split_{false};
    std::atomic<bool> recordAudio_{false};
    std::atomic<int> status_{KVL_RECORD_STATUS_IDLE};
    std::atomic<bool> fileRefused_{false};  // the last second to write found no file
    std::atomic<bool> picturesRefused_{false};  // the last picture could not be coded
    std::atomic<bool> ratesChanged_{true};
    std::array<int32_t, kHoursPerDay> frameRates_;  // under the schedule lock

    // Capture thread only, except the two times, which NotifyEvent reads under the lock.
    SYSTEMTIME captureTime_{};
    SYSTEMTIME previousCaptureTime_{};
    uint64_t previousPictureMs_ = 0;  // monotonic, when the last picture came
    bool timeKnown_ = false;
    // How far the clock stepped between the last two pictures (0 when it did not): the held
    // packets, all from before the step, are judged against the clock as it was.
    int64_t stepTicks_ = 0;
    uint32_t keepMask_ = 0xFFFFFFFFu;
    int frameCounter_ = 0;
    int recordRate_;
    int secondType_ = KVL_RECORD_NONE;
    std::array<int32_t, kMaxMotionBlocks> motionMask_{};
    std::array<uint8_t, kMaxPendingAudio> pendingAudio_{};
    int pendingAudioBytes_ = 0;

    // The newest picture handed to the network-stream worker.
    plat::Lock netLock_;
    std::unique_ptr<uint8_t[]> netPicture_;
    SYSTEMTIME netTime_{};
    bool netPending_ = false;
    SYSTEMTIME lastNetTime_{};
};

}  // namespace rec
