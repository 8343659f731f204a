#include "rec/CaptureChannel.h"

#include <cstring>

#include "plat/vboard/BoardInterface.h"
#include "rec/Align.h"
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
      workStorage_(new uint8_t[static_cast<size_t>(lumaSize_) * 3 / 2 + 256]),
      packedCopy_(new uint8_t[static_cast<size_t>(lumaSize_) * 3 / 2]),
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
    const size_t packedBytes = static_cast<size_t>(lumaSize_) * 3 / 2;
    // The driver does not wait for a stalled engine: a picture it rewrote meanwhile is dropped,
    // and the newer one it published is taken at the next pass.
    if (video != 0 && !plat::vboard::TakeBuffer(packedCopy_.get(), frameBuffers_[0], plat::vboard::kFrameBufferOffset[1],
                                                packedBytes, status, statusWord_)) {
        return false;
    }
    uint8_t* target = halves_[writeCount_ % 2];
    ++writeCount_;
    if (video != 0) {
        if (subType_ >= 2) {
            UnpackFourOneOne(packedCopy_.get(), target);
        } else {
            UnpackLinePairs(packedCopy_.get(), target);
        }
    } else if (signalJustLost) {
        const uint8_t* noSignal = host_.NoSignalPicture();
        for (uint8_t* half : halves_) {
            if (noSignal != nullptr) {
                std::memcpy(half, noSignal, static_cast<size_t>(lumaSize_) * 3 / 2);
            } else {
                FillBlack(half, lumaSize_);
            }
        }
    }
    return true;
}

// Packed 4:1:1: each line holds groups of six bytes Y0 U Y1 V Y2 Y3 for four pixels; the chroma
// of two lines is averaged into one chroma row.
void CaptureChannel::UnpackFourOneOne(const uint8_t* packed, uint8_t* target) const {
    const int lineBytes = width_ * 3 / 2;
    const int groups = width_ / 4;
    const int chromaWidth = width_ / 2;
    uint8_t* uPlane = target + lumaSize_;
    uint8_t* vPlane = uPlane + lumaSize_ / 4;
    for (int k = 0; k < height_ / 2; ++k) {
        const uint8_t* even = packed + (2 * k) * lineBytes;
        const uint8_t* odd = even + lineBytes;
        uint8_t* yEven = target + (2 * k) * width_;
        uint8_t* yOdd = yEven + width_;
        uint8_t* u = uPlane + k * chromaWidth;
        uint8_t* v = vPlane + k * chromaWidth;
        for (int g = 0; g < groups; ++g) {
            const uint8_t* e = even + 6 * g;
            const uint8_t* o = odd + 6 * g;
            yEven[4 * g] = e[0];
            yEven[4 * g + 1] = e[2];
            yEven[4 * g + 2] = e[4];
            yEven[4 * g + 3] = e[5];
            yOdd[4 * g] = o[0];
            yOdd[4 * g + 1] = o[2];
            yOdd[4 * g + 2] = o[4];
            yOdd[4 * g + 3] = o[5];
            const uint8_t uu = static_cast<uint8_t>((e[1] + o[1]) >> 1);
            const uint8_t vv = static_cast<uint8_t>((e[3] + o[3]) >> 1);
            u[2 * g] = uu;
            u[2 * g + 1] = uu;
            v[2 * g] = vv;
            v[2 * g + 1] = vv;
        }
    }
}

// Line pairs: a line of Y0 U Y1 V groups (two pixels each), then a line of luma only. The
// first and last pairs carry no picture and are shown black.
void CaptureChannel::UnpackLinePairs(const uint8_t* packed, uint8_t* target) const {
    const int pairBytes = width_ * 3;
    const int chromaWidth = width_ / 2;
    const int pairs = height_ / 2;
    uint8_t* uPlane = target + lumaSize_;
    uint8_t* vPlane = uPlane + lumaSize_ / 4;
    for (int k = 0; k < pairs; ++k) {
        uint8_t* yEven = target + (2 * k) * width_;
        uint8_t* yOdd = yEven + width_;
        uint8_t* u = uPlane + k * chromaWidth;
        uint8_t* v = vPlane + k * chromaWidth;
        if (k == 0 || k == pairs - 1) {
            std::memset(yEven, 0, static_cast<size_t>(width_) * 2);
            std::memset(u, 128, static_cast<size_t>(chromaWidth));
            std::memset(v, 128, static_cast<size_t>(chromaWidth));
            continue;
        }
        const uint8_t* line = packed + k * pairBytes;
        for (int i = 0; i < width_; ++i) yEven[i] = line[2 * i];
        std::memcpy(yOdd, line + 2 * width_, static_cast<size_t>(width_));
        for (int i = 0; i < chromaWidth; ++i) {
            u[i] = line[4 * i + 1];
            v[i] = line[4 * i + 3];
        }
    }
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

void CaptureChannel::CopyRgb(uint8_t* out) {
    plat::ScopedLock guard(pictureLock_);
    PictureToRgb24(out, NewestHalf(), width_, height_);
}

void CaptureChannel::CapturePass() {
    if (!newFrame_.exchange(false, std::memory_order_acq_rel)) return;
    {
        plat::ScopedLock guard(pictureLock_);
        std::memcpy(workPicture_, NewestHalf(), static_cast<size_t>(lumaSize_) * 3 / 2);
    }
    const int audioBytes = audio_.Read(workAudio_.data());
    if (pipeline_ == nullptr) return;
    CapturedPicture picture{workPicture_, width_, height_, VideoState() != 0, workAudio_.data(), audioBytes};
    pipeline_->OnPicture(picture);
}

}  // namespace rec
