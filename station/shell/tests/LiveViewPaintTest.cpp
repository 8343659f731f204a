// The live view's paint path on a real X server: a frame presented to the display panel's video
// window reaches the screen pixel for pixel, once per new frame, and nothing repaints without one.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>

#include "DisplayPanel.h"
#include "GuiTestKit.h"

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

    void Present(const std::vector<uint8_t>& bgrx)
    {
        plat::PresentedFrame frame;
        frame.bgrx = bgrx.data();
        frame.pitch = kWidth * 4;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.destination = {0, 0, kWidth, kHeight};
        m_panel->VideoWindow()->PresentFrame(frame);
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

TEST_F(LiveViewPaintTest, PaintsOnlyWhenANewFrameArrived)
{
    const std::vector<uint8_t> first = Pattern(1), second = Pattern(2);
    // Frames presented faster than the GUI thread paints are painted at most once each, the
    // newest winning.
    const int before = m_paints;
    for (int i = 0; i < 10; ++i)
        Present(i % 2 ? second : first);
    ASSERT_TRUE(PumpUntil([&] { return ScreenShows(2); }));
    const int afterBurst = m_paints;
    EXPECT_GE(afterBurst - before, 1);
    EXPECT_LE(afterBurst - before, 10);
    // With no new frame (and an empty one, which is not kept) the idle GUI thread paints nothing.
    m_panel->VideoWindow()->PresentFrame(plat::PresentedFrame{});
    for (int i = 0; i < 50; ++i)
        wxYield();
    EXPECT_EQ(m_paints, afterBurst);
    // The next frame is painted again.
    Present(first);
    EXPECT_TRUE(PumpUntil([&] { return ScreenShows(1); }));
    EXPECT_GT(m_paints, afterBurst);
}

}  // namespace
