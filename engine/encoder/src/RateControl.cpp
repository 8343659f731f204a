/*
 * Chooses the quantiser for each picture from a quality index and the sizes of pictures already
 * coded. The index selects a bit rate and a narrow quantiser range; PickQuantiser gives the value
 * to code with, and Update then compares the coded size with bytesPerPicture_ and adjusts the
 * value for the next pick. Update may step outside the range, as the next PickQuantiser clamps it.
 */
#include "encoder/RateControl.h"

#include <algorithm>

namespace encoder {
namespace {

constexpr int kBitRates[kQualityIndexCount] = {1310720, 819200, 458752, 327680, 229376,
                                               163840,  327680, 131072, 81920,  32768};
constexpr int kLowest[kQualityIndexCount] = {2, 3, 4, 5, 6, 7, 5, 7, 9, 12};
constexpr int kHighest[kQualityIndexCount] = {3, 4, 5, 6, 7, 8, 6, 8, 10, 13};
constexpr int kFrameDivisorExtra = 7;

// Turns a quality index counted from 1 into a table position; 0 or less reads the first entry.
int Clamped(int index) { return std::clamp(index, 1, kQualityIndexCount) - 1; }

}  // namespace

int QualityBitRate(int index) { return kBitRates[Clamped(index)]; }
int QualityLowestQuantiser(int index) { return kLowest[Clamped(index)]; }
int QualityHighestQuantiser(int index) { return kHighest[Clamped(index)]; }

int MainStreamQualityIndex(int quality) {
    static constexpr int map[6] = {1, 1, 2, 3, 4, 5};
    // Qualities 0 and 1 share index 1; one outside 0 to 5 gives 0, which the lookups clamp to 1.
    return quality >= 0 && quality <= 5 ? map[quality] : 0;
}

int NetworkStreamQualityIndex(int quality) { return std::clamp(quality + 7, 1, kQualityIndexCount); }

RateControl::RateControl(int frameRate)
    : byteRate_(QualityBitRate(kDefaultQualityIndex) / 8), frameDivisor_(frameRate + kFrameDivisorExtra) {
    Recompute();
}

void RateControl::SetQuality(int index) {
    plat::ScopedLock guard(*lock_);
    qualityIndex_ = std::clamp(index, 1, kQualityIndexCount);
    byteRate_ = QualityBitRate(qualityIndex_) / 8;
    quantiser_ = kDefaultQuantiser;
    Recompute();
}

void RateControl::SetFrameRate(int framesPerSecond) {
    plat::ScopedLock guard(*lock_);
    // The floor keeps the divisor positive, as a rate of -7 would make it 0.
    frameDivisor_ = std::max(framesPerSecond + kFrameDivisorExtra, 1);
    quantiser_ = kDefaultQuantiser;
    Recompute();
}

int RateControl::PickQuantiser(bool key) {
    plat::ScopedLock guard(*lock_);
    quantiser_ = std::clamp(quantiser_ + (key ? 1 : 0), QualityLowestQuantiser(qualityIndex_),
                            QualityHighestQuantiser(qualityIndex_));
    return quantiser_;
}

int RateControl::Update(int quantiser, bool key, long bytes) {
    plat::ScopedLock guard(*lock_);
    // A key picture counts at a third of its size: with a target of 1,000 bytes, 6,300 count as
    // 2,100 and raise the quantiser, while 1,900 count as 633 and lower it.
    const double measured = static_cast<double>(key ? bytes / 3 : bytes);
    if (measured > 2 * bytesPerPicture_) {
        ++quantiser;
    } else if (measured < 0.65 * bytesPerPicture_) {
        --quantiser;
    }
    quantiser_ = quantiser;
    return quantiser_;
}

int RateControl::QualityIndex() const {
    plat::ScopedLock guard(*lock_);
    return qualityIndex_;
}
int RateControl::ByteRate() const {
    plat::ScopedLock guard(*lock_);
    return byteRate_;
}
int RateControl::FrameDivisor() const {
    plat::ScopedLock guard(*lock_);
    return frameDivisor_;
}
double RateControl::BytesPerPicture() const {
    plat::ScopedLock guard(*lock_);
    return bytesPerPicture_;
}
int RateControl::CurrentQuantiser() const {
    plat::ScopedLock guard(*lock_);
    return quantiser_;
}

}  // namespace encoder
