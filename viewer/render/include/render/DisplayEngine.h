#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "plat/TileComposer.h"
#include "render/OsdLayer.h"

namespace kvl {

// The on-screen display hook: draws cell frames and labels on the composed picture.
using RvcDrawFn = void (*)(void* context, plat::Dc* dc, const plat::Rect* rect);

inline constexpr plat::ColorRef kViewerColourKey = plat::kStandardColourKey;
inline constexpr int kMaxCellMap = 32;

// What both display engines add to the shared composition: the cell map (the decoding channel
// shown in each tile, -1 for none), the on-screen display callback and the surface limit.
// A frame is composed straight into the window's pixels: each tile's picture is converted and
// stretched from its planes into its cell of the window in one pass, then the on-screen display
// is drawn over it. Nothing goes through a tile surface, and no whole frame is copied on its way
// to the window (unless the window offers no buffer of its own; the frame is then presented).
class CDisplayEngine : public plat::TileComposer {
public:
    CDisplayEngine() : TileComposer(0, kViewerColourKey) { cellMap_.fill(-1); }

    // Prepares the engine for a window with room for cellCount cells of width x height.
    bool InitDirectDraw(plat::VideoWindow* window, int cellCount, int width, int height);
    // Drops the surfaces, then the primary surface and the display object; safe to repeat.
    void ReleaseDirectDraw();

    // A layout of 1, 4, 9, 16 or 25 cells that fits the prepared grid; the first cellCount
    // entries of the map are used, entries outside 0..maxChannel show as empty tiles.
    // False (the old layout kept) for any other count.
    bool SetScreenMode(int cellCount, const int* cellMap);
    void SetDrawCallback(RvcDrawFn fn, void* context);
    plat::Rect GetWindowRect() const;
    // Decoding channel of a tile, -1 for none.
    int TileChannel(int tile) const { return tile >= 0 && tile < kMaxCellMap ? cellMap_[tile] : -1; }
    int Grid() const { return grid_; }
    int TileCount() const { return tileCount_; }

    // Surfaces wider or taller than this are refused, as a display adapter refuses surfaces
    // beyond its limits; the caller then prepares fewer cells.
    void SetSurfaceLimit(int32_t pixels) { surfaceLimit_ = pixels; }

    // One pass: BeginPass enters the engine lock, takes the frame's geometry and, on the frames it
    // is due, runs the on-screen display callback (false, and nothing held, when there is no
    // prepared display or no client area). FrameChanged tells whether the geometry, the layout
    // or the on-screen display differ from the last frame shown. The pass then ends one of two
    // ways: SkipFrame, when the caller found that the frame would show exactly what the window
    // shows already (nothing is drawn or shown), or BeginComposing, which hands out the window's
    // pixels, DrawTile for each tile, converting an engine picture (Y, U, V planes) into the
    // tile's cell, and EndComposing, which draws the on-screen display over them and shows the
    // frame. Both count the frame and leave the lock.
    bool BeginPass(int* tileCount);
    bool FrameChanged() const {
        return !shownValid_ || osdChanged_ || !(area_ == shownArea_) || !(client_ == shownClient_);
    }
    void SkipFrame();
    void BeginComposing(uint8_t** pixels, int32_t* pitch);
    void DrawTile(int tile, uint8_t* pixels, int32_t pitch, const uint8_t* picture) override;
    void EndComposing();
    uint64_t FrameCount() const { return frames_; }

protected:
    bool SurfaceFits(int32_t width, int32_t height) const { return width <= surfaceLimit_ && height <= surfaceLimit_; }
    // The engine's frame steps: the part of the client area the tiles are stretched over, and
    // whether the on-screen display is drawn anew this frame (else the last one is drawn again).
    virtual plat::Rect FrameArea() const = 0;
    virtual bool OsdDueThisFrame() const = 0;
    // Pixels of the on-screen display in the colour key let the pictures show through.
    virtual bool KeyShowsPictures() const = 0;
    virtual plat::Dc& OsdDc() = 0;

    RvcDrawFn callback_ = nullptr;
    void* callbackContext_ = nullptr;
    int cellCount_ = 0;
    std::array<int, kMaxCellMap> cellMap_;
    int32_t surfaceLimit_ = 8192;
    bool ready_ = false;  // Init succeeded, Release not called since
    uint64_t frames_ = 0;
    // What the window shows, as far as the engine decides it: false until a frame is shown and
    // again after anything that changes the layout or the display.
    bool shownValid_ = false;

private:
    // Composition has no frame surface of the composer's: TileComposer's own frames never start.
    plat::Surface* FrameSurface() override { return nullptr; }
    void FinishFrame() override {}
    // Runs the display callback when due; notes whether the display changed.
    void TakeOsd();
    void DrawOsd();
    void KeyedOsd();

    plat::FrameCanvas canvas_;   // the frame being composed
    bool presentCanvas_ = false;  // canvas_ is ownPixels_, presented as a frame at the end
    std::vector<uint8_t> ownPixels_;
    plat::Rect area_;
    plat::Size client_;
    plat::Rect shownArea_;  // of the last frame shown
    plat::Size shownClient_;
    bool osdChanged_ = false;  // since the last frame shown
    plat::StretchMap map_;
    plat::StretchScratch scratch_;
    OsdLayer osd_;                   // the on-screen display drawn over every frame
    bool osdHasKey_ = false;         // some of it is in the colour key
    std::vector<uint8_t> osdLayer_;  // the display over the key, when it has some of the key
};

// The overlay mode: the pictures fill the whole client area, and the on-screen display lies over
// them as a colour-keyed layer over an overlay would: drawn anew on every second frame, with
// the pictures showing through wherever it is in the colour key.
class COverlayEngine : public CDisplayEngine {
public:
    bool Init() override;
    void Release() override;

private:
    plat::Rect FrameArea() const override { return WindowRect(); }
    // The display layer costs a full client-sized drawing: every second frame is enough.
    bool OsdDueThisFrame() const override { return frames_ % 2 == 0; }
    bool KeyShowsPictures() const override { return true; }
    plat::Dc& OsdDc() override;

    plat::Dc dc_;
};

// Tiles converted to 32-bit pixels and stretched into the screen-sized back area of the window,
// with the on-screen display drawn over them on every frame.
class COffscreenEngine : public CDisplayEngine {
public:
    bool Init() override;
    void Release() override;

private:
    // A window larger than the screen shows the back area in its top left part.
    plat::Rect FrameArea() const override;
    bool OsdDueThisFrame() const override { return true; }
    bool KeyShowsPictures() const override { return false; }
    plat::Dc& OsdDc() override { return dc_; }

    plat::Dc dc_;  // keeps its state from frame to frame, as a surface's device context does
};

}  // namespace kvl
