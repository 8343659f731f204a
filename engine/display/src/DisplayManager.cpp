/*
 * Picks the renderer for a display mode, hands outside calls to it, and draws the grid one frame
 * per pass. DisplayPass chooses a picture for each tile between BeginFrame and EndFrame, with the
 * renderer lock held. The dirty flags, one per channel, join the two sides: layout changes and
 * restored surfaces set them, and the pass clears one when it draws that channel's no-signal
 * picture. Init comes first, since without an active renderer there is nothing to draw with.
 */
#include "rec/DisplayManager.h"

#include <algorithm>
#include <cstring>

#include "Renderer.h"
#include "plat/pixels/Align.h"
#include "plat/pixels/PictureConvert.h"

namespace rec {

namespace {

// Chroma 128 is neutral, so the picture is a plain grey of the given luma. Both chroma planes
// together take half the luma size: 352 x 288 gives 101376 luma bytes and 50688 chroma bytes.
void FillPicture(uint8_t* picture, int width, int height, uint8_t luma) {
    const size_t lumaSize = static_cast<size_t>(width) * height;
    std::memset(picture, luma, lumaSize);
    std::memset(picture + lumaSize, 128, lumaSize / 2);
}

}  // namespace

DisplayManager::DisplayManager(DisplayHost& host, int width, int height)
    : host_(host), width_(width), height_(height), overlay_(std::make_unique<OverlayRenderer>()),
      offscreen_(std::make_unique<OffscreenRenderer>()) {
    const size_t pictureBytes = static_cast<size_t>(width) * height * 3 / 2;
    // AlignUp skips at most 255 bytes, so with 256 spare an aligned picture still ends inside its
    // slot.
    const size_t slot = pictureBytes + 256;
    // Three pictures, each in its own slot aligned to 256.
    pictureMemory_.resize(3 * slot);
    uint8_t* base = pictureMemory_.data();
    noSignal_ = plat::pixels::AlignUp(base, 256);
    noChannel_ = plat::pixels::AlignUp(base + slot, 256);
    scratch_ = plat::pixels::AlignUp(base + 2 * slot, 256);
    FillPicture(noSignal_, width, height, 0);
    FillPicture(noChannel_, width, height, 48);
    FillPicture(scratch_, width, height, 0);
    MarkAllDirty();
}

// The worker runs DisplayPass on these members, so it has to stop before they are destroyed; the
// base destructor would run too late.
DisplayManager::~DisplayManager() { Stop(); }

void DisplayManager::MarkAllDirty() {
    for (auto& flag : dirty_) flag.store(1, std::memory_order_relaxed);
}

bool DisplayManager::Init(plat::VideoWindow* window, int mode) {
    Renderer* renderer;
    if (mode == kDisplayOverlay1 || mode == kDisplayOverlay2) {
        renderer = overlay_.get();
    } else if (mode == kDisplayYuv || mode == kDisplayRgb) {
        renderer = offscreen_.get();
    } else {
        return false;
    }
    renderer->SetMode(mode);
    active_.store(renderer, std::memory_order_relaxed);
    return renderer->InitDirectDraw(window, host_.DisplayChannelCount(), width_, height_);
}

void DisplayManager::Release() {
    // The pass must not run against released objects.
    Stop();
    Renderer* renderer = active_.load(std::memory_order_relaxed);
    if (!renderer) return;
    renderer->Release();
    renderer->ReleaseDirectDraw();
}

// Drops only the surfaces; the display and the layout stay, so Restore can make the surfaces
// again.
void DisplayManager::Pause() {
    if (Renderer* renderer = active_.load(std::memory_order_relaxed)) renderer->Release();
}

void DisplayManager::Restore() {
    MarkAllDirty();
    if (Renderer* renderer = active_.load(std::memory_order_relaxed)) renderer->Init();
}

void DisplayManager::Refresh() {
    if (Renderer* renderer = active_.load(std::memory_order_relaxed)) renderer->Refresh();
}

bool DisplayManager::SetColourKey(uint32_t key) {
    Renderer* renderer = active_.load(std::memory_order_relaxed);
    if (!renderer) return false;
    renderer->SetColourKey(key);
    return true;
}

bool DisplayManager::SetScreenMode(int split, const int* tileChannels) {
    Renderer* renderer = active_.load(std::memory_order_relaxed);
    const bool accepted = renderer && tileChannels && renderer->SetScreenMode(split, tileChannels);
    host_.OnDisplayLayoutChanged();
    // Set after the renderer has the new layout: earlier, a pass still on the old layout could
    // clear a flag, and the channel's new cell would miss its no-signal picture.
    MarkAllDirty();
    return accepted;
}

void DisplayManager::GetLayout(int* split, int* tileChannels) {
    Renderer* renderer = active_.load(std::memory_order_relaxed);
    if (!renderer) {
        *split = 0;
        return;
    }
    renderer->GetLayout(split, tileChannels);
}

// A null image leaves that picture as it is. A new no-signal picture reaches a channel already
// without signal only once its flag is set again.
void DisplayManager::SetNoVideoImages(const uint8_t* noSignal, const uint8_t* noChannel) {
    if (noSignal) plat::pixels::Rgb24ToPicture(noSignal_, noSignal, width_, height_);
    if (noChannel) plat::pixels::Rgb24ToPicture(noChannel_, noChannel, width_, height_);
}

void DisplayManager::SetBackgroundCallback(DrawBackgroundFn fn, void* user) {
    if (Renderer* renderer = active_.load(std::memory_order_relaxed)) renderer->SetBackgroundCallback(fn, user);
}

void PaintVideoMask(uint8_t* picture, int width, int height, const VideoMask& mask) {
    // Masks come from a settings file: keep them inside the picture.
    const int left = std::clamp(mask.left, 0, width);
    const int right = std::clamp(mask.right, 0, width);
    const int top = std::clamp(mask.top, 0, height);
    const int bottom = std::clamp(mask.bottom, 0, height);
    // Also catches masks wholly outside the picture; a negative width would turn into a huge
    // memset size.
    if (right <= left || bottom <= top) return;
    for (int r = top; r < bottom; ++r) std::memset(picture + static_cast<size_t>(r) * width + left, 0, right - left);
    const int cw = width / 2;
    uint8_t* planeU = picture + static_cast<size_t>(width) * height;
    uint8_t* planeV = planeU + static_cast<size_t>(cw) * (height / 2);
    // Halved to chroma samples: a mask from 10,12 to 14,16 blanks 4 x 4 luma pixels and 2 x 2
    // chroma samples from 5,6.
    const int chromaLeft = left / 2, chromaTop = top / 2;
    const int chromaWidth = (right - left) / 2, chromaHeight = (bottom - top) / 2;
    for (int r = chromaTop; r < chromaTop + chromaHeight; ++r) {
        std::memset(planeU + static_cast<size_t>(r) * cw + chromaLeft, 128, chromaWidth);
        std::memset(planeV + static_cast<size_t>(r) * cw + chromaLeft, 128, chromaWidth);
    }
}

plat::pixels::PlanarSource DisplayManager::Masked(const plat::pixels::PlanarSource& picture, const VideoMask* masks) {
    bool any = false;
    for (int m = 0; m < kMasksPerChannel; ++m) any |= masks[m].enabled != 0;
    // Without masks the channel's own memory is returned uncopied; otherwise the result lives in
    // the one scratch picture and holds only until the next masked tile.
    if (!any) return picture;
    plat::pixels::CopyPlanes(picture, plat::pixels::EnginePictureTarget(scratch_, width_, height_), width_, height_);
    for (int m = 0; m < kMasksPerChannel; ++m) {
        if (masks[m].enabled) PaintVideoMask(scratch_, width_, height_, masks[m]);
    }
    return plat::pixels::EnginePictureSource(scratch_, width_, height_);
}

void DisplayManager::DisplayPass() {
    Renderer* renderer = active_.load(std::memory_order_relaxed);
    if (!renderer) return;
    uint8_t* surface = nullptr;
    int32_t pitch = 0;
    int tileCount = 0;
    if (!renderer->BeginFrame(&surface, &pitch, &tileCount)) {
        // Nothing can be drawn now, so the no-signal cells are due again in the next frame that
        // begins.
        MarkAllDirty();
        return;
    }
    // The renderer lost what it showed (new surfaces or geometry): every tile is drawn again.
    if (renderer->TakeRedrawAll()) MarkAllDirty();
    int layoutSplit = 0;
    std::array<int, kMaxDisplayChannels> tiles;
    renderer->GetLayout(&layoutSplit, tiles.data());  // renderer lock is held: re-entrant
    const int channelCount = host_.DisplayChannelCount();
    for (int i = 0; i < tileCount; ++i) {
        const int c = tiles[i];
        plat::pixels::PlanarSource picture = plat::pixels::EnginePictureSource(noChannel_, width_, height_);
        bool still = false;  // the no-signal picture, drawn once and then kept
        DisplayChannel* channel = (c >= 0 && c < channelCount) ? host_.GetDisplayChannel(c) : nullptr;
        plat::Lock* pictureLock = nullptr;
        if (channel) {
            const bool enabled = channel->DisplayEnabled();
            const bool present = channel->HasVideo();
            // Tested before the enabled flag: a disabled channel shows the no-signal picture
            // without signal and the no-channel picture with it.
            if (!present) {
                // A channel without signal is drawn once, then left as it is.
                if (!dirty_[c].load(std::memory_order_relaxed)) {
                    renderer->KeepTile(i, surface, pitch, noSignal_);
                    continue;
                }
                picture = plat::pixels::EnginePictureSource(noSignal_, width_, height_);
                still = true;
            }
            // Video keeps the flag set, so the first pass after a signal loss draws the no-signal
            // picture and clears it.
            dirty_[c].store(present ? 1 : 0, std::memory_order_relaxed);
            if (enabled && present) {
                pictureLock = &channel->PictureLock();
                pictureLock->Enter();
                const uint32_t written = channel->PictureWriteCount();
                // Afterwards read equals the write count or is one less, matching the two halves:
                // read 0, written 3 gives 3; read 1, written 3 gives 2, in half (2 + 1) % 2 = 1;
                // read 4, written 4 stays 4.
                uint32_t& read = channel->DisplayReadCount();
                // Show the newest picture, or the one before when only one behind.
                if (read + 2 < written || read >= written) {
                    read = written;
                } else {
                    read = read + 1;
                }
                picture = Masked(channel->PictureHalf(static_cast<int>((read + 1) % 2)), channel->VideoMasks());
            }
        }
        if (still) {
            renderer->DrawStillTile(i, surface, pitch, noSignal_);
        } else {
            renderer->DrawPlanes(i, surface, pitch, picture);
        }
        // Held until here because an unmasked picture is drawn straight from the channel's own
        // memory.
        if (pictureLock) pictureLock->Leave();
    }
    renderer->EndFrame();
}

}  // namespace rec
