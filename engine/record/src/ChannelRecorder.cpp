/*
 * Turns the stream of captured pictures into coded one-second packets, and those into file writes,
 * with each second's fate decided when the next one begins. OnPicture sets the clock state first;
 * RecordStep and EncodeAndRecord then work from captureTime_ instead of asking for the time again.
 * Setters from other threads leave requests behind (split_, ratesChanged_, the schedule's pending
 * state) that the capture side picks up. The schedule lock joins both sides, while netLock_ guards
 * only the picture passed to NetStreamPass. OnCaptureStart prepares the clock and the rates, and
 * FlushRecording empties everything at a pause or stop.
 */
#include "rec/ChannelRecorder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "encoder/RateControl.h"
#include "rec/EngineValues.h"
#include "rec/FrameRateMasks.h"
#include "rec/StorageManager.h"

namespace rec {
namespace {

// Counts in 100 ns units, 10,000,000 to the second; signed, so that a difference between two times
// can be negative.
int64_t Ticks(const SYSTEMTIME& t) { return static_cast<int64_t>(plat::SystemTimeToFileTime(t)); }

// A held packet is written only when it began at most six seconds before now (and not after
// now, which a clock set back makes possible).
constexpr int64_t kMaxPacketAgeTicks = 7LL * 10000000;

// Pictures come 25 or 30 a second: a clock that moves more than this between two of them was
// set (by hand, by time synchronisation, by a daylight-saving change).
constexpr int64_t kClockStepTicks = 5LL * 10000000;

}  // namespace

// Size and rate are read once and stay fixed for the recorder's life. They are declared before the
// encoders and netPicture_, which are built from them. netPicture_ holds a full luma plane and two
// quarter-size chroma planes, hence width x height x 3 / 2.
ChannelRecorder::ChannelRecorder(int channel, StorageManager& storage, RecorderChannel* link)
    : channel_(channel),
      width_(Engine().width),
      height_(Engine().height),
      standardRate_(Engine().FramesPerSecond()),
      storage_(storage),
      link_(link),
      writer_(storage, channel),
      main_(std::make_unique<encoder::StreamEncoder>(channel, width_, height_, standardRate_)),
      network_(std::make_unique<encoder::StreamEncoder>(encoder::kNetworkCodecIdBase + channel, width_, height_,
                                                        standardRate_)),
      faults_("recorder", storage.Events()),
      recordRate_(standardRate_),
      netPicture_(new uint8_t[static_cast<size_t>(width_) * height_ * 3 / 2]) {
    // A channel whose encoders got no buffers would record and stream nothing without a word.
    if (!main_->Valid() || !network_->Valid()) throw std::bad_alloc();
    // Done here so that the first lookup on the capture thread finds the tables ready.
    BuildFrameRateMasks();
    frameRates_.fill(kFrameRateUnset);
    // The rate control borrows the schedule's lock, so schedule_ has to outlive main_; it does,
    // being declared earlier and so destroyed later.
    main_->Rate().UseLock(schedule_.Lock());
}

ChannelRecorder::~ChannelRecorder() = default;

// The lock is held across the change and the split request, and RequestFileSplit takes it again,
// so it must be re-entrant.
void ChannelRecorder::SetScheduleMode(bool scheduleOn, int manualType) {
    plat::ScopedLock hold(schedule_.Lock());
    if (schedule_.SetScheduleMode(scheduleOn, manualType)) RequestFileSplit();
}

// The event is checked against the last picture's time, not the caller's. It gets one second more
// than the pre-record length: with 5 seconds set it has 6 to run.
bool ChannelRecorder::NotifyEvent(int type) {
    plat::ScopedLock hold(schedule_.Lock());
    return schedule_.NotifyEvent(type, captureTime_, Engine().preRecordSeconds + 1);
}

// Only a real change asks for a split, because a file keeps the audio setting it was opened with.
void ChannelRecorder::EnableAudioRecord(bool on) {
    if (recordAudio_.exchange(on) != on) RequestFileSplit();
}

// With no file open and no event running there is nothing to cut, and a flag set then would linger
// and end the next file early.
void ChannelRecorder::RequestFileSplit() {
    plat::ScopedLock hold(schedule_.Lock());
    if (writer_.IsOpen() || schedule_.EventRunning()) split_ = true;
}

void ChannelRecorder::SetFrameRates(const int fps[kHoursPerDay]) {
    {
        plat::ScopedLock hold(schedule_.Lock());
        for (int h = 0; h < kHoursPerDay; ++h) frameRates_[static_cast<size_t>(h)] = ClampFrameRate(standardRate_, fps[h]);
    }
    // Raised after the rates are stored, so a capture thread that sees the flag also finds the new
    // rates.
    ratesChanged_ = true;
}

int ChannelRecorder::FrameRate(int hour) const {
    plat::ScopedLock hold(schedule_.Lock());
    return frameRates_[static_cast<size_t>(std::clamp(hour, 0, kHoursPerDay - 1))];
}

void ChannelRecorder::SetVideoQuality(int quality) {
    main_->Rate().SetQuality(encoder::MainStreamQualityIndex(quality));
}

void ChannelRecorder::SetNetworkQuality(int quality) {
    network_->Rate().SetFrameRate(5);
    network_->Rate().SetQuality(encoder::NetworkStreamQualityIndex(quality));
}

// Example for a 25-picture standard at 5 per second: the mask has bits 0, 5, 10, 15 and 20 set and
// recordRate_ is 5. At rate 0 the mask is empty and recordRate_ is 1.
void ChannelRecorder::ApplyHourFrameRate() {
    int rate;
    {
        plat::ScopedLock hold(schedule_.Lock());
        rate = frameRates_[static_cast<size_t>(std::min<int>(captureTime_.wHour, kHoursPerDay - 1))];
    }
    const uint32_t mask = FrameKeepMask(standardRate_, rate);
    recordRate_ = RecordedFrameRate(standardRate_, rate);
    // The rate control is left alone when the hour's mask stays the same, so an hour change or a
    // new file does not disturb it.
    if (mask != keepMask_) {
        keepMask_ = mask;
        main_->Rate().SetFrameRate(recordRate_);
    }
    // The thinning pattern restarts at bit 0 even when the mask is unchanged.
    frameCounter_ = 0;
}

void ChannelRecorder::OnCaptureStart() {
    {
        plat::ScopedLock hold(schedule_.Lock());
        captureTime_ = plat::GetLocalTime();
        // Equal times keep the first picture from looking like an hour change or a clock step,
        // unless the clock really moves before it comes.
        previousCaptureTime_ = captureTime_;
    }
    previousPictureMs_ = plat::MonotonicMs();
    timeKnown_ = true;
    schedule_.TakeOverRequests();
    ApplyHourFrameRate();
    ratesChanged_ = false;
}

void ChannelRecorder::OnPicture(const CapturedPicture& picture) {
    const SYSTEMTIME now = plat::GetLocalTime();
    {
        plat::ScopedLock hold(schedule_.Lock());
        previousCaptureTime_ = timeKnown_ ? captureTime_ : now;
        captureTime_ = now;
    }
    const bool hourChanged = !timeKnown_ || now.wHour != previousCaptureTime_.wHour;
    // A step is the clock moving otherwise than time passed: a capture that stood still (the
    // process stopped, the machine paused or too busy) moves both alike and is no step.
    const uint64_t nowMs = plat::MonotonicMs();
    // Milliseconds to 100 ns units: 40 ms between pictures gives 400,000.
    const int64_t passed = timeKnown_ ? static_cast<int64_t>(nowMs - previousPictureMs_) * 10000 : 0;
    previousPictureMs_ = nowMs;
    // Clock movement less real time. If the clock is set back an hour between pictures 40 ms
    // apart, the times differ by -35,999,600,000 ticks; less 400,000 that is -36,000,000,000, a
    // step of -3600 seconds.
    const int64_t moved = timeKnown_ ? Ticks(now) - Ticks(previousCaptureTime_) - passed : 0;
    stepTicks_ = moved > kClockStepTicks || moved < -kClockStepTicks ? moved : 0;
    timeKnown_ = true;
    if (stepTicks_ != 0) {
        // The open file ends at the last picture before the step, with the second being filled
        // then; the next file starts under the new time. Said once for all cameras.
        if (writer_.IsOpen() || status_.load(std::memory_order_acquire) == KVL_RECORD_STATUS_RECORDING) {
            storage_.NoteClockStep(stepTicks_ / 10000000);
        }
        RequestFileSplit();
    }
    // The exchange stands first so that it runs even when the hour changed too; otherwise the flag
    // would survive and restart the pattern again at the next picture.
    if (ratesChanged_.exchange(false) || hourChanged) ApplyHourFrameRate();

    // Audio is taken before the thinning test, so the sound that came with a dropped picture is
    // still recorded.
    GatherAudio(picture.audio, picture.audioBytes);
    // Must come before coding: it closes the finished second, so that this picture can open the
    // next packet. It also runs for pictures that are then thinned out.
    RecordStep();
    stepTicks_ = 0;  // what is held from now on began under the new time
    if (!KeepPicture()) return;
    EncodeAndRecord(picture);
}

namespace {

// A null picture gives a target without planes; NetStreamPass recognises it by the null y pointer.
plat::pixels::PlanarTarget EdgedTarget(codec::EdgedPicture* picture) {
    if (picture == nullptr) return {};
    return {picture->Y(), picture->U(), picture->V(), picture->LumaStride(), picture->ChromaStride()};
}

}  // namespace

void ChannelRecorder::RecordStep() {
    if (!ring_.NextPacket(captureTime_, split_ && writer_.IsOpen())) {
        // With no packet begun there is no second to protect, so new settings take effect at the
        // next picture instead of waiting for a boundary.
        if (!ring_.Begun()) schedule_.TakeOverRequests();
        return;
    }
    // Comes before the write so that an event reported during the finished second is already
    // running when the ring is trimmed, which brings in the held seconds from before it.
    schedule_.TakeOverRequests();
    // The file's last picture is the one before this new second's.
    WriteHeldPackets(previousCaptureTime_);
}

// The oldest packet to write sets the type, start and rate of a newly opened file. A count of 0
// leaves the packets held, as pre-record for a later event.
void ChannelRecorder::WriteHeldPackets(const SYSTEMTIME& fileEnd) {
    const int count = ring_.TrimPackets(schedule_.EventRunning(), Engine().preRecordSeconds);
    if (count == 0) return;
    const RecordPacket& oldest = ring_.Held(count - 1);
    // Copied by value, since the loop below releases the packet and the type is still needed for
    // the end test.
    const int recordType = oldest.recordType;
    bool first = false;
    // A file deleted since the last second is closed unindexed; the held seconds go into a new
    // one rather than after it.
    if (writer_.IsOpen() && !writer_.IsFileInPlace()) writer_.CloseFile(fileEnd);
    if (!writer_.IsOpen()) {
        // No usable drive or the file could not be made: the packets stay held and are offered
        // again at the next second.
        const bool opened =
            writer_.OpenFile(oldest.start, recordType, oldest.frameRate, recordAudio_, Engine().recordFileMinutes);
        fileRefused_.store(!opened, std::memory_order_release);
        if (!opened) return;
        // The pattern restarts with the new file, so the picture now being handled falls on bit 0.
        ApplyHourFrameRate();
        first = true;
    }
    // Taking the step off gives the time by the old clock, under which the held packets began.
    // Without this, a clock put forward an hour would make them all look too old and they would be
    // lost.
    const int64_t now = Ticks(plat::GetLocalTime()) - stepTicks_;
    while (ring_.HeldCount() > 0) {
        RecordPacket& packet = ring_.Held(ring_.HeldCount() - 1);
        const int64_t age = now - Ticks(packet.start);
        // A packet outside the age limits is released unwritten, and first stays set for the next
        // one that is written.
        if (age >= 0 && age < kMaxPacketAgeTicks) {
            writer_.WritePacket(packet, first);
            first = false;
        }
        ring_.ReleaseOldest();
    }
    // Tested after the writes, so the second that ends the file is in it. IsRecordEnd stands first
    // because it also counts down the event, which must happen even when the file is due anyway.
    if (IsRecordEnd(recordType) || writer_.IsFileDue(captureTime_)) {
        writer_.CloseFile(fileEnd);
        split_ = false;
    }
}

// Without a running event, the file ends when the type scheduled now differs from its own, as when
// a normal hour passes into a motion hour. An event of the file's type loses one second per call,
// however many packets the call wrote, so a batch of pre-record seconds costs it one. An event of
// another type ends nothing by itself.
bool ChannelRecorder::IsRecordEnd(int recordType) {
    plat::ScopedLock hold(schedule_.Lock());
    const RecordEvent event = schedule_.RunningEvent();
    if (event.secondsLeft <= 0) {
        if (recordType != schedule_.ScheduledType(captureTime_)) return true;
    } else if (event.type == recordType) {
        if (schedule_.CountDownEvent()) return true;
    }
    return split_;
}

// The counter advances for dropped pictures too, or the pattern would drift. It stays below 25 or
// 30, within the 32-bit mask. The first picture of a second passes whatever the mask says, so that
// even at rate 0 each packet gets its opening picture.
bool ChannelRecorder::KeepPicture() {
    const bool keep = (keepMask_ >> frameCounter_) & 1u;
    frameCounter_ = (frameCounter_ + 1) % standardRate_;
    return keep || !SameSecond(captureTime_, previousCaptureTime_);
}

// Armed means an event type is scheduled but no event runs: pictures are coded and held in the
// ring, yet not written to a file.
int ChannelRecorder::DecideStatus(int secondType, bool eventRunning) const {
    if (!schedule_.ScheduleOn()) {
        return schedule_.ManualType() != KVL_RECORD_NONE ? KVL_RECORD_STATUS_RECORDING : KVL_RECORD_STATUS_IDLE;
    }
    if (eventRunning || secondType == KVL_RECORD_NORMAL) return KVL_RECORD_STATUS_RECORDING;
    return secondType == KVL_RECORD_NONE ? KVL_RECORD_STATUS_IDLE : KVL_RECORD_STATUS_ARMED;
}

void ChannelRecorder::EncodeAndRecord(const CapturedPicture& picture) {
    bool record = false;
    bool key = false;
    bool send = false;
    // A begun packet already has its key picture. Type and status are decided only when a packet
    // starts, so they hold for the whole second.
    if (ring_.Begun()) {
        record = true;
    } else {
        const RecordEvent event = schedule_.RunningEvent();
        const bool eventRunning = event.secondsLeft > 0;
        secondType_ = eventRunning ? event.type : schedule_.ScheduledType(captureTime_);
        const int status = DecideStatus(secondType_, eventRunning);
        status_.store(status, std::memory_order_release);
        if (status != KVL_RECORD_STATUS_IDLE) record = key = true;
    }

    LiveSink* sink = liveSink_.load(std::memory_order_acquire);
    const bool wan = link_ != nullptr && link_->Wan();
    if (sink != nullptr && sink->IsWatched(channel_, wan ? LiveStream::Network : LiveStream::Main)) {
        // A picture coded for viewers alone has no packet to ask for a key, so the first one of
        // each second is made key.
        if (!record) key = !SameSecond(captureTime_, previousCaptureTime_);
        if (wan) {
            OfferToNetworkStream(picture);
        } else {
            send = true;
        }
    }
    if (!record && !send) return;
    const plat::pixels::PlanarSource source = picture.Planes();
    if (!main_->Valid() || source.y == nullptr || picture.width != width_ || picture.height != height_) {
        const std::string what = source.y == nullptr ? std::string("no picture")
                                                     : std::to_string(picture.width) + "x" +
                                                           std::to_string(picture.height) + " picture";
        ReportNotRecorded(KVL_RECORD_FAULT_BAD_PICTURE, "capture", what,
                          "the capture gives no picture of the video standard's size: nothing is recorded");
        return;
    }

    const bool motionHour = schedule_.ScheduledType(captureTime_) == KVL_RECORD_MOTION;
    encoder::MotionParams params;
    int motion = 0;
    // motion serves twice: nonzero here, it makes EncodeFrame receive a pointer to it, and after
    // the call it holds the value motionTrigger_ judges.
    if (motionHour && link_ != nullptr) {
        int sensitivity = 0;
        link_->GetMotion(motionMask_.data(), &sensitivity);
        params.mask = motionMask_.data();
        params.threshold = sensitivity;
        params.refresh = key;
        motion = 1;
    }
    main_->SetChromaFlags(0);
    // Coded where it lies: the channel's slot is laid out as the encoder's input.
    const encoder::SourcePlanes planes{source.y, source.u, source.v, source.lumaPitch, source.chromaPitch};
    const size_t length =
        main_->EncodeFrame(captureTime_, key, !picture.hasVideo, motion ? &motion : nullptr, params, planes);
    if (length == 0) {
        ReportNotRecorded(KVL_RECORD_FAULT_NOT_CODED, "encode", "picture",
                          "the encoder gives no coded picture: nothing is recorded");
        return;
    }
    if (faultShown_) NoteRecorded();

    // The event is only pending after this; it starts at the next TakeOverRequests, normally when
    // the current second is complete. A set mask shows that motion was looked for in this picture.
    if (params.mask != nullptr && motionTrigger_.OnPicture(motion, main_->PicturesEncoded())) {
        NotifyEvent(KVL_RECORD_MOTION);
        // The callback runs on this thread under the slot's lock, so a slow one holds up this
        // channel and any other that has motion to report.
        if (MotionCallbackSlot* slot = motionSlot_.load(std::memory_order_acquire)) slot->Fire(channel_, captureTime_);
    }
    if (record) {
        ring_.AddFrame(main_->Bitstream(), length, key, captureTime_, secondType_, recordRate_);
        // Audio waits until the packet has its key picture, because that picture starts the packet
        // anew. The pending bytes are dropped afterwards even if the chunk did not fit.
        if (ring_.Begun() && pendingAudioBytes_ > 0) {
            ring_.AddAudio(pendingAudio_.data(), static_cast<size_t>(pendingAudioBytes_));
            pendingAudioBytes_ = 0;
        }
    }
    // sink cannot be null here, since send is set only after it was checked.
    if (send) sink->SendLive(channel_, LiveStream::Main, main_->Bitstream(), length);
}

// Besides reporting, it raises picturesRefused_, which makes GetRecordStatus answer idle until a
// picture is coded again.
void ChannelRecorder::ReportNotRecorded(int reason, const char* operation, const std::string& what,
                                        const char* consequence) {
    const std::string where = "camera " + std::to_string(channel_ + 1) + " " + what;
    faults_.Report({KVL_LOG_RECORD_FAULT, reason, channel_ + 1}, operation, where, 0, consequence);
    faultShown_ = true;
    picturesRefused_.store(true, std::memory_order_release);
}

void ChannelRecorder::NoteRecorded() {
    // Both reasons are cleared because either, or one after the other, may have been reported
    // since the last good picture.
    for (int reason : {KVL_RECORD_FAULT_BAD_PICTURE, KVL_RECORD_FAULT_NOT_CODED})
        faults_.Clear({KVL_LOG_RECORD_FAULT, reason, channel_ + 1});
    faultShown_ = false;
    picturesRefused_.store(false, std::memory_order_release);
}

void ChannelRecorder::GatherAudio(const uint8_t* audio, int bytes) {
    if (audio == nullptr || bytes <= 0) return;
    // Only the newest kMaxPendingAudio bytes are kept while nothing takes them.
    if (bytes >= kMaxPendingAudio) {
        std::memcpy(pendingAudio_.data(), audio + (bytes - kMaxPendingAudio), kMaxPendingAudio);
        pendingAudioBytes_ = kMaxPendingAudio;
        return;
    }
    // Example: 10,000 bytes pending and 640 new give an overflow of 400. The oldest 400 go, 9,600
    // move to the front, and the buffer ends exactly full at 10,240.
    const int overflow = pendingAudioBytes_ + bytes - kMaxPendingAudio;
    if (overflow > 0) {
        std::memmove(pendingAudio_.data(), pendingAudio_.data() + overflow,
                     static_cast<size_t>(pendingAudioBytes_ - overflow));
        pendingAudioBytes_ -= overflow;
    }
    std::memcpy(pendingAudio_.data() + pendingAudioBytes_, audio, static_cast<size_t>(bytes));
    pendingAudioBytes_ += bytes;
}

// Called only when Wan() was true, so link_ is not null. An unread picture is overwritten, so a
// slow worker skips pictures instead of delaying the capture.
void ChannelRecorder::OfferToNetworkStream(const CapturedPicture& picture) {
    const plat::pixels::PlanarSource source = picture.Planes();
    if (source.y != nullptr && picture.width == width_ && picture.height == height_) {
        plat::ScopedLock hold(netLock_);
        plat::pixels::CopyPlanes(source, plat::pixels::EnginePictureTarget(netPicture_.get(), width_, height_), width_, height_);
        netTime_ = captureTime_;
        netPending_ = true;
    }
    link_->WakeNetStream();
}

// The picture is copied out under the lock and coded after it is released, so the capture thread
// waits at most for a copy, not for the encoder.
void ChannelRecorder::NetStreamPass() {
    SYSTEMTIME frameTime;
    {
        plat::ScopedLock hold(netLock_);
        const plat::pixels::PlanarTarget input = EdgedTarget(network_->EdgedInput());
        if (!netPending_ || input.y == nullptr) return;
        plat::pixels::CopyPlanes(plat::pixels::EnginePictureSource(netPicture_.get(), width_, height_), input, width_, height_);
        frameTime = netTime_;
        netPending_ = false;
    }
    // lastNetTime_ starts at zero, so the first picture coded is a key; after that, the first one
    // of each new second is.
    const bool key = !SameSecond(frameTime, lastNetTime_);
    lastNetTime_ = frameTime;
    network_->SetChromaFlags(0);
    const size_t length = network_->EncodeFrame(frameTime, key, false, nullptr, {}, true);
    LiveSink* sink = liveSink_.load(std::memory_order_acquire);
    if (length > 0 && sink != nullptr) sink->SendLive(channel_, LiveStream::Network, network_->Bitstream(), length);
}

// A packet whose second has passed counts as complete although no newer picture came to close it.
// One still in its own second is closed early only if a split is wanted, that is, with a file open
// or an event running.
void ChannelRecorder::FlushRecording() {
    RequestFileSplit();
    const bool earlierSecond = ring_.Begun() && !SameSecond(ring_.Current().start, captureTime_) &&
                               Ticks(ring_.Current().start) < Ticks(captureTime_);
    if (ring_.Begun() && (earlierSecond || split_)) {
        ring_.NextPacket(captureTime_, true);
        schedule_.TakeOverRequests();
        // The second being filled is written too: its last picture ends the file.
        WriteHeldPackets(captureTime_);
    } else if (!ring_.Begun()) {
        schedule_.TakeOverRequests();
    }
    // A stopped or paused channel records nothing more: its file closes now.
    if (writer_.IsOpen()) {
        writer_.CloseFile(captureTime_);
        split_ = false;
    }
    // Held seconds that were not written are discarded, so nothing from before a pause can enter a
    // file begun after it.
    ring_.Reset();
    pendingAudioBytes_ = 0;
    fileRefused_.store(false, std::memory_order_release);
    status_.store(KVL_RECORD_STATUS_IDLE, std::memory_order_release);
}

}  // namespace rec
