#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "plat/TileComposer.h"
#include "rec/DisplaySource.h"

namespace rec {

// What both renderers add to the shared composition: the split and the channel of each tile,
// the display mode and the draw-background callback.
class Renderer : public plat::TileComposer {
public:
    Renderer() : TileComposer(2, kDefaultColourKey) { tileChannel_.fill(-1); }

    bool InitDirectDraw(plat::VideoWindow* window, int channelCount, int width, int height);
    // Drops the display object and primary surface (after Release has dropped the surfaces).
    void ReleaseDirectDraw();

    virtual void Refresh() {}
    // Between BeginFrame and EndFrame: true once when what the surfaces showed is gone (new or
    // restored surfaces, a new window size or grid), so every tile must be drawn this frame.
    virtual bool TakeRedrawAll() { return false; }
    // A tile drawn once from a still picture (a channel without signal) and then left as it is:
    // DrawStillTile draws it, KeepTile stands for it in the frames that leave it. A renderer whose
    // frames start from other pixels than its last frame's draws it again from the still it
    // showed (from the picture given when it showed none).
    virtual void DrawStillTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) {
        DrawTile(tile, surface, pitch, picture);
    }
    virtual void KeepTile(int /*tile*/, uint8_t* /*surface*/, int32_t /*pitch*/, const uint8_t* /*picture*/) {}

    bool SetScreenMode(int split, const int* tileChannels);
    // Split and the first tile-count tile channels (room for 32).
    void GetLayout(int* split, int* tileChannels);
    void SetColourKey(uint32_t key);
    void SetBackgroundCallback(DrawBackgroundFn fn, void* user);

    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }

    // Draws a picture whose planes lie anywhere (a channel's picture slot, an engine picture).
    virtual void DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const plat::pixels::PlanarSource& picture) = 0;
    void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) final {
        DrawPlanes(tile, surface, pitch, plat::pixels::EnginePictureSource(picture, width_, height_));
    }

protected:
    // Copies the planes into a YV12 surface of surfaceHeight rows at the tile's place.
    void CopyPlanesToYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight,
                              const plat::pixels::PlanarSource& picture) const {
        CopyYv12Tile(tile, surface, pitch, surfaceHeight, picture.y, picture.u, picture.v, picture.lumaPitch,
                     picture.chromaPitch);
    }

    DrawBackgroundFn callback_ = nullptr;
    void* callbackUser_ = nullptr;
    int channelCount_ = 0;
    int split_ = 4;
    int mode_ = 0;
    std::array<int, kMaxDisplayChannels> tileChannel_;
};

// Modes 0 and 1: one YV12 overlay shown through the colour key.
class OverlayRenderer : public Renderer {
public:
    bool Init() override;
    void Release() override;
    void DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const plat::pixels::PlanarSource& picture) override;
    void Refresh() override;

private:
    plat::Surface* FrameSurface() override { return overlay_.get(); }
    // A restored overlay needs the restored primary and its place again.
    void AfterRestore() override;
    void FinishFrame() override;
    void UpdateOverlay();
    std::unique_ptr<plat::Surface> overlay_;
};

// Modes 2 and 3: the tiles stretched into a screen-sized back surface where the draw-background
// callback draws, then copied into the window.
// Mode 2 keeps the tiles in a YV12 tile surface; its frame stretches, with conversion, only the
// cells of the tiles drawn in it (the whole area when the window or grid changed).
// Mode 3 converts each drawn tile straight into its cell of the back surface while stretching
// it, so only the pixels shown are converted; the back surface keeps the cells not drawn, and a
// new geometry asks for every tile again (TakeRedrawAll). When the window offers a direct frame,
// mode 3 composes into the window's own buffer instead, drawing included, so the frame is not
// copied on its way to the screen; that buffer holds an older frame with its drawing, so a tile
// left as it was is drawn again from its still picture.
class OffscreenRenderer : public Renderer {
public:
    bool Init() override;
    void Release() override;
    void DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const plat::pixels::PlanarSource& picture) override;
    bool TakeRedrawAll() override;
    void DrawStillTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) override;
    void KeepTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) override;

private:
    // Mode 2 draws into the tile surface, mode 3 straight into the back surface.
    plat::Surface* FrameSurface() override;
    void StartFrame(bool restored) override;
    void FinishFrame() override;
    // Draws the drawing over the direct frame and shows it.
    void FinishDirectFrame();

    // The geometry of the frame in progress, and of the last one composed into the back surface.
    plat::Rect frameSource_, frameArea_;
    plat::Rect composedSource_, composedArea_;
    bool composedValid_ = false;
    bool backMissedFrames_ = false;  // direct frames went to the window since the back surface's last
    bool redrawAll_ = false;
    std::array<bool, kMaxDisplayChannels> drawn_{};
    plat::FrameCanvas canvas_;  // mode 3's direct frame in progress; empty: the back surface
    // Mode 3: the still picture each tile showed last, for direct frames (grown on first use).
    std::array<std::vector<uint8_t>, kMaxDisplayChannels> stills_;
    plat::StretchMap map_;
    plat::StretchScratch scratch_;
};

}  // namespace rec
