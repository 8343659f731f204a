#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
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

// Where a drawn text put ink: its bounding box and the count of pixels of the text colour.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0, other = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};
Ink InkOf(const Canvas& c, uint32_t ink, uint32_t background = 0) {
    Ink r;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const uint32_t p = c.At(x, y);
            if (p == background) continue;
            if (p != ink) {
                ++r.other;
                continue;
            }
            ++r.count;
            r.left = std::min(r.left, x), r.right = std::max(r.right, x);
            r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
        }
    return r;
}

TEST(Dc, TextIsDrawnAsGlyphStrokesInItsColourAtItsPlaceShifted) {
    plat::Dc dc;
    dc.SetBkMode(plat::BkMode::Transparent);
    dc.SetTextColor(MakeColorRef(0, 255, 0));
    dc.TextOut(10, 5, "Cam01 station");
    Canvas c(200, 40);
    c.Replay(dc.Ops(), 2, 1);
    const Ink ink = InkOf(c, PixelOf(MakeColorRef(0, 255, 0)));
    ASSERT_GT(ink.count, 0);
    EXPECT_EQ(ink.other, 0);  // no blended fringe: every touched pixel is the text colour
    // Starts at the shifted place and is a line of text of the default height, not one box.
    EXPECT_GE(ink.left, 12);
    EXPECT_LE(ink.left, 14);
    EXPECT_GE(ink.top, 6);
    EXPECT_LE(ink.Height(), 14);
    EXPECT_GE(ink.Height(), 8);
    EXPECT_GT(ink.Width(), 60);
    const double filled = static_cast<double>(ink.count) / (ink.Width() * ink.Height());
    EXPECT_GT(filled, 0.08);
    EXPECT_LT(filled, 0.5);  // strokes with counters and gaps between the letters
    int emptyColumns = 0;
    for (int x = ink.left; x <= ink.right; ++x) {
        bool any = false;
        for (int y = ink.top; y <= ink.bottom; ++y) any = any || c.At(x, y) != 0;
        emptyColumns += !any;
    }
    EXPECT_GE(emptyColumns, 5);  // at least the space and the gaps between some letters
}

TEST(Dc, OpaqueTextFillsItsCellsAndTheSelectedFontSetsTheHeight) {
    plat::Dc dc;
    const uint32_t white = PixelOf(MakeColorRef(255, 255, 255));
    dc.TextOut(0, 0, "Hx");  // defaults: black on an opaque white background
    Canvas small(100, 60);
    small.Replay(dc.Ops());
    const plat::Size extent = plat::text::Measure("Hx", plat::FontSpec{});
    ASSERT_GT(extent.width, 0);
    EXPECT_EQ(small.At(0, 0), white);
    EXPECT_EQ(small.At(extent.width - 1, extent.height - 1), white);
    EXPECT_EQ(small.At(extent.width, 0), 0u);  // nothing beyond the cells
    EXPECT_EQ(small.At(0, extent.height), 0u);
    const Ink smallInk = InkOf(small, 0, white);
    EXPECT_EQ(smallInk.other, 0);

    plat::Dc big;
    big.SetBkMode(plat::BkMode::Transparent);
    big.SetTextColor(MakeColorRef(255, 255, 255));
    const plat::GdiObject font = big.CreateFont(28, "DejaVu Sans");
    EXPECT_EQ(big.SelectObject(font), 0u);
    big.TextOut(0, 0, "H");
    EXPECT_EQ(big.SelectObject(font), font);
    EXPECT_TRUE(big.DeleteObject(font));
    Canvas tall(100, 60);
    tall.Replay(big.Ops());
    const Ink h = InkOf(tall, white);
    EXPECT_GE(h.Height(), 18);  // a capital of a 28-pixel cell, about twice the default
    EXPECT_LE(h.Height(), 24);
}

TEST(Dc, CjkTextIsDrawnFromAFallbackFont) {
    // No Latin font has these; fontconfig finds one that does. A character no font has is
    // the missing-glyph box, which the ideographs must not be.
    auto draw = [](const char* text) {
        plat::Dc dc;
        dc.SetBkMode(plat::BkMode::Transparent);
        dc.SetTextColor(MakeColorRef(255, 255, 255));
        dc.TextOut(2, 2, text);
        auto c = std::make_unique<Canvas>(120, 30);
        c->Replay(dc.Ops());
        return c;
    };
    auto cjk = draw("\xE6\x97\xA0\xE8\xA7\x86\xE9\xA2\x91");  // three ideographs
    auto missing = draw("\xEE\x80\x80\xEE\x80\x80\xEE\x80\x80");  // three private-use characters
    const uint32_t white = PixelOf(MakeColorRef(255, 255, 255));
    const Ink a = InkOf(*cjk, white), b = InkOf(*missing, white);
    ASSERT_GT(a.count, 0);
    EXPECT_NE(cjk->pixels, missing->pixels);
    EXPECT_GT(a.count, b.count);  // ideographs hold more strokes than three box outlines
    EXPECT_GE(a.Width(), 30);
}

// Text in another script is drawn as large as the first font's: the fallback font takes the
// first font's em, so ideographs stand taller than the Latin capitals beside them by a fifth at
// least (they fill the em, capitals about three quarters of it), in the default cell and in a
// larger one.
TEST(Dc, FallbackScriptIsAsLargeAsTheFirstFonts) {
    for (int cell : {14, 28}) {
        SCOPED_TRACE(cell);
        auto draw = [&](const char* text) {
            plat::Dc dc;
            dc.SelectObject(dc.CreateFont(cell, "Sans"));
            dc.SetBkMode(plat::BkMode::Transparent);
            dc.SetTextColor(MakeColorRef(255, 255, 255));
            dc.TextOut(2, 2, text);
            auto c = std::make_unique<Canvas>(200, 60);
            c->Replay(dc.Ops());
            return InkOf(*c, PixelOf(MakeColorRef(255, 255, 255)));
        };
        const Ink latin = draw("NHE"), cjk = draw("\xE6\x97\xA0\xE8\xA7\x86\xE9\xA2\x91");
        ASSERT_GT(latin.count, 0);
        ASSERT_GT(cjk.count, 0);
        EXPECT_GE(cjk.Height() * 5, latin.Height() * 6)
            << "ideographs " << cjk.Height() << " px high beside capitals " << latin.Height()
            << " px: shrunk to fit a taller font's cell";
    }
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
    const std::pair<std::string, std::u32string> cases[] = {
        {"Cam", U"Cam"},
        {"\xE5\x8D\x97", U"\u5357"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xE5\x8D", U"a\uFFFD\uFFFD"},      // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},        // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xFF", U"\uFFFD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(plat::DecodeUtf8(in), out) << in;
    plat::Dc dc;
    dc.TextOut(0, 0, "\xFF\xE5");
    Canvas c(40, 20);
    c.Replay(dc.Ops());  // draws without reading past the text
}

}  // namespace
