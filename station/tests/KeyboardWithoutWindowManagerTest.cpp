// The station and the viewer's host on one X display with no window manager, as a kiosk runs
// them: a click moves the keyboard to the window clicked, so what the operator types lands in
// the window he clicked, and keys reach the station again once he clicks back into it.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <wx/init.h>

#include "StationFixture.h"
#include "xui/UiMap.h"
#include "xui/XInput.h"

namespace {

constexpr auto kShowTimeout = std::chrono::seconds(30);

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kShowTimeout)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

class KeyboardWithoutWindowManager : public OffscreenStationRun {
protected:
    void SetUp() override
    {
        if (!fs::exists(KVLHOST) || !fs::exists(KVLIE_MODULE))
            GTEST_SKIP() << "the viewer and its host are not built";
        OffscreenStationRun::SetUp();
    }

    void TearDown() override
    {
        input.reset();  // its connection closes before the display goes
        OffscreenStationRun::TearDown();
    }

    fs::path StationMap() const { return work / "ui.map"; }
    fs::path ViewerMap() const { return work / "viewer.map"; }

    std::optional<xui::Control> Shown(const fs::path& map, const std::string& key)
    {
        return xui::WaitForControl(map.string(), key, kShowTimeout);
    }

    void Click(const fs::path& map, const std::string& key)
    {
        const std::optional<xui::Control> control = Shown(map, key);
        ASSERT_TRUE(control) << key << " never showed";
        input->ClickCentre(*control);
        input->Sync();
    }

    // The keyboard is with the top-level window that holds `key`, as the X server reports it.
    ::testing::AssertionResult KeyboardWith(const fs::path& map, const std::string& key)
    {
        const std::optional<xui::Control> control = Shown(map, key);
        if (!control)
            return ::testing::AssertionFailure() << key << " never showed";
        if (!WaitUntil([&] { return input->FocusedTitle() == control->top; }))
            return ::testing::AssertionFailure() << "\"" << control->top << "\" never took the keyboard; \""
                                                 << input->FocusedTitle() << "\" has it";
        return ::testing::AssertionSuccess();
    }

    void StartStation()
    {
        station = Start("station.err");
        ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
        input.emplace();
        ASSERT_TRUE(input->Ok());
    }

    // Logs in at the station from its login dialog, which takes the keyboard as it shows.
    void LogInAtTheStation()
    {
        ASSERT_TRUE(WaitUntil([&] {
            Click(StationMap(), "ID_BITMAPBUTTON_MAINDLG_LOCK");
            return xui::WaitForControl(StationMap().string(), "ID_TEXTCTRL_DVRLOGINDLG_NAME", std::chrono::seconds(4))
                .has_value();
        }));
        ASSERT_TRUE(KeyboardWith(StationMap(), "ID_TEXTCTRL_DVRLOGINDLG_NAME"));
        input->Type("admin");
        input->Key("Tab");
        input->Type("1234");
        input->Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !xui::UiMap::Load(StationMap().string()).Find("ID_TEXTCTRL_DVRLOGINDLG_NAME"); }))
            << "the station's login dialog stayed";
    }

    // kvlhost with a fresh profile of its own: no first-start dialog, the off-screen display.
    void StartViewer()
    {
        std::ofstream(work / "KvlIE.INI") << "[Init]\nShow=0\nNorm=1\nVideoMode=1\n";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!freopen((work / "viewer.err").c_str(), "w", stderr))
                _exit(126);
            setenv("DVR_UI_MAP", ViewerMap().c_str(), 1);
            setenv("KVLIE_PROFILE", (work / "KvlIE.INI").c_str(), 1);
            setenv("DVR_REGISTRY", (work / "viewer-registry.ini").c_str(), 1);
            setenv("KVL_LANGID", "1033", 1);
            execl(KVLHOST, KVLHOST, "--module", KVLIE_MODULE, static_cast<char*>(nullptr));
            _exit(127);
        }
        running.push_back(pid);
        ASSERT_TRUE(Shown(ViewerMap(), "IDC_223")) << ReadAll(work / "viewer.err");
    }

    // The display panel in whole screen (true) or at its normal place (false).
    bool PanelWhole(const xui::Control& normal, bool whole)
    {
        return WaitUntil([&] {
            const xui::UiMap map = xui::UiMap::Load(StationMap().string());
            const xui::Control* panel = map.Find("ID_DISPLAYPANEL");
            if (!panel)
                return false;
            const bool same = panel->x == normal.x && panel->y == normal.y && panel->w == normal.w && panel->h == normal.h;
            return whole ? panel->w > normal.w && panel->h > normal.h : same;
        });
    }

    pid_t station = -1;
    std::optional<xui::XInput> input;
};

TEST_F(KeyboardWithoutWindowManager, ClickedViewerFieldsTakeTheTypingAndEscapeLeavesWholeScreenAfterAClickOnFull)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(StartViewer());
    // The viewer took the keyboard as it showed. The operator clicks the station's status panel,
    // beside the viewer: the station has the keys.
    EXPECT_TRUE(KeyboardWith(ViewerMap(), "IDC_223"));
    const std::optional<xui::Control> normal = Shown(StationMap(), "ID_DISPLAYPANEL");
    ASSERT_TRUE(normal);
    ASSERT_NO_FATAL_FAILURE(Click(StationMap(), "ID_PANEL_MAINDLG_MAININFO"));
    EXPECT_TRUE(KeyboardWith(StationMap(), "ID_DISPLAYPANEL"));

    // Then into the viewer's login panel, over the station's picture, and types the station's
    // login, then Enter: the viewer logs in, so every key went there. Both programs' windows
    // hold still first: a station still finishing its start on a loaded machine may yet raise one.
    ASSERT_TRUE(xui::WaitForMapToSettle(StationMap().string())) << "the station's windows never held still";
    ASSERT_TRUE(xui::WaitForMapToSettle(ViewerMap().string())) << "the viewer's windows never held still";
    ASSERT_NO_FATAL_FAILURE(Click(ViewerMap(), "IDC_223"));
    EXPECT_TRUE(KeyboardWith(ViewerMap(), "IDC_223"));
    input->Type("127.0.0.1");
    input->Key("Tab");
    input->Type("admin");
    input->Key("Tab");
    input->Type("1234");
    input->Key("Tab");  // the control port, all of it selected by Tab
    input->Type(std::to_string(controlPort));
    input->Key("Tab");
    input->Type(std::to_string(transportPort));
    input->Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return !xui::UiMap::Load(ViewerMap().string()).Find("IDC_223"); }))
        << "the viewer's login panel stayed: its keys went elsewhere (\"" << input->FocusedTitle()
        << "\" has the keyboard now)\n"
        << ReadAll(work / "viewer.err");

    // Back to the station: a login, a click on FULL, then Esc straight away, with no click on
    // the picture first.
    ASSERT_NO_FATAL_FAILURE(LogInAtTheStation());
    ASSERT_NO_FATAL_FAILURE(Click(StationMap(), "ID_BITMAPBUTTON_MAINDLG_WHOLESCREEN"));
    ASSERT_TRUE(PanelWhole(*normal, true)) << "whole screen never showed";
    EXPECT_TRUE(KeyboardWith(StationMap(), "ID_DISPLAYPANEL"));
    input->Key("Escape");
    input->Sync();
    EXPECT_TRUE(PanelWhole(*normal, false)) << "Esc did not leave whole screen";
    EXPECT_EQ(WaitAtMost(station, 1), -1) << "the station ended";
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
