#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "rec/DisplaySource.h"
#include "plat/pixels/PictureConvert.h"
#include "plat/pixels/PlanarPicture.h"

namespace testing_display {

inline constexpr int kW = 352;
inline constexpr int kH = 288;
inline constexpr size_t kPictureBytes = kW * kH * 3 / 2;

// An engine picture of one solid colour.
inline std::vector<uint8_t> SolidPicture(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb(kW * kH * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    std::vector<uint8_t> picture(kPictureBytes);
    plat::pixels::Rgb24ToPicture(picture.data(), rgb.data(), kW, kH);
    return picture;
}

// The 32-bit pixel the engine's converter makes of a picture's pixel (x, y).
inline uint32_t ConvertedPixel(const std::vector<uint8_t>& picture, int x, int y) {
    std::vector<uint8_t> out(kW * kH * 4);
    plat::pixels::PictureToRgb32(out.data(), kW * 4, picture.data(), kW, kH);
    uint32_t p;
    std::memcpy(&p, out.data() + (static_cast<size_t>(y) * kW + x) * 4, 4);
    return p;
}

// Keeps its two pictures at wider pitches than an engine picture's, as a capture channel keeps its
// slots in the encoder's layout, so the display must follow the pitches it is given.
class FakeChannel : public rec::DisplayChannel {
public:
    static constexpr int kLumaPitch = kW + 64;
    static constexpr int kChromaPitch = kLumaPitch / 2;
    static constexpr size_t kHalfBytes = static_cast<size_t>(kLumaPitch) * kH * 3 / 2;

    FakeChannel() : buffer_(2 * kHalfBytes, 0) { std::memset(masks_, 0, sizeof masks_); }

    bool DisplayEnabled() const override { return enabled; }
    bool HasVideo() const override { return video; }
    plat::Lock& PictureLock() override { return lock_; }
    uint32_t PictureWriteCount() const override { return writeCount_; }
    uint32_t& DisplayReadCount() override { return readCount_; }
    plat::pixels::PlanarSource PictureHalf(int half) const override {
        const uint8_t* y = buffer_.data() + half * kHalfBytes;
        const uint8_t* u = y + static_cast<size_t>(kLumaPitch) * kH;
        return {y, u, u + static_cast<size_t>(kChromaPitch) * (kH / 2), kLumaPitch, kChromaPitch};
    }
    const rec::VideoMask* VideoMasks() const override { return masks_; }

    // As the board's frame thread does: into half (write count mod 2), then count it.
    void Deliver(const std::vector<uint8_t>& picture) {
        plat::ScopedLock guard(lock_);
        const plat::pixels::PlanarSource half = PictureHalf(static_cast<int>(writeCount_ % 2));
        const plat::pixels::PlanarTarget into{const_cast<uint8_t*>(half.y), const_cast<uint8_t*>(half.u),
                                     const_cast<uint8_t*>(half.v), half.lumaPitch, half.chromaPitch};
        plat::pixels::CopyPlanes(plat::pixels::EnginePictureSource(picture.data(), kW, kH), into, kW, kH);
        ++writeCount_;
    }

    bool enabled = true;
    bool video = true;
    rec::VideoMask masks_[rec::kMasksPerChannel];

private:
    plat::Lock lock_;
    std::vector<uint8_t> buffer_;
    uint32_t writeCount_ = 0;
    uint32_t readCount_ = 0;
};

class FakeHost : public rec::DisplayHost {
public:
    explicit FakeHost(int count) {
        for (int i = 0; i < count; ++i) channels.push_back(std::make_unique<FakeChannel>());
    }
    int DisplayChannelCount() const override { return static_cast<int>(channels.size()); }
    rec::DisplayChannel* GetDisplayChannel(int c) override {
        return c >= 0 && c < DisplayChannelCount() ? channels[c].get() : nullptr;
    }
    void OnDisplayLayoutChanged() override { ++layoutChanges; }

    std::vector<std::unique_ptr<FakeChannel>> channels;
    int layoutChanges = 0;
};

}  // namespace testing_display
