// The X test kit against a private Xvfb: input reaches windows, grabs read real pixels, and a wx
// program's control map names its shown controls where they are on the screen.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../src/UiMapFormat.h"
#include "KitWindow.h"
#include "xui/ScreenGrab.h"
#include "xui/UiMap.h"
#include "xui/UiMapWriter.h"
#include "xui/XInput.h"
#include "xui/XvfbServer.h"
#include "plat/testing/GuiStart.h"

namespace {

TEST(UiMapFormat, LinesRoundTripAndBadLinesAreSkipped) {
    // The tab inside the label must come back as a blank, or the line would have ten fields and be
    // rejected.
    xui::Control c{"okButton", 5100, "O\tK", "wxButton", 10, 20, 80, 30, "Login"};
    std::string text = xui::FormatControlLine(c) + "garbage line\n" +
                       xui::FormatControlLine({"", -1, "Cancel", "wxButton", 1, 2, 3, 4, "Login"});
    xui::UiMap map = xui::UiMap::Parse(text);
    // The garbage line has a single field, so only the two formatted controls remain.
    ASSERT_EQ(map.Controls().size(), 2u);
    const xui::Control* ok = map.Find("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->label, "O K");
    // The middle of the rectangle: 10 + 80 / 2 = 50 across and 20 + 30 / 2 = 35 down.
    EXPECT_EQ(ok->CentreX(), 50);
    EXPECT_EQ(ok->CentreY(), 35);
    ASSERT_NE(map.Find("Cancel"), nullptr);  // found by label
    // Compares addresses: both lookups must reach the same entry of the map, not just equal ones.
    EXPECT_EQ(map.FindId(5100), ok);
    EXPECT_EQ(map.FindIn("Other", "okButton"), nullptr);
    EXPECT_TRUE(map.HasTop("Login"));
}

// Googletest builds a new fixture for each test, so each gets its own server. The server outlives
// the test body, whose windows and connections are closed before it stops.
class XuiServerTest : public ::testing::Test {
protected:
    xui::XvfbServer server{640, 480};
};

TEST_F(XuiServerTest, KeysAndClicksReachTheWindowAndGrabsReadItsPixels) {
    ASSERT_TRUE(server.Running());
    KitWindow window(server.Display(), "kit window", 100, 50, 200, 100, 0xff0000);
    ASSERT_TRUE(window.Ok());

    xui::XInput input(server.Display());
    ASSERT_TRUE(input.Ok());
    // Comes before the keys, which would otherwise go to whatever has the focus. The window's
    // constructor has already synced its mapping, so the search by title can find it.
    ASSERT_TRUE(input.FocusWindow("kit window"));
    // Falls inside the window, which covers 100 to 299 across and 50 to 149 down.
    input.Click(150, 100);
    input.Type("aB");
    input.Key("shift+Tab");
    input.Key("Escape");

    std::string typed;
    int buttons = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The events cross from one connection to another, so they are polled for. The click was sent
    // before the keys, so it has been counted by the time the fourth character is in.
    while (typed.size() < 4 && std::chrono::steady_clock::now() < deadline) {
        window.Drain(typed, buttons);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(buttons, 1);
    // Shift+Tab is recorded as '>' and Escape as '^'; the Shift presses for 'B' and Tab leave no
    // character.
    EXPECT_EQ(typed, "aB>^");

    // The grab starts 10 pixels left of and above the window. Picture point (60, 60) is therefore
    // screen point (150, 100), inside it, and (2, 2) is (92, 42), outside.
    xui::Picture pic = xui::Grab(90, 40, 220, 120, server.Display());
    ASSERT_EQ(pic.w, 220);
    EXPECT_EQ(pic.At(60, 60), 0xff0000u);  // inside the window
    EXPECT_NE(pic.At(2, 2), 0xff0000u);    // outside it
}

TEST_F(XuiServerTest, ProgramWritesWhereItsShownControlsAre) {
    ASSERT_TRUE(server.Running());
    // The process id keeps test processes running side by side from sharing a map file.
    auto path = std::filesystem::temp_directory_path() / ("uimap-" + std::to_string(getpid()));
    setenv("DISPLAY", server.Display().c_str(), 1);
    // Must be set before StartUiMapWriter, which reads it once and starts no timer when it is
    // unset or empty.
    setenv("DVR_UI_MAP", path.c_str(), 1);
    ASSERT_TRUE(plat::testing::StartGuiLibrary("xui_test"));
    {
        // The inner block ends the loop and its activator before wxEntryCleanup takes the library
        // down.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Kit frame", wxPoint(40, 30), wxSize(300, 200));
        auto* button = new wxButton(frame, 5101, "Press me", wxPoint(10, 10), wxDefaultSize, 0,
                                    wxDefaultValidator, "pressButton");
        auto* hidden = new wxButton(frame, 5102, "Hidden", wxPoint(10, 60));
        hidden->Hide();
        frame->Show();
        xui::StartUiMapWriter();

        std::optional<xui::Control> found;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The writer runs on a 200 ms timer in this same thread, so the map appears only if events
        // are dispatched between the reads.
        while (!found && std::chrono::steady_clock::now() < deadline) {
            while (loop.Pending()) loop.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            xui::UiMap map = xui::UiMap::Load(path);
            // Copied out because the map, and the pointer into it, end with this round.
            if (const xui::Control* c = map.Find("pressButton")) found = *c;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->label, "Press me");
        EXPECT_EQ(found->id, 5101);
        EXPECT_EQ(found->top, "Kit frame");
        // The expected place comes from the button itself, so the test does not depend on where
        // the frame ends up or how thick its borders are.
        wxRect r = button->GetScreenRect();
        EXPECT_EQ(found->x, r.x);
        EXPECT_EQ(found->y, r.y);
        // The writer leaves out windows that are not shown, so neither a name nor a label matches.
        EXPECT_EQ(xui::UiMap::Load(path).Find("Hidden"), nullptr);
        frame->Destroy();
        while (loop.Pending()) loop.Dispatch();
    }
    wxEntryCleanup();
    std::filesystem::remove(path);
}

}  // namespace
