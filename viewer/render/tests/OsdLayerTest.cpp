#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/OsdLayer.h"

namespace kvl {
namespace {

constexpr int32_t kWidth = 320, kHeight = 200;

// The labels of a few cells as the video window draws them, with texts over the edges of the
// surface, one whose cells are filled first, a larger font and characters from a fallback font.
plat::DisplayList Labels(const std::string& time) {
    plat::Dc dc;
    const plat::GdiObject grey = dc.CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(90, 90, 90));
    dc.SetBkMode(plat::BkMode::Transparent);
    dc.SetTextColor(plat::MakeColorRef(0, 255, 0));
    dc.SelectObject(dc.StockNullBrush());
    for (int k = 0; k < 4; ++k) {
        const int left = (k % 2) * 160, top = (k / 2) * 100;
        dc.TextOut(left + 10, top + 10, "Cam0" + std::to_string(k + 1) + " 127.0.0.1");
        dc.TextOut(left + 10, top + 25, time);
        dc.SelectObject(grey);
        dc.Rectangle(left, top, left + 160, top + 100);
    }
    // An empty cell's black fill, a filled area, a thick and a missing pen, over the edges too.
    const plat::GdiObject black = dc.CreateSolidBrush(plat::MakeColorRef(0, 0, 0));
    dc.SelectObject(black);
    dc.Rectangle(200, 20, 260, 70);
    dc.FillRect({-10, 180, 40, 230}, black);
    dc.SelectObject(dc.CreatePen(plat::PenStyle::Solid, 3, plat::MakeColorRef(255, 0, 0)));
    dc.Rectangle(280, 150, 400, 260);
    dc.SelectObject(dc.CreatePen(plat::PenStyle::Null, 1, 0));
    dc.Rectangle(100, 170, 130, 190);
    dc.SelectObject(dc.StockNullBrush());
    dc.TextOut(-7, -5, "Wg over the corner");
    dc.TextOut(kWidth - 30, kHeight - 8, "Qy past the edge");
    dc.TextOut(40, 60, "\xE5\x8C\x97\xE4\xBA\xAC \xC3\xA9t\xC3\xA9");  // CJK and Latin-1 letters
    dc.SelectObject(dc.CreateFont(-28, "Serif"));
    dc.TextOut(150, 120, "Big text");
    dc.SetBkMode(plat::BkMode::Opaque);
    dc.SetBkColor(plat::MakeColorRef(0, 0, 128));
    dc.TextOut(20, 150, "Filled cells");
    return dc.TakeOps();
}

std::vector<uint8_t> Background() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * 4 * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 251);
    return pixels;
}

std::vector<uint8_t> Replayed(const plat::DisplayList& ops) {
    auto pixels = Background();
    plat::ReplayDisplayList(ops, pixels.data(), kWidth * 4, kWidth, kHeight);
    return pixels;
}

std::vector<uint8_t> Layered(const OsdLayer& layer) {
    auto pixels = Background();
    layer.Draw(pixels.data(), kWidth * 4, kWidth, kHeight);
    return pixels;
}

TEST(OsdLayer, DrawsWhatAReplayOfItsListDrawsAndLaysOutOnlyChangedLists) {
    OsdLayer layer;
    const auto first = Labels("2026/12/16 14:00:01");
    ASSERT_TRUE(layer.Update(first));
    EXPECT_EQ(Layered(layer), Replayed(first));
    EXPECT_FALSE(layer.Update(Labels("2026/12/16 14:00:01")));
    EXPECT_EQ(Layered(layer), Replayed(first));

    // A new second: only the time lines change; the other texts come from the last layout.
    const auto next = Labels("2026/12/16 14:00:02");
    ASSERT_TRUE(layer.Update(next));
    EXPECT_EQ(Layered(layer), Replayed(next));
    ASSERT_TRUE(layer.Update(first));
    EXPECT_EQ(Layered(layer), Replayed(first));

    // The same list drawn elsewhere is a new list.
    auto moved = first;
    moved[0].x += 3;
    EXPECT_TRUE(layer.Update(moved));
    EXPECT_EQ(Layered(layer), Replayed(moved));

    EXPECT_TRUE(layer.DrawsInColour(plat::PixelOf(plat::MakeColorRef(0, 255, 0))));
    EXPECT_FALSE(layer.DrawsInColour(plat::PixelOf(plat::MakeColorRef(100, 0, 100))));
    layer.Clear();
    EXPECT_EQ(Layered(layer), Background());
    EXPECT_TRUE(layer.Update(first));
}

}  // namespace
}  // namespace kvl
