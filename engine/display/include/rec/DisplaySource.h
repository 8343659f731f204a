#pragma once
#include <cstdint>

#include "plat/Dc.h"
#include "plat/Geometry.h"
#include "plat/Lock.h"
#include "plat/pixels/PlanarPicture.h"

namespace rec {

// One privacy mask of a channel in picture pixels, right and bottom exclusive.
struct VideoMask {
    int32_t enabled;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
inline constexpr int kMasksPerChannel = 4;

// The display modes.
inline constexpr int kDisplayOverlay1 = 0;
inline constexpr int kDisplayOverlay2 = 1;
inline constexpr int kDisplayYuv = 2;
inline constexpr int kDisplayRgb = 3;

inline constexpr int kMaxDisplayChannels = 32;
inline constexpr uint32_t kDefaultColourKey = plat::kStandardColourKey;

// The draw-background callback: the caller's word, the back surface's device context and the
// area drawn (the window's client area on the back surface). Runs on the display thread.
using DrawBackgroundFn = void (*)(void* user, plat::Dc** dc, plat::Rect* area);

// What the display pass reads of one capture channel.
class DisplayChannel {
public:
    virtual ~DisplayChannel() = default;
    virtual bool DisplayEnabled() const = 0;  // the channel's enabled flag
    virtual bool HasVideo() const = 0;        // its video word is nonzero
    virtual plat::Lock& PictureLock() = 0;
    // The next three only under the picture lock.
    virtual uint32_t PictureWriteCount() const = 0;
    virtual uint32_t& DisplayReadCount() = 0;
    // Half (write count + 1) % 2 is the newest picture, the other half the one before it. The
    // chroma pitch is half the luma pitch.
    virtual plat::pixels::PlanarSource PictureHalf(int half) const = 0;
    // The channel's four masks, read without a lock.
    virtual const VideoMask* VideoMasks() const = 0;
};

// What the display needs of the engine.
class DisplayHost {
public:
    virtual ~DisplayHost() = default;
    virtual int DisplayChannelCount() const = 0;
    // Null for a channel that does not exist.
    virtual DisplayChannel* GetDisplayChannel(int channel) = 0;
    // After every layout request, accepted or not (the capture boards re-arm large boards).
    virtual void OnDisplayLayoutChanged() {}
};

}  // namespace rec
