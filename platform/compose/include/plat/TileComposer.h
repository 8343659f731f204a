#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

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
    // Grid side for a layout of 1, 4, 9, 16 or 25 cells; 0 for any other count.
    static int GridForCellCount(int cells);

    virtual ~TileComposer() = default;

    virtual bool Init() = 0;
    virtual void Release() = 0;
    // Enters the lock and locks the frame's surface, restoring it first when lost; on success
    // the lock stays held until EndFrame.
    bool BeginFrame(uint8_t** surface, int32_t* pitch, int* tileCount);
    virtual void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) = 0;
    // Unlocks the frame's surface, finishes the frame and leaves the lock.
    void EndFrame();

    int MaxGrid() const { return maxGrid_; }

protected:
    TileComposer(int grid, ColorRef colourKey);

    // The steps of a frame a compositor fills in: the surface its tiles are drawn into (null
    // when it has none), what puts back what depends on that surface after it was restored,
    // what starts the frame once the surface is locked, and what shows the drawn tiles.
    virtual Surface* FrameSurface() = 0;
    virtual void AfterRestore() {}
    virtual void StartFrame(bool /*restored*/) {}
    virtual void FinishFrame() = 0;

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
    // The same from planes that lie anywhere, each row `lumaPitch` or `chromaPitch` bytes apart.
    void CopyYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight, const uint8_t* y,
                      const uint8_t* u, const uint8_t* v, int32_t lumaPitch, int32_t chromaPitch) const;

    // A surface of the grid's size for the tiles.
    std::unique_ptr<Surface> CreateTileSurface(SurfaceKind kind, PixelFormat format) const;
    // The off-screen way: blits onto the primary bound to the window, a back surface of the
    // primary's size and, in the given format, a tile surface; false (and neither kept) when one
    // of them cannot be made. DropOffscreenSurfaces lets them all go.
    bool CreateOffscreenSurfaces(std::optional<PixelFormat> tileFormat);
    void DropOffscreenSurfaces();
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
    std::unique_ptr<Surface> tiles_;  // the off-screen tile surface
    std::unique_ptr<Surface> back_;   // the off-screen back surface
    int width_ = 352;
    int height_ = 288;
    int maxGrid_;
    int grid_;
    int tileCount_;
    std::array<int, kMaxTiles> tileColumn_{};
    std::array<int, kMaxTiles> tileRow_{};
    ColorRef colourKey_;

private:
    Surface* frame_ = nullptr;  // the surface locked from BeginFrame to EndFrame
};

}  // namespace plat
