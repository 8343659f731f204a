/*
 * Places tiles in a grid of equal cells and runs the locking and surface work around drawing them.
 * PrepareGrid comes first, because its grid and cell size decide how large the tile surface is,
 * and OpenDisplay must succeed before surfaces are created from the display. In a frame,
 * BeginFrame locks the surface the derived class names, tiles are copied to offsets worked out
 * from the column and row tables, and EndFrame hands over to FinishFrame, which can show the
 * result through PresentBack or ShowOverlay.
 */
#include "plat/TileComposer.h"

#include <algorithm>
#include <cstring>

namespace plat {

int TileComposer::GridForCellCount(int cells) {
    switch (cells) {
        case 1: return 1;
        case 4: return 2;
        case 9: return 3;
        case 16: return 4;
        case 25: return 5;
        default: return 0;
    }
}

TileComposer::TileComposer(int grid, ColorRef colourKey)
    : maxGrid_(grid), grid_(grid), tileCount_(grid * grid), colourKey_(colourKey) {}

// Fills the tables for all kMaxTiles entries, not just the grid * grid in use. A grid of 0 is
// valid: it puts every entry at 0 instead of dividing by zero, and leaves no tiles.
void TileComposer::PrepareGrid(int grid, int width, int height) {
    maxGrid_ = grid_ = grid;
    tileCount_ = grid * grid;
    for (int i = 0; i < kMaxTiles; ++i) {
        tileColumn_[i] = grid ? i % grid : 0;
        tileRow_[i] = grid ? i / grid : 0;
    }
    width_ = width;
    height_ = height;
}

// Leaves maxGrid_ alone, so existing surfaces still fit. Going from 4 x 4 to 3 x 3 moves tile 5
// from column 1, row 1 to column 2, row 1. The grid must not be 0 when there are tiles, and tiles
// must not exceed kMaxTiles.
void TileComposer::ChangeGrid(int grid, int tiles) {
    grid_ = grid;
    tileCount_ = tiles;
    for (int i = 0; i < tiles; ++i) {
        tileColumn_[i] = i % grid;
        tileRow_[i] = i / grid;
    }
}

bool TileComposer::OpenDisplay(VideoWindow* window) {
    window_ = window;
    if (!window) return false;
    display_ = std::make_unique<Display>(window);
    primary_ = display_->CreatePrimary();
    return primary_ != nullptr;
}

void TileComposer::CloseDisplay() {
    primary_.reset();
    display_.reset();
}

bool TileComposer::TileInSurface(int tile) const {
    // The count is tested before the tables are read, so a bad index never reaches them.
    return tile >= 0 && tile < tileCount_ && tileColumn_[tile] < maxGrid_ && tileRow_[tile] < maxGrid_;
}

Rect TileComposer::SourceRect() const {
    // With 352 x 288 cells and a grid of 2 this gives 0, 0, 703, 575.
    const int grid = std::min(grid_, maxGrid_);
    return {0, 0, width_ * grid - 1, height_ * grid - 1};
}

Rect TileComposer::WindowRect() const {
    if (!window_) return {};
    const Size client = window_->ClientSize();
    return {0, 0, client.width, client.height};
}

Rect TileComposer::TileSourceRect(int tile) const {
    const int left = tileColumn_[tile] * width_, top = tileRow_[tile] * height_;
    return {left, top, left + width_, top + height_};
}

uint8_t* TileComposer::TileOrigin(int tile, uint8_t* surface, int32_t pitch, int32_t bytesPerPixel) const {
    // The tile is not checked here. Widening to size_t first keeps the products out of 32-bit
    // arithmetic.
    return surface + static_cast<size_t>(tileRow_[tile]) * height_ * pitch +
           static_cast<size_t>(tileColumn_[tile]) * width_ * bytesPerPixel;
}

void TileComposer::CopyYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight,
                                const uint8_t* picture) const {
    const int w = width_, h = height_;
    // The planes are packed without padding: at 352 x 288, U starts at byte 101376 and V at
    // 126720.
    const uint8_t* pictureU = picture + static_cast<size_t>(w) * h;
    const uint8_t* pictureV = pictureU + static_cast<size_t>(w / 2) * (h / 2);
    CopyYv12Tile(tile, surface, pitch, surfaceHeight, picture, pictureU, pictureV, w, w / 2);
}

void TileComposer::CopyYv12Tile(int tile, uint8_t* surface, int32_t pitch, int32_t surfaceHeight, const uint8_t* y,
                                const uint8_t* u, const uint8_t* v, int32_t lumaPitch, int32_t chromaPitch) const {
    if (!TileInSurface(tile)) return;
    const int column = tileColumn_[tile], row = tileRow_[tile];
    const int w = width_, h = height_;
    for (int r = 0; r < h; ++r) {
        std::memcpy(surface + static_cast<size_t>(row * h + r) * pitch + static_cast<size_t>(column) * w,
                    y + static_cast<ptrdiff_t>(r) * lumaPitch, static_cast<size_t>(w));
    }
    // YV12 keeps V before U.
    uint8_t* surfaceV = surface + static_cast<size_t>(surfaceHeight) * pitch;
    // A chroma plane has half the rows at half the pitch, a quarter of the luma bytes: with 8 rows
    // and pitch 8, V starts at 64 and U at 80.
    uint8_t* surfaceU = surfaceV + static_cast<size_t>(surfaceHeight) * pitch / 4;
    const int32_t surfaceChromaPitch = pitch / 2;
    const size_t origin = static_cast<size_t>(row * h / 2) * surfaceChromaPitch + static_cast<size_t>(column) * w / 2;
    for (int r = 0; r < h / 2; ++r) {
        const size_t at = origin + static_cast<size_t>(r) * surfaceChromaPitch;
        std::memcpy(surfaceV + at, v + static_cast<ptrdiff_t>(r) * chromaPitch, static_cast<size_t>(w / 2));
        std::memcpy(surfaceU + at, u + static_cast<ptrdiff_t>(r) * chromaPitch, static_cast<size_t>(w / 2));
    }
}

bool TileComposer::BeginFrame(uint8_t** surface, int32_t* pitch, int* tileCount) {
    lock_.Enter();
    Surface* target = FrameSurface();
    bool restored = false;
    if (!target || !target->LockRestoring(surface, pitch, [this, &restored] {
            restored = true;
            AfterRestore();
        })) {
        // A failed frame holds no lock, so EndFrame must not follow it.
        lock_.Leave();
        return false;
    }
    frame_ = target;
    *tileCount = tileCount_;
    StartFrame(restored);
    return true;
}

void TileComposer::EndFrame() {
    // Unlocked before FinishFrame, which may blit from this surface; the lock is left last, by the
    // thread that began the frame, so the surfaces stay guarded while shown.
    frame_->Unlock();
    frame_ = nullptr;
    FinishFrame();
    lock_.Leave();
}

std::unique_ptr<Surface> TileComposer::CreateTileSurface(SurfaceKind kind, PixelFormat format) const {
    return display_->CreateSurface(kind, format, maxGrid_ * width_, maxGrid_ * height_);
}

bool TileComposer::CreateOffscreenSurfaces(std::optional<PixelFormat> tileFormat) {
    clipper_ = display_->CreateClipper();
    clipper_->SetWindow(window_);
    primary_->SetClipper(clipper_.get());
    if (tileFormat) tiles_ = CreateTileSurface(SurfaceKind::Offscreen, *tileFormat);
    back_ = display_->CreateSurface(SurfaceKind::Offscreen, PixelFormat::Xrgb32, primary_->Width(),
                                    primary_->Height());
    // A missing tile surface counts as failure only when a format was asked for.
    if ((tileFormat && !tiles_) || !back_) {
        tiles_.reset();
        back_.reset();
        return false;
    }
    return true;
}

void TileComposer::DropOffscreenSurfaces() {
    // The primary was given a plain pointer to the clipper, so it is detached before the clipper
    // is destroyed.
    if (primary_) primary_->SetClipper(nullptr);
    clipper_.reset();
    tiles_.reset();
    back_.reset();
}

Rect TileComposer::BackArea(const Surface& back) const {
    const Rect client = WindowRect();
    return Intersect({0, 0, client.Width(), client.Height()}, {0, 0, back.Width(), back.Height()});
}

void TileComposer::PresentBack(Surface& back, const Rect& area) {
    if (!primary_) return;
    const Rect client = WindowRect();
    RestoreIfLost(primary_.get());
    primary_->Blt({client.left, client.top, client.left + area.Width(), client.top + area.Height()}, back, area);
}

void TileComposer::ShowOverlay(Surface& overlay) {
    overlay.UpdateOverlay(window_, SourceRect(), WindowRect(), colourKey_, true);
}

void TileComposer::RestoreIfLost(Surface* surface) {
    if (surface && surface->IsLost()) surface->Restore();
}

}  // namespace plat
