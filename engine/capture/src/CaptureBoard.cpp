/*
 * Runs one capture board through its driver, using three workers. The poll worker asks the driver
 * for news, looks for ready bits in the shared memory and wakes the frame worker, which hands out
 * audio and has the channels convert their pictures. Colour, gain and group tick commands pass
 * through a locked queue to the command worker. The constructor opens the board and locates the
 * shared areas; channels must be attached before the frame worker starts, because it reads their
 * table without a lock.
 */
#include "rec/CaptureBoard.h"

#include <cstdio>
#include <cstring>

#include "plat/MessageBox.h"
#include "plat/SystemTime.h"
#include "plat/vboard/BoardInterface.h"
#include "rec/CaptureHost.h"

namespace rec {
namespace vb = plat::vboard;

// Reports trouble through failed_ instead of throwing, and only prepares the workers; StartPolling
// and StartFrames launch them.
CaptureBoard::CaptureBoard(plat::dev::DeviceHandle device, int index, int standard, CaptureHost& host)
    : device_(device), index_(index), host_(host) {
    poll_.run = [this] { PollPass(); };
    // Capture is switched on and off along with the poll worker, so stopping only the frame worker
    // leaves the board capturing.
    poll_.threadStart = [this] {
        uint32_t on[2] = {vb::kCmdCapture, 1};
        Send(on, sizeof on);
    };
    poll_.threadExit = [this] {
        uint32_t off[2] = {vb::kCmdCapture, 0};
        Send(off, sizeof off);
    };
    frame_.run = [this] { FramePass(); };
    command_.run = [this] { CommandPass(); };

    // Request and answer share this buffer: the driver writes type, error, channel count and area
    // offsets back into it.
    uint32_t open[vb::kOpenSize / 4] = {};
    open[0] = vb::kCmdOpen;
    open[vb::kOpenStandardWord] = static_cast<uint32_t>(standard);
    // A refused call counts as a failed board rather than one without channels.
    const bool answered = Send(open, sizeof open);
    type_ = static_cast<int>(open[vb::kOpenTypeWord]);
    subType_ = static_cast<int>(open[vb::kOpenSubTypeWord]);
    const uint32_t error = answered ? open[vb::kOpenErrorWord] : 0xFFFFFFFFu;
    const int32_t count = static_cast<int32_t>(open[vb::kOpenChannelCountWord]);
    if (error != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "error : 0x%08x", error);
        plat::ShowMessageBox(text, nullptr);
        failed_ = true;
        return;
    }
    uint8_t* base = plat::dev::DeviceSharedBase(device_);
    // The count is checked before it is used as an index into the answer and areas_. Zero passes:
    // such a board is valid but has no areas.
    if (count < 0 || count > vb::kMaxBoardChannels || base == nullptr) {
        std::fprintf(stderr, "capture board %d reports %d channels; not used\n", index, count);
        failed_ = true;
        return;
    }
    channelCount_ = count;
    for (int j = 0; j < count; ++j) areas_[static_cast<size_t>(j)] = base + open[vb::kOpenFirstAreaWord + j];
    // The board's audio lies in the first channel's area. Without channels there is none, and the
    // audio code tests audioStatus_ for null.
    if (count > 0) {
        audioArea_ = areas_[0] + vb::kAudioBlockOffset;
        audioStatus_ = vb::WordAt(areas_[0], vb::kAudioStatusOffset);
    }
    // The identity is optional: a refused call does not make the board fail.
    uint32_t identity[vb::kIdentitySize / 4] = {vb::kCmdIdentity};
    if (Send(identity, sizeof identity)) {
        std::memcpy(&identity_, reinterpret_cast<uint8_t*>(identity) + vb::kIdentityOffset, sizeof identity_);
    }
}

// The workers send commands through the device, so all of them stop before the close command and
// the handle's release. This also runs for a board that failed to open.
CaptureBoard::~CaptureBoard() {
    frame_.Stop();
    poll_.Stop();
    command_.Stop();
    uint32_t close[1] = {vb::kCmdClose};
    Send(close, sizeof close);
    plat::dev::CloseDevice(device_);
}

bool CaptureBoard::Send(void* buffer, uint32_t size) {
    return plat::dev::DeviceIoControl(device_, vb::kIoctlCaptureBoard, buffer, size);
}

// Keeps a plain pointer; the caller owns the channel. The index must be below the board's channel
// count.
void CaptureBoard::AddChannel(int boardChannel, CaptureChannel* channel) {
    channels_[static_cast<size_t>(boardChannel)] = channel;
    channel->AttachBoard(this, boardChannel, areas_[static_cast<size_t>(boardChannel)], subType_);
}

// Starts both workers or neither: if the command worker fails, polling is stopped again.
bool CaptureBoard::StartPolling() {
    if (!poll_.Start(false)) return false;
    if (command_.Start(true)) return true;
    poll_.Stop();
    return false;
}

// Polling stops first because its passes queue commands and wake the command worker.
void CaptureBoard::StopPolling() {
    poll_.Stop();
    command_.Stop();
}

bool CaptureBoard::StartFrames() { return frame_.Start(true); }

void CaptureBoard::StopFrames() { frame_.Stop(); }

void CaptureBoard::SetLivePriorities() {
    poll_.SetPriority(plat::ThreadPriority::AboveNormal);
    frame_.SetPriority(plat::ThreadPriority::TimeCritical);
}

// Only the low byte of the value is sent, so 300 becomes 44. The parameter sits in word 3, where
// QueueCommand looks for it.
void CaptureBoard::QueueColor(int boardChannel, int parameter, int value) {
    const uint32_t words[5] = {vb::kCmdColor, static_cast<uint32_t>(boardChannel), 0, static_cast<uint32_t>(parameter),
                               static_cast<uint32_t>(value) & 0xFF};
    QueueCommand(words, 5);
}

void CaptureBoard::QueueAudioGain(int boardChannel, int gain) {
    const uint32_t words[3] = {vb::kCmdAudioGain, static_cast<uint32_t>(boardChannel), static_cast<uint32_t>(gain) & 0xFF};
    QueueCommand(words, 3);
}

// Sent at once on the caller's thread, past the queue; boards with a subtype below 3 ignore it.
void CaptureBoard::ControlChannel(int boardChannel, int value) {
    if (subType_ < 3) return;
    uint32_t words[4] = {vb::kCmdChannelControl, static_cast<uint32_t>(boardChannel), static_cast<uint32_t>(value), 0};
    Send(words, sizeof words);
}

// A command being sent is no longer counted, as CommandPass removes it first.
int CaptureBoard::QueuedCommands() {
    plat::ScopedLock guard(queueLock_);
    return queued_;
}

// Keeps at most one pending command per channel and setting: a newer one replaces the queued
// one in place, so the driver only ever gets the latest value.
void CaptureBoard::QueueCommand(const uint32_t* words, int count) {
    {
        plat::ScopedLock guard(queueLock_);
        if (queued_ == kQueueEntries) return;
        Command* slot = nullptr;
        for (int i = 0; i < queued_ && slot == nullptr; ++i) {
            Command& entry = queue_[static_cast<size_t>(i)];
            // Word 1 is the channel, or the group for a tick, so unsent ticks of one group also
            // collapse into one.
            if (entry[0] != words[0] || entry[1] != words[1]) continue;
            // Colour commands must match in parameter too: parameters 1 and 2 of one channel take
            // two entries, parameter 1 twice takes one.
            if (words[0] == vb::kCmdColor && entry[3] != words[3]) continue;
            slot = &entry;
        }
        if (slot == nullptr) slot = &queue_[static_cast<size_t>(queued_++)];
        // The whole entry is sent later, so words the command does not use must be zero and not
        // left from an older one.
        slot->fill(0);
        for (int i = 0; i < count; ++i) (*slot)[static_cast<size_t>(i)] = words[i];
    }
    command_.Wake();  // after the queue lock, as the queue lock comes before the worker's
}

// Drains the queue in order, including commands added meanwhile. Sending happens outside the lock,
// so a slow driver call does not block those who queue.
void CaptureBoard::CommandPass() {
    for (;;) {
        Command entry;
        {
            plat::ScopedLock guard(queueLock_);
            if (queued_ == 0) return;
            entry = queue_[0];
            for (int i = 1; i < queued_; ++i) queue_[static_cast<size_t>(i - 1)] = queue_[static_cast<size_t>(i)];
            --queued_;
        }
        if (entry[0] == vb::kCmdColor || entry[0] == vb::kCmdGroupTick || entry[0] == vb::kCmdAudioGain) {
            Send(entry.data(), sizeof entry);
        }
    }
}

void CaptureBoard::PollPass() {
    const SYSTEMTIME now = plat::GetLocalTime();
    // Testing for a change rather than an increase also catches the step from 59 to 0.
    if (now.wSecond != lastTickSecond_) {
        // One tick per full group of four channels: 16 channels give groups 0 to 3, fewer than
        // four give none.
        for (int group = 0; group < channelCount_ / 4; ++group) {
            const uint32_t words[2] = {vb::kCmdGroupTick, static_cast<uint32_t>(group)};
            QueueCommand(words, 2);
        }
        lastTickSecond_ = now.wSecond;
    }
    uint32_t poll[1] = {vb::kCmdPoll};
    Send(poll, sizeof poll);

    // One ready bit, in audio or any channel, is enough; the search ends there, as FramePass
    // checks each status itself.
    bool fresh = audioStatus_ != nullptr && (vb::LoadWord(audioStatus_) & vb::kStatusReady) != 0;
    for (int j = 0; j < channelCount_ && !fresh; ++j) {
        fresh = (vb::LoadWord(vb::WordAt(areas_[static_cast<size_t>(j)], vb::kStatusWordOffset)) & vb::kStatusReady) != 0;
    }
    if (!fresh) return;
    // Set before the wake, so that the woken worker finds it; the release pairs with the exchange
    // in FramePass.
    newData_.store(true, std::memory_order_release);
    frame_.Wake();
}

void CaptureBoard::HandOutAudio() {
    if (audioStatus_ == nullptr) return;
    const uint32_t status = vb::LoadWord(audioStatus_);
    if ((status & vb::kStatusReady) == 0) return;
    // Cleared before the copy, and only if still the value read, so that a newer status from the
    // driver is not lost.
    vb::ClearWordIfUnchanged(audioStatus_, status);
    // A block the driver rewrote while it was being copied is dropped; its successor follows.
    const uint8_t* block = audioBlock_.data();
    if (!vb::TakeBuffer(audioBlock_.data(), audioArea_, vb::kAudioBlockStride, audioBlock_.size(), status, audioStatus_))
        return;
    const bool reversedGroups = type_ == 6 && channelCount_ <= 8;
    const int slots = channelCount_ < static_cast<int>(vb::kAudioSlots) ? channelCount_ : static_cast<int>(vb::kAudioSlots);
    uint8_t samples[vb::kAudioSamplesPerBlock];
    for (int slot = 0; slot < slots; ++slot) {
        // Reversed groups map slots 0, 1, 2, 3 to channels 3, 2, 1, 0 and slot 4 to channel 7.
        const int target = reversedGroups ? 4 * (slot / 4) + 3 - slot % 4 : slot;
        if (target >= channelCount_) continue;  // a group of four only partly present
        CaptureChannel* channel = channels_[static_cast<size_t>(target)];
        if (channel == nullptr) continue;
        for (uint32_t j = 0; j < vb::kAudioSamplesPerBlock; ++j) {
            // Samples are interleaved by slot, so one slot's samples lie kAudioSlots bytes apart.
            // Flipping the top bit converts between signed and unsigned 8-bit sound: 0x00 becomes
            // 0x80.
            samples[j] = static_cast<uint8_t>(block[static_cast<uint32_t>(slot) + vb::kAudioSlots * j] ^ 0x80);
        }
        channel->Audio().Write(samples, static_cast<int>(vb::kAudioSamplesPerBlock));
        host_.WriteLiveAudio(channel->Number(), samples, static_cast<int>(vb::kAudioSamplesPerBlock));
    }
}

void CaptureBoard::FramePass() {
    // Taking the flag also clears it: a wake without news ends here, and news arriving during this
    // pass sets it again for the next.
    if (!newData_.exchange(false, std::memory_order_acq_rel)) return;
    HandOutAudio();

    // Read before any conversion, because it also sets the pace for channels without a signal.
    const uint32_t firstStatus =
        channelCount_ > 0 ? vb::LoadWord(vb::WordAt(areas_[0], vb::kStatusWordOffset)) : 0;
    const bool firstChannelNew = (firstStatus & vb::kStatusReady) != 0;
    // Only the first board wakes the display, so several boards do not each do so.
    if (index_ == 0 && firstChannelNew) {
        // Let the display take the previous pictures while this thread converts the new ones.
        host_.WakeDisplay();
        plat::YieldSlice();
    }
    std::array<bool, KVL_MAX_CHANNELS> converted{};
    for (int j = 0; j < channelCount_; ++j) {
        CaptureChannel* channel = channels_[static_cast<size_t>(j)];
        if (channel == nullptr) continue;
        uint8_t* area = areas_[static_cast<size_t>(j)];
        const uint32_t status = vb::LoadWord(vb::WordAt(area, vb::kStatusWordOffset));
        const bool noSignal = vb::LoadWord(vb::WordAt(area, vb::kVideoWordOffset)) == 0;
        // A channel without a signal need not report ready; it is converted whenever the first
        // channel has a new picture.
        if ((status & vb::kStatusReady) != 0 || (noSignal && firstChannelNew)) {
            converted[static_cast<size_t>(j)] = channel->ConvertFrame(status);
        }
    }
    // Follow-up work waits until all conversions are done, so it does not delay reading buffers
    // that the driver may rewrite.
    for (int j = 0; j < channelCount_; ++j) {
        if (converted[static_cast<size_t>(j)]) channels_[static_cast<size_t>(j)]->OnFrame();
    }
}

}  // namespace rec
