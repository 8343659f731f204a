#pragma once
// Rate control of one stream: a quality index picks a byte rate and a quantiser range, and
// the quantiser follows the size of each coded picture against the bytes-per-picture target.
#include "plat/Lock.h"

namespace encoder {

constexpr int kQualityIndexCount = 10;
constexpr int kDefaultQualityIndex = 3;
constexpr int kDefaultQuantiser = 4;

// Bits per second by quality index 1..10 (index 7 repeats index 4's rate).
int QualityBitRate(int index);
// Quantiser range by quality index 1..10.
int QualityLowestQuantiser(int index);
int QualityHighestQuantiser(int index);
// The main stream's quality index for KvlSetVideoQuality's quality 0..5; 0 for anything else.
int MainStreamQualityIndex(int quality);
// The network stream's quality index for KvlNetSetVideoQuality's quality.
int NetworkStreamQualityIndex(int quality);

class RateControl {
public:
    // frameRate: the video standard's 25 (PAL) or 30 (NTSC).
    explicit RateControl(int frameRate = 25);

    // Every operation holds this lock; by default the control's own. A channel may share
    // its recorder's lock (set before any other thread uses the control).
    void UseLock(plat::Lock& lock) { lock_ = &lock; }

    void SetQuality(int index);         // clamped to 1..10; quantiser back to 4
    void SetFrameRate(int framesPerSecond);  // divisor = rate + 7; quantiser back to 4
    int PickQuantiser(bool key);        // current + key, within the index's range
    int Update(int quantiser, bool key, long bytes);

    int QualityIndex() const;
    int ByteRate() const;
    int FrameDivisor() const;
    double BytesPerPicture() const;
    int CurrentQuantiser() const;

private:
    void Recompute() { bytesPerPicture_ = static_cast<double>(byteRate_) / frameDivisor_; }

    plat::Lock ownLock_;
    plat::Lock* lock_ = &ownLock_;
    int qualityIndex_ = kDefaultQualityIndex;
    int byteRate_;
    int frameDivisor_;
    double bytesPerPicture_ = 0;
    int quantiser_ = kDefaultQuantiser;
};

}  // namespace encoder
