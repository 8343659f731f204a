#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "channels/ChannelTable.h"
#include "channels/ViewerThread.h"
#include "render/DisplayEngine.h"
#include "render/ShownPictureFile.h"

namespace kvl {

enum VideoMode : int { kVideoModeOverlay = 0, kVideoModeOffscreen = 1 };

// Shows the decoding channels in the video window: the display engine the video mode selects,
// and the render thread that redraws every tile in passes.
class CRenderManager {
public:
    CRenderManager(CChannelTable& channels, int norm);
    ~CRenderManager();

    // videoMode 0: the overlay engine; any other value the off-screen engine.
    bool InitDisplay(plat::VideoWindow* window, int videoMode, int cellCount);
    void ExitDisplay();
    bool SetLayout(int cellCount, const int* cellMap);
    void SetDrawCallback(RvcDrawFn fn, void* context);
    CDisplayEngine* Engine() { return engine_; }

    // One pass of the render thread: it comes at least 32 ms (PAL) or 29 ms (NTSC) after the
    // last one began to draw, and once pictures came since, else a pause later; when pictures
    // are still coming in, it lets the rest of them come (a few milliseconds, at most 8); then
    // DrawFrame. The cameras of a station are captured at one instant, so their pictures come
    // in bursts: a pass drawn once a burst is in shows every picture of it, where one drawn in
    // its middle would show some of them a pass late and lose those that a newer one replaced.
    void RenderRound();
    // Composes every tile once: its channel's picture under the channel's picture lock, or black.
    // A frame that would show exactly what the window shows already (the same picture in every
    // tile, the same layout, geometry and on-screen display) is neither drawn nor shown.
    void DrawFrame();
    // Decoded pictures drawn so far, each counted once however many passes draw it again (also
    // kept in the file of ShownPictureFile when its variable names one).
    uint64_t PicturesShown() const { return picturesShown_.load(); }

    bool StartRender();
    void StopRender();
    bool RenderRunning() const { return thread_.Running(); }

    // Applies to both engines; see CDisplayEngine::SetSurfaceLimit.
    void SetSurfaceLimit(int32_t pixels);

private:
    // What a tile showed in the last frame shown: the picture's planes and, for a channel's
    // picture, its serial (a channel's reset shows its black picture under the same serial).
    struct TileShown {
        const uint8_t* picture = nullptr;
        uint64_t serial = 0;
        bool operator==(const TileShown&) const = default;
    };
    TileShown TileNow(int tile, CDisplayEngine& engine);
    // Until a picture came since the last pass, or the time.
    void AwaitPicture(uint64_t untilMs);
    // While the burst of pictures that began is still coming in.
    void AwaitBurst();
    // Sleeps until the monotonic time, or until the thread is being stopped.
    void SleepUntil(uint64_t deadlineMs);

    CChannelTable& channels_;
    const int norm_;
    CDisplayEngine* engine_ = nullptr;
    std::unique_ptr<uint8_t[]> blackStore_;
    const uint8_t* black_ = nullptr;
    COverlayEngine overlay_;
    COffscreenEngine offscreen_;
    RvcDrawFn callback_ = nullptr;
    void* callbackContext_ = nullptr;
    std::array<uint64_t, RVC_MAX_CHANNELS> drawnSerial_{};  // each channel's picture last drawn
    std::array<TileShown, kMaxCellMap> shownTiles_{};
    uint64_t picturesSeen_ = 0;  // the pictures published when the last pass began to draw
    uint64_t lastPassMs_ = 0;    // when it began (monotonic)
    std::atomic<uint64_t> picturesShown_{0};
    ShownPictureFile shownFile_;
    CViewerThread thread_;
};

}  // namespace kvl
