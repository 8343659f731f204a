// The live view's paint path on a real X server: a frame presented to the display panel's video
// window reaches the screen pixel for pixel, with its drawing, and after the first one without a
// paint of the GUI thread.
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>

#include "DisplayPanel.h"
#include "PanelVideoWindow.h"
#include "GuiTestKit.h"
#include "plat/testing/WaitFor.h"

// Last: Xlib's macros (None, Status, ...) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Pixels that tell every channel and position apart: blue = x, green = y, red = the frame's seed.
std::vector<uint8_t> Pattern(uint8_t seed)
{
    std::vector<uint8_t> bgrx(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgrx[(std::size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = seed;
            p[3] = 0;
        }
    return bgrx;
}

class LiveViewPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartTestGui("station_live_view_paint_test"))
            GTEST_SKIP() << "no display";
        delete wxLog::SetActiveTarget(new wxLogStderr);  // the panel's missing resource is only logged
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        m_frame = new wxFrame(nullptr, wxID_ANY, "live view", wxPoint(0, 0), wxSize(kWidth, kHeight), wxNO_BORDER);
        m_panel = new DisplayPanel(m_frame, ID_DISPLAYPANEL, wxPoint(0, 0), wxSize(kWidth, kHeight));
        m_panel->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++m_paints;
            event.Skip();
        });
        m_frame->Show();
        ASSERT_TRUE(PumpUntil([this] { return m_paints > 0; }));  // the first expose
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        if (wxTheApp)
            wxYield();
        if (m_x)
            XCloseDisplay(m_x);
    }

    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            wxYield();
            wxMilliSleep(2);
        }
        return true;
    }

    // Pumps events until no paint has come for a while: the exposes of a newly shown window can
    // arrive late on a loaded machine, and are not what a test that counts paints measures.
    void PumpUntilPaintsSettle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto quietSince = std::chrono::steady_clock::now();
        for (int seen = m_paints; std::chrono::steady_clock::now() < until;) {
            wxYield();
            wxMilliSleep(2);
            if (m_paints != seen) {
                seen = m_paints;
                quietSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500)) {
                return;
            }
        }
    }

    void Present(const std::vector<uint8_t>& bgrx, plat::DisplayList drawing = {})
    {
        plat::PresentedFrame frame;
        frame.drawing = std::move(drawing);
        frame.bgrx = bgrx.data();
        frame.pitch = kWidth * 4;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.destination = {0, 0, kWidth, kHeight};
        m_panel->VideoWindow()->PresentFrame(frame);
    }

    // The panel's pixel at (x, y) on screen, 0xRRGGBB.
    unsigned long ScreenPixel(int x, int y)
    {
        const wxPoint at = m_panel->GetScreenPosition();
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), at.x + x, at.y + y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

    // How many pixels of the panel's area (x, y, w, h) on screen have the colour 0xRRGGBB.
    int PixelsOfColour(int x, int y, int w, int h, unsigned long colour)
    {
        const wxPoint at = m_panel->GetScreenPosition();
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), at.x + x, at.y + y, w, h, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int count = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                count += (XGetPixel(image, i, j) & 0xffffff) == colour;
        XDestroyImage(image);
        return count;
    }

    // True when the panel's area on screen holds the pattern of the seed.
    bool ScreenShows(uint8_t seed)
    {
        const wxPoint at = m_panel->GetScreenPosition();
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), at.x, at.y, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool same = true;
        for (int y = 0; y < kHeight && same; y += 7)
            for (int x = 0; x < kWidth && same; x += 5) {
                const unsigned long pixel = XGetPixel(image, x, y);
                same = (pixel & 0xff) == uint8_t(x) && ((pixel >> 8) & 0xff) == uint8_t(y) &&
                       ((pixel >> 16) & 0xff) == seed;
            }
        XDestroyImage(image);
        return same;
    }

    Display* m_x = nullptr;
    wxFrame* m_frame = nullptr;
    DisplayPanel* m_panel = nullptr;
    int m_paints = 0;
};

TEST_F(LiveViewPaintTest, EachNewFrameReachesTheScreenPixelForPixel)
{
    for (uint8_t seed : {uint8_t(7), uint8_t(200), uint8_t(99)}) {
        const std::vector<uint8_t> bgrx = Pattern(seed);
        Present(bgrx);
        EXPECT_TRUE(PumpUntil([&] { return ScreenShows(seed); })) << int(seed);
    }
}

// The first frame is painted by the GUI thread, which binds the panel's window for the display
// thread; from then on each frame goes straight to the screen from the thread that presents it,
// and the GUI thread paints only when the window needs it: a frame that lies elsewhere (for the
// black around it) or an expose (the last frame again).
TEST_F(LiveViewPaintTest, FramesAfterTheFirstReachTheScreenWithoutAPaintOfTheGuiThread)
{
    const std::vector<uint8_t> first = Pattern(1), second = Pattern(2), last = Pattern(3);
    Present(first);
    ASSERT_TRUE(PumpUntil([&] { return ScreenShows(1); }));
    PumpUntilPaintsSettle();
    const int afterFirst = m_paints;
    for (int i = 0; i < 9; ++i)
        Present(i % 2 ? second : first);
    Present(last);
    ASSERT_TRUE(PumpUntil([&] { return ScreenShows(3); }));
    // An empty frame is not put and changes nothing.
    m_panel->VideoWindow()->PresentFrame(plat::PresentedFrame{});
    for (int i = 0; i < 50; ++i)
        wxYield();
    EXPECT_EQ(m_paints, afterFirst);
    EXPECT_TRUE(ScreenShows(3));

    // Something drawn over the panel by another client is mended by the next paint.
    const wxPoint at = m_panel->GetScreenPosition();
    GC gc = XCreateGC(m_x, DefaultRootWindow(m_x), 0, nullptr);
    XSetSubwindowMode(m_x, gc, IncludeInferiors);
    XSetForeground(m_x, gc, 0x123456);
    XFillRectangle(m_x, DefaultRootWindow(m_x), gc, at.x, at.y, kWidth, kHeight);
    XFreeGC(m_x, gc);
    XSync(m_x, False);
    EXPECT_FALSE(ScreenShows(3));
    m_panel->Refresh(false);
    EXPECT_TRUE(PumpUntil([&] { return ScreenShows(3); }));

    // A smaller frame is put where it lies, and the GUI thread paints black around it.
    plat::PresentedFrame small;
    small.bgrx = second.data();
    small.pitch = kWidth * 4;
    small.width = kWidth / 2;
    small.height = kHeight / 2;
    small.destination = {0, 0, kWidth / 2, kHeight / 2};
    m_panel->VideoWindow()->PresentFrame(small);
    EXPECT_TRUE(PumpUntil([&] {
        return ScreenPixel(10, 10) == (2ul << 16 | 10 << 8 | 10) && ScreenPixel(kWidth - 10, kHeight - 10) == 0 &&
               ScreenPixel(kWidth - 10, 10) == 0;
    }));
}

// Once the panel's window is bound, the display thread may compose a frame straight into the
// image that is put on the screen; until then, no such frame is offered and frames are presented.
TEST_F(LiveViewPaintTest, DirectFramesAreComposedIntoTheScreensImageWithoutAPaintOfTheGuiThread)
{
    plat::VideoWindow* window = m_panel->VideoWindow();
    const plat::Size size{kWidth, kHeight};
    EXPECT_FALSE(window->BeginDirectFrame(size));  // not bound before the first frame's paint
    const std::vector<uint8_t> first = Pattern(1);
    Present(first);
    ASSERT_TRUE(PumpUntil([&] { return ScreenShows(1); }));
    const uint64_t presented = static_cast<PanelVideoWindow*>(window)->FramesPresented();
    for (uint8_t seed : {uint8_t(40), uint8_t(41), uint8_t(42)}) {
        const plat::FrameCanvas canvas = window->BeginDirectFrame(size);
        ASSERT_TRUE(canvas);
        ASSERT_EQ(canvas.width, kWidth);
        ASSERT_EQ(canvas.height, kHeight);
        const std::vector<uint8_t> pattern = Pattern(seed);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(canvas.bgrx + std::size_t(y) * canvas.pitch, pattern.data() + std::size_t(y) * kWidth * 4,
                        std::size_t(kWidth) * 4);
        window->EndDirectFrame(true);
        // On the screen with no event of the GUI thread handled (the put does not wait for the
        // server: the next frame's fill does, until the server has read this one).
        EXPECT_TRUE(plat::testing::WaitFor([&] { return ScreenShows(seed); }, plat::testing::kWaitLimit)) << int(seed);
    }
    EXPECT_EQ(static_cast<PanelVideoWindow*>(window)->FramesPresented(), presented + 3);
    // An expose puts the last frame shown again.
    const int beforeRefresh = m_paints;
    m_panel->Refresh(false);
    EXPECT_TRUE(PumpUntil([&] { return m_paints > beforeRefresh; }));
    EXPECT_TRUE(ScreenShows(42));
    // A frame dropped unshown leaves the screen as it was, and is not put by a later expose.
    const plat::FrameCanvas dropped = window->BeginDirectFrame(size);
    ASSERT_TRUE(dropped);
    std::memset(dropped.bgrx, 0x55, std::size_t(dropped.pitch) * kHeight);
    window->EndDirectFrame(false);
    EXPECT_TRUE(ScreenShows(42));
    const int beforeExpose = m_paints;
    m_panel->Refresh(false);
    EXPECT_TRUE(PumpUntil([&] { return m_paints > beforeExpose; }));
    EXPECT_EQ(PixelsOfColour(0, 0, kWidth, kHeight, 0x555555), 0);
}

namespace drawing {

plat::DrawOp Outline(plat::Rect rect, plat::ColorRef pen)
{
    plat::DrawOp op;
    op.kind = plat::DrawOp::Kind::Rectangle;
    op.rect = rect;
    op.penColour = pen;
    op.brushVisible = false;
    return op;
}

plat::DrawOp Fill(plat::Rect rect, plat::ColorRef brush)
{
    plat::DrawOp op;
    op.kind = plat::DrawOp::Kind::FillRect;
    op.rect = rect;
    op.brushColour = brush;
    return op;
}

plat::DrawOp Text(int x, int y, const char* text, plat::ColorRef colour)
{
    plat::DrawOp op;
    op.kind = plat::DrawOp::Kind::Text;
    op.x = x;
    op.y = y;
    op.text = text;
    op.textColour = colour;
    return op;
}

}  // namespace drawing

// The drawing that comes with a frame is replayed over it as recorded, frame after frame: each
// rectangle with its own pen and brush whatever came before (an outline after a fill still shows
// the picture inside), and names in their colour, also when the same name comes again in a new
// colour.
TEST_F(LiveViewPaintTest, DrawingOverTheFrameKeepsEachStepsPenBrushAndColour)
{
    const plat::ColorRef grey = plat::MakeColorRef(172, 172, 172), red = plat::MakeColorRef(255, 0, 0);
    const plat::ColorRef yellow = plat::MakeColorRef(255, 255, 0), cyan = plat::MakeColorRef(0, 255, 255);
    for (uint8_t seed : {uint8_t(30), uint8_t(60)}) {
        const plat::ColorRef nameColour = seed == 30 ? yellow : cyan;
        const std::vector<uint8_t> bgrx = Pattern(seed);
        Present(bgrx, {drawing::Outline({10, 10, 110, 90}, grey), drawing::Fill({150, 10, 170, 30}, red),
                       drawing::Outline({180, 100, 300, 200}, grey), drawing::Text(20, 120, "Camera 1", nameColour)});
        // The whole frame has reached the screen once its first and last rows show this picture.
        ASSERT_TRUE(PumpUntil([&] {
            return ScreenPixel(5, 5) == (unsigned long)(seed << 16 | 5 << 8 | 5) &&
                   ScreenPixel(240, 150) == (unsigned long)(seed << 16 | 150 << 8 | 240) &&
                   ScreenPixel(5, 230) == (unsigned long)(seed << 16 | 230 << 8 | 5);
        })) << int(seed);
        EXPECT_EQ(ScreenPixel(10, 50), 0xacacacul);                                   // the first outline
        EXPECT_EQ(ScreenPixel(50, 50), (unsigned long)(seed << 16 | 50 << 8 | 50));   // inside it: the picture
        EXPECT_EQ(ScreenPixel(160, 20), 0xff0000ul);                                  // the fill
        EXPECT_EQ(ScreenPixel(180, 150), 0xacacacul);                                 // the outline after it
        EXPECT_EQ(ScreenPixel(240, 150), (unsigned long)(seed << 16 | 150 << 8 | 240));
        EXPECT_GT(PixelsOfColour(20, 120, 100, 30, plat::PixelOf(nameColour)), 10) << int(seed);
        EXPECT_EQ(PixelsOfColour(20, 120, 100, 30, plat::PixelOf(seed == 30 ? cyan : yellow)), 0) << int(seed);
    }
}

}  // namespace
