#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "plat/Lock.h"
#include "plat/Surface.h"

namespace plat {

// What a live-picture compositor shares, whatever its layout rules: cells of width x height in a
// grid, a tile surface of maxGrid x maxGrid cells, a screen-sized back surface and the primary
// surface that presents it in the window. The lock guards all of it; a frame holds it from
// BeginFrame to EndFrame (it is re-entrant, so a frame may call the locking members).
class TileComposer {
public:
    static constexpr int kMaxTiles = 32;

    virtual ~TileComposer() = default;

    virtual bool Init() = 0;
    virtual void Release() = 0;
    // On success the lock stays held until EndFrame.
    virtual bool BeginFrame(uint8_t** surface, int32_t* pitch, int* tileCount) = 0;
    virtual void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) = 0;
    virtual void EndFrame() = 0;

    int MaxGrid() const { return maxGrid_; }

protected:
    TileComposer(int grid, ColorRef colourKey);

    // A grid of grid x grid cells of width x height that the surfaces are made for, every tile
    // placed in it (tile i at column i % grid, row i / grid).
    void PrepareGrid(int grid, int width, int height);
    // A smaller or equal grid showing the first tiles, placed in it.
    void ChangeGrid(int grid, int tiles);
    // The display object and primary surface for the window; false without either.
    bool OpenDisplay(VideoWindow* window);
    void CloseDisplay();

    // Whether a tile lies inside the tile surface (a layout may ask for more tiles than it holds).
    bool TileInSurface(int tile) const;
    // The used part of the tile surface, one column and one row short as the display always
    // shows it, never reaching past the surface.
    Rect SourceRect() const;
    // The window's client area; empty without a window.
    Rect WindowRect() const;
    // The tile's pixels in the tile surface, and its first pixel there.
    Rect TileSourceRect(int tile) const;
    uint8_t* TileOrigin(int tile, uint8_t* surface, int32_t pitch, int32_t bytesPerPixel) const;
    // Copies an engine picture (Y, U, V planes) into a YV12 surface of surfaceHeight rows at the
    // tile's place; a tile outside the surface is left out.
    void CopyYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight, const uint8_t* picture) const;

    // With the lock entered by the caller (so that the surface is chosen under it): locks the tile
    // surface, restoring it first when lost (afterRestore puts back what depends on it). On
    // failure, or without a surface, the lock is left again.
    bool LockTiles(Surface* target, uint8_t** surface, int32_t* pitch, int* tileCount,
                   const std::function<void()>& afterRestore = {});
    // A surface of the grid's size for the tiles, and one of the primary's size behind the window.
    std::unique_ptr<Surface> CreateTileSurface(SurfaceKind kind, PixelFormat format) const;
    std::unique_ptr<Surface> CreateBackSurface() const;
    // Binds blits onto the primary to the window, and lets them go again.
    void AttachClipper();
    void DetachClipper();
    // The window's client area on the back surface (a window larger than the screen is shown in
    // part).
    Rect BackArea(const Surface& back) const;
    // Copies the area of the back surface into the window's top left corner.
    void PresentBack(Surface& back, const Rect& area);
    // Shows the used part of the overlay over the whole window through the colour key.
    void ShowOverlay(Surface& overlay);
    static void RestoreIfLost(Surface* surface);

    mutable Lock lock_;
    VideoWindow* window_ = nullptr;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Surface> primary_;
    std::unique_ptr<Clipper> clipper_;
    int width_ = 352;
    int height_ = 288;
    int maxGrid_;
    int grid_;
    int tileCount_;
    std::array<int, kMaxTiles> tileColumn_{};
    std::array<int, kMaxTiles> tileRow_{};
    ColorRef colourKey_;
};

}  // namespace plat
