#include <gtest/gtest.h>

#include <vector>

#include "plat/Dc.h"

namespace {

using plat::MakeColorRef;
using plat::PixelOf;

struct Canvas {
    int w, h;
    std::vector<uint32_t> pixels;
    Canvas(int width, int height) : w(width), h(height), pixels(width * height, 0) {}
    uint32_t At(int x, int y) const { return pixels[y * w + x]; }
    void Replay(const plat::DisplayList& ops, int dx = 0, int dy = 0) {
        plat::ReplayDisplayList(ops, reinterpret_cast<uint8_t*>(pixels.data()), w * 4, w, h, dx, dy);
    }
};

TEST(Dc, RectangleOutlineCoversLeftToRightMinusOneWithNullBrush) {
    plat::Dc dc;
    const plat::ColorRef grey = MakeColorRef(172, 172, 172);
    const plat::GdiObject pen = dc.CreatePen(plat::PenStyle::Solid, 1, grey);
    EXPECT_EQ(dc.SelectObject(pen), 0u);
    dc.SelectObject(dc.StockNullBrush());
    dc.Rectangle(2, 3, 7, 9);
    EXPECT_TRUE(dc.DeleteObject(pen));  // still drawn with what was selected
    dc.Rectangle(0, 0, 2, 2);
    Canvas c(12, 12);
    c.Replay(dc.Ops());
    for (int x = 2; x <= 6; ++x) {
        EXPECT_EQ(c.At(x, 3), PixelOf(grey));
        EXPECT_EQ(c.At(x, 8), PixelOf(grey));
    }
    for (int y = 3; y <= 8; ++y) {
        EXPECT_EQ(c.At(2, y), PixelOf(grey));
        EXPECT_EQ(c.At(6, y), PixelOf(grey));
    }
    EXPECT_EQ(c.At(7, 5), 0u);
    EXPECT_EQ(c.At(2, 9), 0u);
    EXPECT_EQ(c.At(4, 5), 0u);  // null brush: interior untouched
    EXPECT_EQ(c.At(1, 1), PixelOf(grey));
}

TEST(Dc, DefaultBrushFillsAndObjectsAreTracked) {
    plat::Dc dc;
    dc.Rectangle(0, 0, 4, 4);  // default black pen, white brush
    Canvas c(4, 4);
    c.Replay(dc.Ops());
    EXPECT_EQ(c.At(0, 0), 0u);
    EXPECT_EQ(c.At(1, 1), PixelOf(MakeColorRef(255, 255, 255)));
    EXPECT_FALSE(dc.DeleteObject(dc.StockNullBrush()));
    EXPECT_FALSE(dc.DeleteObject(999));
    EXPECT_EQ(dc.SelectObject(999), 0u);
}

TEST(Dc, TextIsDrawnInItsColourAtItsPlaceShifted) {
    plat::Dc dc;
    dc.SetBkMode(plat::BkMode::Transparent);
    dc.SetTextColor(MakeColorRef(150, 150, 0));
    dc.TextOut(1, 1, "A \xE5\x8D\x97");  // a letter, a space, one non-ASCII character
    Canvas c(30, 12);
    c.Replay(dc.Ops(), 2, 1);
    const uint32_t yellow = PixelOf(MakeColorRef(150, 150, 0));
    EXPECT_EQ(c.At(3, 2), yellow);        // first character's cell
    EXPECT_EQ(c.At(10, 3), 0u);           // the space
    EXPECT_EQ(c.At(15, 3), yellow);       // third character
    EXPECT_EQ(c.At(21, 3), 0u);           // nothing after it
    EXPECT_EQ(c.At(0, 0), 0u);            // transparent background
}

}  // namespace
