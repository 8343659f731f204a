#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "plat/TileComposer.h"

namespace kvl {

// The on-screen display hook: draws cell frames and labels on the composed picture.
using RvcDrawFn = void (*)(void* context, plat::Dc* dc, const plat::Rect* rect);

inline constexpr plat::ColorRef kViewerColourKey = 0x00640064;  // RGB(100, 0, 100)
inline constexpr int kMaxCellMap = 32;

// What both display engines add to the shared composition: the cell map (the decoding channel
// shown in each tile, -1 for none), the on-screen display callback and the surface limit.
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

protected:
    bool SurfaceFits(int32_t width, int32_t height) const { return width <= surfaceLimit_ && height <= surfaceLimit_; }

    RvcDrawFn callback_ = nullptr;
    void* callbackContext_ = nullptr;
    int cellCount_ = 0;
    std::array<int, kMaxCellMap> cellMap_;
    int32_t surfaceLimit_ = 8192;
};

// The YV12 overlay shown through the colour key; the on-screen display is drawn on every second
// frame onto a key-coloured layer handed to the window.
class COverlayEngine : public CDisplayEngine {
public:
    bool Init() override;
    void Release() override;
    void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) override;
    uint64_t FrameCount() const { return frames_; }

private:
    // A lost overlay is restored in place; its position follows at the end of the frame.
    plat::Surface* FrameSurface() override { return overlay_.get(); }
    void FinishFrame() override;
    void UpdateOverlay();
    void DrawOsdLayer();

    std::unique_ptr<plat::Surface> overlay_;
    uint64_t frames_ = 0;
    std::vector<uint8_t> osdLayer_;
};

// Tiles converted to 32-bit pixels in an off-screen surface, stretched into a back surface where
// the on-screen display is drawn each frame, then copied into the window.
class COffscreenEngine : public CDisplayEngine {
public:
    bool Init() override;
    void Release() override;
    void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) override;

private:
    plat::Surface* FrameSurface() override { return tiles_.get(); }
    // A restored tile surface finds the back surface restored too.
    void AfterRestore() override { RestoreIfLost(back_.get()); }
    void FinishFrame() override;
};

}  // namespace kvl
