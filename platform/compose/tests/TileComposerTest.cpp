#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "plat/HeadlessVideoWindow.h"
#include "plat/TileComposer.h"

namespace {

using plat::TileComposer;

// A compositor of 4 x 4 cells in a 2 x 2 grid that draws YV12 tiles into an off-screen tile
// surface, recording the frame steps the shared core calls.
class CellComposer : public TileComposer {
public:
    static constexpr int kCell = 4;

    CellComposer() : TileComposer(0, 0x00640064) {}

    bool Prepare(plat::VideoWindow* window) {
        plat::ScopedLock guard(lock_);
        PrepareGrid(2, kCell, kCell);
        return OpenDisplay(window) && Init();
    }
    bool Init() override {
        plat::ScopedLock guard(lock_);
        return CreateOffscreenSurfaces(plat::PixelFormat::Yv12);
    }
    void Release() override {
        plat::ScopedLock guard(lock_);
        DropOffscreenSurfaces();
    }
    void DrawTile(int tile, uint8_t* surface, int32_t pitch, const uint8_t* picture) override {
        CopyYv12Tile(tile, surface, pitch, tiles_->Height(), picture);
    }

    plat::Surface* Tiles() { return tiles_.get(); }
    void WithoutSurface(bool without) { withoutSurface_ = without; }

    int restores = 0;
    std::vector<bool> framesStarted;  // the restored flag of each frame
    int framesFinished = 0;

private:
    plat::Surface* FrameSurface() override { return withoutSurface_ ? nullptr : tiles_.get(); }
    void AfterRestore() override { ++restores; }
    void StartFrame(bool restored) override { framesStarted.push_back(restored); }
    void FinishFrame() override {
        ++framesFinished;
        plat::Rect area = BackArea(*back_);
        back_->Blt(area, *tiles_, SourceRect());
        PresentBack(*back_, area);
    }

    bool withoutSurface_ = false;
};

// An engine picture of one cell: luma, then U, then V, each plane filled with its own value.
std::vector<uint8_t> CellPicture(uint8_t y, uint8_t u, uint8_t v) {
    constexpr int kLuma = CellComposer::kCell * CellComposer::kCell;
    std::vector<uint8_t> picture(kLuma * 3 / 2);
    std::memset(picture.data(), y, kLuma);
    std::memset(picture.data() + kLuma, u, kLuma / 4);
    std::memset(picture.data() + kLuma + kLuma / 4, v, kLuma / 4);
    return picture;
}

// A composer prepared for a window, with the frame in progress.
class TileComposerTest : public ::testing::Test {
protected:
    // A window of client size on a screen of screen size; false when the composer cannot use it.
    bool Prepare(plat::Size client = {64, 48}, plat::Size screen = {64, 48}) {
        window_ = std::make_unique<plat::HeadlessVideoWindow>(client, screen);
        return composer_.Prepare(window_.get());
    }
    bool Begin() { return composer_.BeginFrame(&bits_, &pitch_, &tiles_); }

    std::unique_ptr<plat::HeadlessVideoWindow> window_;
    CellComposer composer_;
    uint8_t* bits_ = nullptr;
    int32_t pitch_ = 0;
    int tiles_ = 0;
};

TEST(TileComposer, GridSidesOfTheLayouts) {
    const std::pair<int, int> cases[] = {{1, 1}, {4, 2}, {9, 3}, {16, 4}, {25, 5},
                                         {0, 0}, {2, 0}, {36, 0}, {-4, 0}};
    for (const auto& [cells, grid] : cases) EXPECT_EQ(TileComposer::GridForCellCount(cells), grid) << cells;
}

TEST_F(TileComposerTest, ATileLandsInItsCellWithVBeforeUAndATileOutsideTheGridIsLeftOut) {
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(Begin());
    EXPECT_EQ(tiles_, 4);
    const std::vector<uint8_t> blank(8 * 8 * 3 / 2, 0);
    std::memcpy(bits_, blank.data(), blank.size());
    const auto picture = CellPicture(200, 60, 90);
    composer_.DrawTile(3, bits_, pitch_, picture.data());
    composer_.DrawTile(5, bits_, pitch_, CellPicture(1, 1, 1).data());  // beyond the 2 x 2 grid
    // Luma: only the bottom right 4 x 4 cell of the 8 x 8 surface.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(bits_[y * pitch_ + x], x >= 4 && y >= 4 ? 200 : 0) << x << "," << y;
    // Chroma planes of 4 x 4: V first, then U, the cell's 2 x 2 at the bottom right.
    const uint8_t* v = bits_ + 8 * pitch_;
    const uint8_t* u = v + 8 * pitch_ / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inCell = x >= 2 && y >= 2;
            EXPECT_EQ(v[y * pitch_ / 2 + x], inCell ? 90 : 0) << x << "," << y;
            EXPECT_EQ(u[y * pitch_ / 2 + x], inCell ? 60 : 0) << x << "," << y;
        }
    composer_.EndFrame();
    EXPECT_EQ(composer_.framesFinished, 1);
    EXPECT_EQ(window_->FramesPresented(), 1u);
}

TEST_F(TileComposerTest, ALostFrameSurfaceIsRestoredBeforeTheFrameAndSaysSoOnce) {
    ASSERT_TRUE(Prepare());
    composer_.Tiles()->ForceLost();
    ASSERT_TRUE(Begin());
    composer_.EndFrame();
    ASSERT_TRUE(Begin());
    composer_.EndFrame();
    EXPECT_EQ(composer_.restores, 1);
    EXPECT_EQ(composer_.framesStarted, (std::vector<bool>{true, false}));
    EXPECT_FALSE(composer_.Tiles()->IsLost());
}

TEST_F(TileComposerTest, AFrameWithoutASurfaceFailsAndLeavesTheLock) {
    ASSERT_TRUE(Prepare());
    composer_.WithoutSurface(true);
    EXPECT_FALSE(Begin());
    EXPECT_TRUE(composer_.framesStarted.empty());
    // Another thread can take the lock: Release does not wait for a frame that never began.
    auto released = std::async(std::launch::async, [&] { composer_.Release(); });
    ASSERT_EQ(released.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(composer_.Tiles(), nullptr);
}

TEST_F(TileComposerTest, AWindowLargerThanTheScreenIsShownInPart) {
    ASSERT_TRUE(Prepare({800, 600}, {640, 480}));
    ASSERT_TRUE(Begin());
    const auto picture = CellPicture(235, 128, 128);
    for (int i = 0; i < tiles_; ++i) composer_.DrawTile(i, bits_, pitch_, picture.data());
    composer_.EndFrame();
    // The screen-sized back surface fills the screen's part of the client area; the rest stays
    // black.
    const std::vector<uint8_t> shown = window_->Composed();
    auto pixel = [&](int x, int y) { return shown[(static_cast<size_t>(y) * 800 + x) * 4]; };
    EXPECT_GT(pixel(639, 479), 200);
    EXPECT_EQ(pixel(640, 479), 0);
    EXPECT_EQ(pixel(639, 480), 0);
}

}  // namespace
