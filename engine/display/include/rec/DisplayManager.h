#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "plat/VideoWindow.h"
#include "rec/DisplaySource.h"
#include "rec/Worker.h"

namespace rec {

class Renderer;
class OverlayRenderer;
class OffscreenRenderer;

// Draws the live view: a square grid of 1, 4, 9, 16 or 25 tiles, each one channel's newest
// picture, the no-signal picture or the no-channel picture, through the renderer the display
// mode selects. Its worker pass (DisplayPass) draws one frame per wake-up.
//
// Lock order: the renderer lock, then a channel's picture lock. The GUI thread's calls take the
// renderer lock and so wait for a frame in progress; the display thread never waits for the GUI.
class DisplayManager : public Worker {
public:
    DisplayManager(DisplayHost& host, int width, int height);
    ~DisplayManager() override;

    // Modes 0 and 1: overlay renderer; 2 and 3: off-screen renderer; others fail.
    bool Init(plat::VideoWindow* window, int mode);
    // Stops the display worker, then drops every display object; the renderer stays selected
    // and later calls find nothing to draw with.
    void Release();
    void Pause();
    void Restore();
    void Refresh();
    bool SetColourKey(uint32_t key);
    // tileChannels holds split entries; channels the engine does not have become empty cells.
    bool SetScreenMode(int split, const int* tileChannels);
    // Without a renderer: split 0 and nothing written. tileChannels has room for 32.
    void GetLayout(int* split, int* tileChannels);
    // Both width x height 24-bit pixels (red, green, blue, rows top-down).
    void SetNoVideoImages(const uint8_t* noSignal, const uint8_t* noChannel);
    void SetBackgroundCallback(DrawBackgroundFn fn, void* user);

    void DisplayPass();

    // The picture a channel shows once its signal is lost (copied into its picture slots).
    const uint8_t* NoSignalPicture() const { return noSignal_; }
    const uint8_t* NoChannelPicture() const { return noChannel_; }
    bool HasRenderer() const { return active_.load(std::memory_order_relaxed) != nullptr; }

protected:
    void Run() override { DisplayPass(); }

private:
    void MarkAllDirty();
    // Copies the picture into the scratch picture with every enabled mask blanked.
    plat::pixels::PlanarSource Masked(const plat::pixels::PlanarSource& picture, const VideoMask* masks);

    DisplayHost& host_;
    int width_;
    int height_;
    std::atomic<Renderer*> active_{nullptr};
    std::vector<uint8_t> pictureMemory_;
    uint8_t* noSignal_;
    uint8_t* noChannel_;
    uint8_t* scratch_;
    std::array<std::atomic<uint8_t>, kMaxDisplayChannels> dirty_;
    std::unique_ptr<OverlayRenderer> overlay_;
    std::unique_ptr<OffscreenRenderer> offscreen_;
};

// Blanks one mask in an engine picture (luma 0, chroma 128), clamped to the picture.
void PaintVideoMask(uint8_t* picture, int width, int height, const VideoMask& mask);

}  // namespace rec
