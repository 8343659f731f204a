#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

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

    bool SetScreenMode(int split, const int* tileChannels);
    // Split and the first tile-count tile channels (room for 32).
    void GetLayout(int* split, int* tileChannels);
    void SetColourKey(uint32_t key);
    void SetBackgroundCallback(DrawBackgroundFn fn, void* user);

    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }

    // Draws a picture whose planes lie anywhere (a channel's picture slot, an engine picture).
    virtual void DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const PlanarSource& picture) = 0;
    void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) final {
        DrawPlanes(tile, surface, pitch, EnginePictureSource(picture, width_, height_));
    }

protected:
    // Copies the planes into a YV12 surface of surfaceHeight rows at the tile's place.
    void CopyPlanesToYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight,
                              const PlanarSource& picture) const;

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
    void DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const PlanarSource& picture) override;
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
// new geometry asks for every tile again (TakeRedrawAll).
class OffscreenRenderer : public Renderer {
public:
    bool Init() override;
    void Release() override;
    void DrawPlanes(int tile, uint8_t* surface, int32_t pitch, const PlanarSource& picture) override;
    bool TakeRedrawAll() override;

private:
    // Mode 2 draws into the tile surface, mode 3 straight into the back surface.
    plat::Surface* FrameSurface() override;
    void StartFrame(bool restored) override;
    void FinishFrame() override;

    // The geometry of the frame in progress, and of the last one composed into the back surface.
    plat::Rect frameSource_, frameArea_;
    plat::Rect composedSource_, composedArea_;
    bool composedValid_ = false;
    bool redrawAll_ = false;
    std::array<bool, kMaxDisplayChannels> drawn_{};
    plat::StretchMap map_;
    plat::StretchScratch scratch_;
};

}  // namespace rec
