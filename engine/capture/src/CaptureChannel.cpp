#include "rec/CaptureChannel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "Recbase.h"
#include "plat/vboard/BoardInterface.h"
#include "rec/BoardUnpack.h"
#include "rec/CaptureBoard.h"
#include "rec/CaptureHost.h"
#include "rec/EngineValues.h"
#include "plat/pixels/PictureConvert.h"

namespace rec {
namespace {

using plat::vboard::LoadWord;
using plat::vboard::PublishWord;
using plat::vboard::WordAt;

}  // namespace

CaptureChannel::CaptureChannel(int number, CaptureHost& host)
    : number_(number),
      host_(host),
      width_(Engine().width),
      height_(Engine().height),
      lumaSize_(Engine().lumaSize),
      workAudio_(AudioRing::kBytes) {
    for (codec::EdgedPicture& slot : slots_) {
        if (!slot.Allocate(width_, height_)) throw std::bad_alloc();
        slot.Fill(0, 128);
    }

    capture_.run = [this] { CapturePass(); };
    capture_.threadStart = [this] {
        if (pipeline_ != nullptr) pipeline_->OnCaptureStart();
    };
    capture_.threadExit = [this] {
        if (pipeline_ != nullptr) pipeline_->OnCaptureStop();
    };
    capture_.paused = [this] {
        if (pipeline_ != nullptr) pipeline_->OnCapturePaused();
    };
    capture_.SetPriority(plat::ThreadPriority::BelowNormal);
    netStream_.run = [this] {
        if (pipeline_ != nullptr) pipeline_->NetStreamPass();
    };
}

CaptureChannel::~CaptureChannel() { Close(); }

void CaptureChannel::AttachBoard(CaptureBoard* board, int boardChannel, uint8_t* area, int subType) {
    board_ = board;
    boardChannel_ = boardChannel;
    subType_ = subType;
    for (size_t i = 0; i < frameBuffers_.size(); ++i) frameBuffers_[i] = area + plat::vboard::kFrameBufferOffset[i];
    statusWord_ = WordAt(area, plat::vboard::kStatusWordOffset);
    videoWord_ = WordAt(area, plat::vboard::kVideoWordOffset);
    PublishWord(videoWord_, 1);
}

bool CaptureChannel::ConvertFrame(uint32_t status) {
    const uint32_t video = LoadWord(videoWord_);
    const uint32_t previous = videoState_.load(std::memory_order_relaxed);
    bool signalJustLost = false;
    if (video != previous) {
        const int32_t payload[2] = {number_, static_cast<int32_t>(video)};
        host_.PostLog(KVL_LOG_VIDEO_STATE, payload, sizeof payload);
        signalJustLost = previous != 0 && video == 0;
        videoState_.store(video, std::memory_order_relaxed);
    }
    // Clear only the picture we saw; one published meanwhile stays for the next pass.
    if (status & plat::vboard::kStatusReady) plat::vboard::ClearWordIfUnchanged(statusWord_, status);

    if (video != 0) {
        int slot = 0;
        {
            plat::ScopedLock guard(pictureLock_);
            slot = FreeSlot();
        }
        // The driver does not wait for a stalled engine: a picture it rewrote meanwhile is not
        // published (its slot stays free), and the newer one is taken at the next pass.
        if (!TakePicture(status, SlotTarget(slot))) return false;
        plat::ScopedLock guard(pictureLock_);
        previous_ = newest_;
        newest_ = slot;
        ++writeCount_;
        return true;
    }
    plat::ScopedLock guard(pictureLock_);
    ++writeCount_;
    if (signalJustLost) ShowNoSignal();
    return true;
}

plat::pixels::PlanarSource CaptureChannel::SlotSource(int slot) const {
    const codec::EdgedPicture& p = slots_[static_cast<size_t>(slot)];
    return {p.Y(), p.U(), p.V(), p.LumaStride(), p.ChromaStride()};
}

plat::pixels::PlanarTarget CaptureChannel::SlotTarget(int slot) {
    codec::EdgedPicture& p = slots_[static_cast<size_t>(slot)];
    return {p.Y(), p.U(), p.V(), p.LumaStride(), p.ChromaStride()};
}

// Newest, the one before it and the one being coded leave at least one slot free.
static_assert(CaptureChannel::kPictureSlots > 3);

int CaptureChannel::FreeSlot() const {
    for (int slot = 0; slot < kPictureSlots; ++slot) {
        if (slot != newest_ && slot != previous_ && slot != coding_) return slot;
    }
    return -1;  // not reached: there are more slots than roles
}

void CaptureChannel::FillNoSignal(int slot) {
    const uint8_t* noSignal = host_.NoSignalPicture();
    if (noSignal != nullptr) {
        plat::pixels::CopyPlanes(plat::pixels::EnginePictureSource(noSignal, width_, height_), SlotTarget(slot), width_, height_);
    } else {
        slots_[static_cast<size_t>(slot)].Fill(0, 128);
    }
}

// Every slot shows the no-signal picture, the newest and the one before it among them; the slot
// being coded keeps its picture until the pass releases it.
void CaptureChannel::ShowNoSignal() {
    int shown = 0;
    for (int slot = 0; slot < kPictureSlots; ++slot) {
        if (slot == coding_) continue;
        FillNoSignal(slot);
        if (shown == 0) newest_ = slot;
        if (shown == 1) previous_ = slot;
        ++shown;
    }
    codingOwesNoSignal_ = coding_ >= 0;
}

plat::pixels::PlanarSource CaptureChannel::TakeNewestForCoding() {
    plat::ScopedLock guard(pictureLock_);
    coding_ = newest_;
    return SlotSource(coding_);
}

void CaptureChannel::ReleaseCoded() {
    plat::ScopedLock guard(pictureLock_);
    if (codingOwesNoSignal_) FillNoSignal(coding_);
    codingOwesNoSignal_ = false;
    coding_ = -1;
}

// Unpacks the driver's buffer (status & 3) straight into `planes`, so the picture crosses memory
// once. The unpack reads the buffer with relaxed atomic loads; the fence orders them before the
// status word read afterwards, which is at least as new as any rewrite those loads saw. False
// when that word shows that the driver may have rewritten the buffer meanwhile.
bool CaptureChannel::TakePicture(uint32_t status, const plat::pixels::PlanarTarget& planes) {
    namespace vb = plat::vboard;
    const uint32_t taken = status & vb::kStatusBufferMask;
    const uint8_t* frame = frameBuffers_[0] + static_cast<size_t>(taken) * vb::kFrameBufferOffset[1];
    const UnpackPairs unpack = subType_ >= 2 ? BoardUnpack().fourOneOne : BoardUnpack().linePairs;
    unpack(frame, planes, width_, height_, 0, height_ / 2);
    std::atomic_thread_fence(std::memory_order_acquire);
    return !vb::BufferOverwritten(vb::LoadWord(statusWord_), taken);
}

void CaptureChannel::OnFrame() {
    newFrame_.store(true, std::memory_order_release);
    if (Enabled()) capture_.Wake();
}

bool CaptureChannel::Open(bool wan) {
    SetWan(wan);
    const int camera = number_ + 1;
    if (!capture_.Start(true)) {
        std::fprintf(stderr, "camera %d: its capture thread cannot start; it records nothing\n", camera);
        const int32_t payload[2] = {KVL_CAPTURE_FAULT_CHANNEL_NOT_OPENED, camera};
        host_.PostLog(KVL_LOG_CAPTURE_FAULT, payload, sizeof payload);
        return false;
    }
    // Recording goes on without the sub-stream; only viewers of it lose the picture.
    if (wan && !netStream_.Start(true)) {
        std::fprintf(stderr, "camera %d: its network stream thread cannot start; it records, but viewers get no "
                             "live picture of it\n", camera);
        const int32_t payload[2] = {KVL_CAPTURE_FAULT_STREAM_NOT_STARTED, camera};
        host_.PostLog(KVL_LOG_CAPTURE_FAULT, payload, sizeof payload);
    }
    return true;
}

void CaptureChannel::Close() {
    netStream_.Stop();
    capture_.Stop();
}

void CaptureChannel::Enable(bool enable) {
    if (enable) {
        capture_.Resume(true);
        enabled_.store(true, std::memory_order_relaxed);
    } else {
        enabled_.store(false, std::memory_order_relaxed);
        capture_.Pause();
    }
}

void CaptureChannel::SetColor(int parameter, int value) {
    if (board_ != nullptr) board_->QueueColor(boardChannel_, parameter, value);
}

void CaptureChannel::SetAudioGain(int gain) {
    if (board_ != nullptr) board_->QueueAudioGain(boardChannel_, gain);
}

void CaptureChannel::Control(int value) {
    if (board_ != nullptr) board_->ControlChannel(boardChannel_, value);
}

void CaptureChannel::SetMasks(const VideoMask masks[kMasksPerChannel]) {
    plat::ScopedLock guard(pictureLock_);
    for (int i = 0; i < kMasksPerChannel; ++i) masks_[static_cast<size_t>(i)] = masks[i];
}

void CaptureChannel::SetMotion(const int* mask, int sensitivity) {
    const int blocks = (height_ / 16) * (width_ / 16);
    plat::ScopedLock guard(settingsLock_);
    for (int i = 0; i < blocks; ++i) motionMask_[static_cast<size_t>(i)] = mask[i];
    sensitivity_ = sensitivity;
}

void CaptureChannel::GetMotion(int* mask, int* sensitivity) const {
    const int blocks = (height_ / 16) * (width_ / 16);
    plat::ScopedLock guard(settingsLock_);
    if (mask != nullptr) {
        for (int i = 0; i < blocks; ++i) mask[i] = motionMask_[static_cast<size_t>(i)];
    }
    if (sensitivity != nullptr) *sensitivity = sensitivity_;
}

void CaptureChannel::CopyYuv(uint8_t* out) {
    plat::ScopedLock guard(pictureLock_);
    plat::pixels::CopyPlanes(SlotSource(newest_), plat::pixels::EnginePictureTarget(out, width_, height_), width_, height_);
}

void CaptureChannel::CopyRgb(uint8_t* out) {
    plat::ScopedLock guard(pictureLock_);
    plat::pixels::PlanesToRgb24(out, SlotSource(newest_), width_, height_);
}

// The encoder codes the newest slot in place; the frame thread meanwhile unpacks into the other
// slots, so a slow pass costs pictures, never a torn one.
void CaptureChannel::CapturePass() {
    if (!newFrame_.exchange(false, std::memory_order_acq_rel)) return;
    const plat::pixels::PlanarSource slot = TakeNewestForCoding();
    // Released however the pass ends.
    struct Release {
        CaptureChannel* channel;
        ~Release() { channel->ReleaseCoded(); }
    } const release{this};
    const int audioBytes = audio_.Read(workAudio_.data());
    if (pipeline_ == nullptr) return;
    CapturedPicture picture{nullptr, width_, height_, VideoState() != 0, workAudio_.data(), audioBytes};
    picture.planes = slot;
    pipeline_->OnPicture(picture);
}

}  // namespace rec
