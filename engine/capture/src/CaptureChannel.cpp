#include "rec/CaptureChannel.h"

#include <algorithm>
#include <cstring>

#include "plat/vboard/BoardInterface.h"
#include "rec/Align.h"
#include "rec/BoardUnpack.h"
#include "rec/CaptureBoard.h"
#include "rec/CaptureHost.h"
#include "rec/EngineValues.h"
#include "rec/PictureConvert.h"

namespace rec {
namespace {

using plat::vboard::LoadWord;
using plat::vboard::PublishWord;
using plat::vboard::WordAt;

void FillBlack(uint8_t* picture, int lumaSize) {
    std::memset(picture, 0, static_cast<size_t>(lumaSize));
    std::memset(picture + lumaSize, 128, static_cast<size_t>(lumaSize / 2));
}

}  // namespace

CaptureChannel::CaptureChannel(int number, CaptureHost& host)
    : number_(number),
      host_(host),
      width_(Engine().width),
      height_(Engine().height),
      lumaSize_(Engine().lumaSize),
      doubleBufferStorage_(new uint8_t[static_cast<size_t>(lumaSize_) * 3 + 5120]),
      packedPairs_(new uint8_t[static_cast<size_t>(Engine().width) * 3 * kPairsPerTake]),
      workStorage_(new uint8_t[static_cast<size_t>(lumaSize_) * 3 / 2 + 256]),
      workAudio_(AudioRing::kBytes) {
    halves_[0] = AlignUp(doubleBufferStorage_.get(), 4096);
    halves_[1] = halves_[0] + lumaSize_ * 3 / 2;
    FillBlack(halves_[0], lumaSize_);
    FillBlack(halves_[1], lumaSize_);
    workPicture_ = AlignUp(workStorage_.get(), 256);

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
        host_.PostLog(1501, payload, sizeof payload);
        signalJustLost = previous != 0 && video == 0;
        videoState_.store(video, std::memory_order_relaxed);
    }
    // Clear only the picture we saw; one published meanwhile stays for the next pass.
    if (status & plat::vboard::kStatusReady) plat::vboard::ClearWordIfUnchanged(statusWord_, status);

    plat::ScopedLock guard(pictureLock_);
    const size_t pictureBytes = static_cast<size_t>(lumaSize_) * 3 / 2;
    uint8_t* target = halves_[writeCount_ % 2];
    if (video != 0) {
        // The driver does not wait for a stalled engine: a picture it rewrote meanwhile is
        // dropped, and the newer one it published is taken at the next pass. The half it was
        // unpacked into is the one shown while the display runs a picture behind, so it gets
        // the newest picture back.
        if (!TakePicture(status, target)) {
            std::memcpy(target, halves_[(writeCount_ + 1) % 2], pictureBytes);
            return false;
        }
        ++writeCount_;
        return true;
    }
    ++writeCount_;
    if (signalJustLost) {
        const uint8_t* noSignal = host_.NoSignalPicture();
        for (uint8_t* half : halves_) {
            if (noSignal != nullptr) {
                std::memcpy(half, noSignal, pictureBytes);
            } else {
                FillBlack(half, lumaSize_);
            }
        }
    }
    return true;
}

// Takes the driver's buffer (status & 3) a few line pairs at a time and unpacks each part while
// it is still in the cache, so the picture crosses memory once on its way into `target`. False
// when the status word read afterwards shows that the driver may have rewritten the buffer.
bool CaptureChannel::TakePicture(uint32_t status, uint8_t* target) {
    namespace vb = plat::vboard;
    const uint32_t taken = status & vb::kStatusBufferMask;
    uint8_t* frame = frameBuffers_[0] + static_cast<size_t>(taken) * vb::kFrameBufferOffset[1];
    const UnpackPairs unpack = subType_ >= 2 ? BoardUnpack().fourOneOne : BoardUnpack().linePairs;
    const PlanarTarget planes = EnginePictureTarget(target, width_, height_);
    const size_t pairBytes = static_cast<size_t>(width_) * 3;
    const int pairs = height_ / 2;
    for (int first = 0; first < pairs; first += kPairsPerTake) {
        const int end = std::min(pairs, first + kPairsPerTake);
        vb::CopyFromShared(packedPairs_.get(), frame + static_cast<size_t>(first) * pairBytes,
                           static_cast<size_t>(end - first) * pairBytes);
        unpack(packedPairs_.get(), planes, width_, height_, first, end);
    }
    return !vb::BufferOverwritten(vb::LoadWord(statusWord_), taken);
}

void CaptureChannel::OnFrame() {
    newFrame_.store(true, std::memory_order_release);
    if (Enabled()) capture_.Wake();
}

bool CaptureChannel::Open(bool wan) {
    SetWan(wan);
    if (!capture_.Start(true)) return false;
    if (wan) netStream_.Start(true);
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
    std::memcpy(out, NewestHalf(), static_cast<size_t>(lumaSize_) * 3 / 2);
}

void CaptureChannel::CopyNewest(const PlanarTarget& into) {
    plat::ScopedLock guard(pictureLock_);
    CopyPlanes(EnginePictureSource(NewestHalf(), width_, height_), into, width_, height_);
}

void CaptureChannel::CopyRgb(uint8_t* out) {
    plat::ScopedLock guard(pictureLock_);
    PictureToRgb24(out, NewestHalf(), width_, height_);
}

void CaptureChannel::CapturePass() {
    if (!newFrame_.exchange(false, std::memory_order_acq_rel)) return;
    // Straight into the pipeline's own input (the encoder's picture) when it names one.
    const PlanarTarget input = pipeline_ != nullptr ? pipeline_->PictureInput(width_, height_) : PlanarTarget{};
    const PlanarTarget into = input.y != nullptr ? input : EnginePictureTarget(workPicture_, width_, height_);
    CopyNewest(into);
    const int audioBytes = audio_.Read(workAudio_.data());
    if (pipeline_ == nullptr) return;
    CapturedPicture picture{nullptr, width_, height_, VideoState() != 0, workAudio_.data(), audioBytes};
    picture.planes = AsSource(into);
    picture.inPipelineInput = input.y != nullptr;
    pipeline_->OnPicture(picture);
}

}  // namespace rec
