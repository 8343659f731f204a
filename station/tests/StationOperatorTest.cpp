// The station as an operator drives it: keys and clicks sent through the X server to the real
// station process, at the places its window list gives for each named control.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "StationFixture.h"
#include "plat/testing/WaitFor.h"
#include "xui/UiMap.h"
#include "xui/XInput.h"

namespace {

// Only a safety net: every wait ends as soon as what it waits for holds, however loaded the machine.
constexpr auto kShowTimeout = std::chrono::seconds(60);

class StationOperator : public OffscreenStationRun {
protected:
    void SetUp() override
    {
        OffscreenStationRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Camera 1 has a speed dome, so the pad's preset button opens the speed-dome dialog.
        Edit("CamPtz.xml", "Camera1", "Protocol", "D-Dome");
    }

    void TearDown() override
    {
        input.reset();  // its connection closes before the display goes
        StationRun::TearDown();
    }

    // Starts the station and waits until its live view shows. It starts locked.
    void StartStation()
    {
        station = Start("station.err");
        ASSERT_TRUE(WaitForLiveView(10)) << (WaitAtMost(station, 1) == -1 ? "running" : "ended") << "; its errors:\n"
                                         << ReadAll(work / "station.err");
        input.emplace();
    }

    // Clicks `key` until `result` shows: a click that reaches the server before the window under
    // it has moved or shown there lands elsewhere, so each step is repeated until it took effect.
    void ClickUntilShown(const std::string& key, const std::string& result)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(key);
            if (xui::WaitForControl(Map().string(), result, std::chrono::seconds(12)))
                return;
        }
        ADD_FAILURE() << result << " never showed after clicks on " << key;
    }

    // Clicks `key` until `gone` no longer shows.
    void ClickUntilGone(const std::string& key, const std::string& gone)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(key);
            if (WaitGoneWithin(gone, std::chrono::seconds(4)))
                return;
        }
        ADD_FAILURE() << gone << " stayed after clicks on " << key;
    }

    // Waits until the window that holds `key` has the keyboard, as an operator sees it appear
    // before typing; keys sent sooner would go to the window below.
    ::testing::AssertionResult WaitForKeyboard(const std::string& key)
    {
        const std::string title = Shown(key).top;
        const auto end = std::chrono::steady_clock::now() + kShowTimeout;
        while (input->FocusedTitle() != title) {
            if (std::chrono::steady_clock::now() >= end)
                return ::testing::AssertionFailure() << "\"" << title << "\" never took the keyboard";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }

    // Logs in from the keyboard, as the shipped administrator.
    void LogIn()
    {
        ClickUntilShown("ID_BITMAPBUTTON_MAINDLG_LOCK", "ID_TEXTCTRL_DVRLOGINDLG_NAME");
        // The dialog stands in the middle of the full-screen main window.
        const xui::Control dialog = Shown("ID_DVRLOGINDLG"), main = Shown("ID_MAINDLG");
        EXPECT_NEAR(dialog.CentreX(), main.CentreX(), 1) << dialog.x << "," << dialog.y;
        EXPECT_NEAR(dialog.CentreY(), main.CentreY(), 1) << dialog.x << "," << dialog.y;
        ASSERT_TRUE(xui::WaitForMapToSettle(Map().string())) << "the windows never held still";
        ASSERT_TRUE(WaitForKeyboard("ID_TEXTCTRL_DVRLOGINDLG_NAME"));
        Click("ID_TEXTCTRL_DVRLOGINDLG_NAME");  // the keys go to the focused field
        input->Type("admin");
        Press("Tab");
        input->Type("1234");
        Press("Return");
        ASSERT_TRUE(WaitGone("ID_TEXTCTRL_DVRLOGINDLG_NAME")) << "the login dialog stayed";
        loggedIn = true;
    }

    // The rows the orderly stop writes last: a logout only when someone logged in.
    std::string ShutdownRows() const { return loggedIn ? "admin|90001\n|90010\n" : "|90010\n"; }

    // The stop's rows end the event log, and no logout stands where nobody logged in.
    void ExpectShutdownRows()
    {
        const std::string rows = LogRows();
        const std::string last = ShutdownRows();
        ASSERT_GE(rows.size(), last.size()) << rows;
        EXPECT_EQ(rows.substr(rows.size() - last.size()), last) << rows;
        EXPECT_EQ(rows.find("|90001\n") != std::string::npos, loggedIn) << rows;
    }

    fs::path Map() const { return work / "ui.map"; }

    // Waits until the window list differs from `before` and then holds still for half a second.
    bool WaitForMapToSettleAfter(const std::string& before, std::chrono::seconds timeout = kShowTimeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string now = ReadAll(Map());
        while (now == before) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            now = ReadAll(Map());
        }
        for (auto still = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - still < std::chrono::milliseconds(500);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string next = ReadAll(Map());
            if (next != now) {
                now = next;
                still = std::chrono::steady_clock::now();
            }
        }
        return true;
    }

    xui::Control Shown(const std::string& key)
    {
        const std::optional<xui::Control> control = xui::WaitForControl(Map().string(), key, kShowTimeout);
        if (!control) {
            ADD_FAILURE() << key << " never showed";
            return {};
        }
        return *control;
    }

    // Polls the window list until `check` holds for it.
    bool WaitForMap(const std::function<bool(const xui::UiMap&)>& check)
    {
        const auto end = std::chrono::steady_clock::now() + kShowTimeout;
        while (std::chrono::steady_clock::now() < end) {
            if (check(xui::UiMap::Load(Map().string())))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool WaitGone(const std::string& key)
    {
        return WaitGoneWithin(key, kShowTimeout);
    }

    bool WaitGoneWithin(const std::string& key, std::chrono::seconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (xui::UiMap::Load(Map().string()).Find(key) != nullptr) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    void Click(const std::string& key)
    {
        const xui::Control control = Shown(key);
        input->ClickCentre(control);
        input->Sync();
    }

    void Press(const char* keys)
    {
        input->Key(keys);
        input->Sync();
    }

    // SIGTERM, then the orderly stop within a few seconds: status 0 and the stop's rows last.
    void ExpectStopWithinSeconds()
    {
        kill(station, SIGTERM);
        EXPECT_EQ(WaitAtMost(station, 15), 0);
        ExpectShutdownRows();
        EXPECT_EQ(LogRows().find("|90009\n"), 0u) << LogRows();
    }

    pid_t station = -1;
    bool loggedIn = false;
    std::optional<xui::XInput> input;
};

TEST_F(StationOperator, EscapeOnTheLiveViewAndInWholeScreenLeavesTheStationRunning)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const xui::Control normal = Shown("ID_DISPLAYPANEL");
    // Esc in the normal view does nothing.
    input->ClickCentre(normal);
    Press("Escape");
    Click("ID_BITMAPBUTTON_MAINDLG_WHOLESCREEN");
    ASSERT_TRUE(WaitForMap([&](const xui::UiMap& map) {
        const xui::Control* panel = map.Find("ID_DISPLAYPANEL");
        return panel && panel->w > normal.w && panel->h > normal.h;
    })) << "whole screen never showed";
    // Esc in whole screen, with the pointer on the live view, goes back to the normal view.
    input->ClickCentre(Shown("ID_DISPLAYPANEL"));
    Press("Escape");
    EXPECT_TRUE(WaitForMap([&](const xui::UiMap& map) {
        const xui::Control* panel = map.Find("ID_DISPLAYPANEL");
        return panel && panel->x == normal.x && panel->y == normal.y && panel->w == normal.w && panel->h == normal.h;
    })) << "Esc did not leave whole screen";
    EXPECT_EQ(WaitAtMost(station, 1), -1) << "the station ended";
    ExpectOrderlyExit(station, "|90009\nadmin|90000\nadmin|90001\n|90010\n");
}

// The live view's context menu: its first item, chosen from the keyboard, takes the picture to
// the whole screen and, from there, back; the toolkit accepts every item of the menu (a refused
// item is a check failure on standard error, which the fixture fails on).
TEST_F(StationOperator, TheLiveViewsMenuTakesThePictureToTheWholeScreenAndBack)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const xui::Control normal = Shown("ID_DISPLAYPANEL");
    const auto chooseFirstItem = [&](const xui::Control& panel) {
        input->ClickCentre(panel, 3);
        input->Sync();
        Press("Down");
        Press("Return");
    };
    chooseFirstItem(normal);
    ASSERT_TRUE(WaitForMap([&](const xui::UiMap& map) {
        const xui::Control* panel = map.Find("ID_DISPLAYPANEL");
        return panel && panel->w > normal.w && panel->h > normal.h;
    })) << "whole screen never showed";
    chooseFirstItem(Shown("ID_DISPLAYPANEL"));
    EXPECT_TRUE(WaitForMap([&](const xui::UiMap& map) {
        const xui::Control* panel = map.Find("ID_DISPLAYPANEL");
        return panel && panel->x == normal.x && panel->y == normal.y && panel->w == normal.w && panel->h == normal.h;
    })) << "the menu did not leave whole screen";
    EXPECT_EQ(WaitAtMost(station, 1), -1) << "the station ended";
}

TEST_F(StationOperator, LoginFromTheKeyboardUnlocksTheButtonsAndLockLocksThemAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    // Locked: the configuration button does nothing.
    Click("ID_BITMAPBUTTON_MAINDLG_CAMCFG");
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_EQ(xui::UiMap::Load(Map().string()).Find("ID_TREECTRL_CONFIGDLG"), nullptr);
    Click("ID_BITMAPBUTTON_MAINDLG_CAMCFG");
    Click("ID_TREECTRL_CONFIGDLG");
    Press("Escape");
    ASSERT_TRUE(WaitGone("ID_TREECTRL_CONFIGDLG"));
    Click("ID_BITMAPBUTTON_MAINDLG_LOCK");
    // The lock books its logout row; the stop waits for it.
    const auto end = std::chrono::steady_clock::now() + kShowTimeout;
    while (LogRows() != "|90009\nadmin|90000\nadmin|90001\n" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ExpectOrderlyExit(station, "|90009\nadmin|90000\nadmin|90001\n|90010\n");
}

// The files the station reported saving ("Save to" boxes on its standard error), in order.
std::vector<std::string> SavedSnapshots(const fs::path& err)
{
    std::vector<std::string> files;
    std::istringstream lines(ReadAll(err));
    const std::string mark = "MSGBOX\tSave to\t";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(mark, 0) == 0)
            files.push_back(line.substr(mark.size()));
    return files;
}

// Two clicks on SNAP within one second keep two pictures: the second takes a free variant of
// the first one's name instead of replacing it.
TEST_F(StationOperator, TwoSnapshotsInOneSecondKeepTwoFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const xui::Control panel = Shown("ID_DISPLAYPANEL");
    input->Click(panel.x + panel.w / 8, panel.y + panel.h / 8);  // the first cell, camera 1
    input->Sync();
    const xui::Control snap = Shown("ID_BITMAPBUTTON_MAINDLG_SNAP");
    // The name carries the second of the save: pairs of clicks until one pair fell in one second.
    bool sameSecond = false;
    std::vector<std::string> saved;
    for (int round = 0; round < 5 && !sameSecond; ++round) {
        const size_t before = saved.size();
        input->ClickCentre(snap);
        input->ClickCentre(snap);
        input->Sync();
        const auto end = std::chrono::steady_clock::now() + kShowTimeout;
        while ((saved = SavedSnapshots(work / "station.err")).size() < before + 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_GE(saved.size(), before + 2) << ReadAll(work / "station.err");
        const std::string first = fs::path(saved[before]).filename().string(),
                          second = fs::path(saved[before + 1]).filename().string();
        sameSecond = first.substr(0, 19) == second.substr(0, 19);  // 2026_12_16_11_07_12
        // Each name taken in a second gets "_2", "_3", ... before its extension, in the order saved.
        if (sameSecond) {
            const std::string base = first.substr(0, first.find("_Camera")) + "_Camera1";
            std::vector<std::string> ofThatSecond, expected;
            for (const std::string& file : saved) {
                const std::string name = fs::path(file).filename().string();
                if (name.rfind(base, 0) == 0)
                    ofThatSecond.push_back(name);
            }
            for (size_t n = 1; n <= ofThatSecond.size(); ++n)
                expected.push_back(base + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".bmp");
            EXPECT_EQ(ofThatSecond, expected);
        }
    }
    ASSERT_TRUE(sameSecond) << "no two snapshots fell in one second";
    std::set<fs::path> files;
    for (const std::string& file : saved) {
        const fs::path path = fs::path(file).is_absolute() ? fs::path(file) : work / file;
        EXPECT_TRUE(fs::exists(path)) << path;
        files.insert(fs::weakly_canonical(path));
    }
    EXPECT_EQ(files.size(), saved.size()) << "a snapshot replaced another";
    // The cameras' pictures are for the station's user only, as its recordings are.
    for (const fs::path& file : files) {
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << file;
        EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all) << file.parent_path();
    }
    size_t onDisk = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(saved.front()).is_absolute()
                                                        ? fs::path(saved.front()).parent_path()
                                                        : (work / saved.front()).parent_path()))
        onDisk += entry.path().extension() == ".bmp";
    EXPECT_EQ(onDisk, saved.size());
    ExpectStopWithinSeconds();
}

// SNAP before any cell was clicked: the station asks for a camera and saves nothing.
TEST_F(StationOperator, SnapshotWithNoCameraSelectedAsksForOne)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Click("ID_BITMAPBUTTON_MAINDLG_SNAP");
    const std::string asked = "MSGBOX\tMessage\tPlease select a channel!\n";
    plat::testing::WaitFor([&] { return ReadAll(work / "station.err").find(asked) != std::string::npos; }, kShowTimeout,
                           std::chrono::milliseconds(50));
    const std::string said = ReadAll(work / "station.err");
    EXPECT_NE(said.find(asked), std::string::npos) << said;
    EXPECT_TRUE(SavedSnapshots(work / "station.err").empty()) << said;
    size_t pictures = 0;
    if (fs::exists(work / "snapshot"))
        for (const auto& entry : fs::recursive_directory_iterator(work / "snapshot"))
            pictures += entry.path().extension() == ".bmp";
    EXPECT_EQ(pictures, 0u);
    ExpectStopWithinSeconds();
}


// OPEN ALL in manual mode is kept at once: after a power cut (SIGKILL) the station starts
// recording every camera again, though it never had an orderly exit to write the choice down.
TEST_F(StationOperator, OpenAllInManualModeOutlivesAPowerCut)
{
    Edit("CamRec.xml", "Schedule", "Enable", "0");
    for (int camera = 1; camera <= 16; ++camera)
        Edit("CamRec.xml", wxString::Format("Camera%d", camera), "ManRecStat", "0");
    const auto recordFiles = [&] {
        std::size_t count = 0;
        if (fs::exists(work / "drives" / "C"))
            for (const auto& entry : fs::recursive_directory_iterator(work / "drives" / "C"))
                count += entry.path().extension() == ".avi";
        return count;
    };
    const auto waitFor = [](const std::function<bool()>& holds) {
        return plat::testing::WaitFor(holds, std::chrono::seconds(120), std::chrono::milliseconds(100));
    };
    const auto recordingCameras = [&] {
        const std::string text = ReadAll(work / "config" / "CamRec.xml");
        std::size_t count = 0;
        for (std::size_t at = text.find("ManRecStat=\"1\""); at != std::string::npos; at = text.find("ManRecStat=\"1\"", at + 1))
            ++count;
        return count;
    };

    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Click("ID_BITMAPBUTTON_MAINDLG_OPENALL");
    EXPECT_TRUE(waitFor([&] { return recordingCameras() == 16; }))
        << "the choice was not kept while the station runs:\n" << ReadAll(work / "config" / "CamRec.xml").substr(0, 800);
    ASSERT_TRUE(waitFor([&] { return recordFiles() >= 16; })) << recordFiles() << " record files";
    kill(station, SIGKILL);
    ASSERT_EQ(Wait(station), 128 + SIGKILL);
    const std::size_t beforeCut = recordFiles();

    station = Start("second.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "second.err");
    EXPECT_TRUE(waitFor([&] { return recordFiles() >= beforeCut + 16; }))
        << "after the restart " << recordFiles() - beforeCut << " cameras record; its errors:\n"
        << ReadAll(work / "second.err");
    loggedIn = false;  // the restarted station starts locked
    ExpectStopWithinSeconds();
}
// A modal window of the main window: how it is opened, a control it shows, and its cancel.
struct ModalWindow {
    const char* name;
    std::vector<const char*> openers;
    const char* shows;
    const char* cancel;
};

const ModalWindow kModalWindows[] = {
    {"Configuration", {"ID_BITMAPBUTTON_MAINDLG_CAMCFG"}, "ID_TREECTRL_CONFIGDLG", "ID_BUTTON_CONFIGDLG_CANCEL"},
    {"SystemPage", {"ID_BITMAPBUTTON_MAINDLG_SYSCFG"}, "ID_TREECTRL_CONFIGDLG", "ID_BUTTON_CONFIGDLG_CANCEL"},
    {"NetworkPage", {"ID_BITMAPBUTTON_MAINDLG_NETCFG"}, "ID_TREECTRL_CONFIGDLG", "ID_BUTTON_CONFIGDLG_CANCEL"},
    {"EventLog", {"ID_BITMAPBUTTON_MAINDLG_LOG"}, "ID_LISTCTRL_LOGDLG_LOGINFO", "ID_BUTTON_LOGDLG_EXIT"},
    {"Alarm", {"ID_BITMAPBUTTON_MAINDLG_ALARM"}, "ID_TEXTCTRL_ALARMSETDLG_PROCINFO", "ID_BUTTON_ALARMSETDLG_CANCEL"},
    {"Login", {"ID_BITMAPBUTTON_MAINDLG_LOCK"}, "ID_TEXTCTRL_DVRLOGINDLG_NAME", "ID_BUTTON_DVRLOGINDLG_CANCEL"},
    {"SpeedDome", {"ID_DISPLAYPANEL", "ID_BITMAPBUTTON_MAINDLG_PTZ", "ID_BITMAPBUTTON_PTZPANEL_PRESETPOS"},
     "ID_LISTCTRL_SETSDDLG_PSP", "ID_BUTTON_SETSDDLG_CLOSE"},
};

void PrintTo(const ModalWindow& window, std::ostream* out)
{
    *out << window.name;
}

class ModalWindowRun : public StationOperator, public ::testing::WithParamInterface<ModalWindow> {
protected:
    bool IsLogin() const { return std::string(GetParam().name) == "Login"; }

    // Starts the station, logged in unless the window is the login itself.
    void StartAndLogIn()
    {
        ASSERT_NO_FATAL_FAILURE(StartStation());
        if (!IsLogin()) {
            ASSERT_NO_FATAL_FAILURE(LogIn());
        }
    }

    // Opens the window; once opened before, only its last step is needed again.
    void Open(bool again = false, bool clickInside = true)
    {
        const std::vector<const char*>& steps = GetParam().openers;
        for (auto it = again ? steps.end() - 1 : steps.begin(); it != steps.end(); ++it) {
            const std::string opener = *it;
            const std::string result = it + 1 == steps.end() ? GetParam().shows : *(it + 1);
            if (opener == "ID_DISPLAYPANEL") {
                // The first cell, camera 1: the pad works on the selected camera.
                const xui::Control panel = Shown(opener);
                input->Click(panel.x + panel.w / 8, panel.y + panel.h / 8);
                input->Sync();
            } else {
                ClickUntilShown(opener, result);
            }
        }
        // A click inside gives the window the keys.
        if (clickInside) {
            ASSERT_TRUE(WaitForKeyboard(GetParam().shows));
            Click(GetParam().shows);
        }
    }
};

// An operator presses Esc as soon as the window shows, without clicking into it first.
using StraightEscapeRun = ModalWindowRun;
TEST_P(StraightEscapeRun, EscapeStraightAfterOpeningClosesTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(Open(false, false));
    // The window takes the keyboard as it shows: wait for that, and for the window to stand
    // complete (its pages built and laid out), as an operator sees it appear.
    EXPECT_TRUE(xui::WaitForMapToSettle(Map().string())) << "the windows never held still";
    EXPECT_TRUE(WaitForKeyboard(GetParam().shows));
    Press("Escape");
    EXPECT_TRUE(WaitGone(GetParam().shows)) << "Esc right after opening left it open";
    ExpectStopWithinSeconds();
}

TEST_P(ModalWindowRun, StopRequestWithTheWindowOpenStopsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(Open());
    ExpectStopWithinSeconds();
}

TEST_P(ModalWindowRun, EscapeAndTheCancelButtonCloseTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(Open());
    Press("Escape");
    EXPECT_TRUE(WaitGone(GetParam().shows)) << "Esc left it open";
    ASSERT_NO_FATAL_FAILURE(Open(true));
    Click(GetParam().cancel);
    EXPECT_TRUE(WaitGone(GetParam().shows)) << "its cancel button left it open";
    ExpectStopWithinSeconds();
}

// The preset steps an operator takes on camera 1 with no PTZ protocol, the shipped NONE: CAMERA,
// the PTZ page, Speed Dome Settings, Set, index 1, memo "x", OK. The preset is stored, no check of
// the GUI library fails (the fixture reads the station's errors), nothing else comes up, and
// the dialogs close as before.
TEST_F(StationOperator, PresetStoredForACameraWithoutProtocolBringsUpNothingElse)
{
    Edit("CamPtz.xml", "Camera1", "Protocol", "NONE");
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ClickUntilShown("ID_BITMAPBUTTON_MAINDLG_CAMCFG", "ID_NOTEBOOK_CONFIGDLG_CAMERA");
    ASSERT_TRUE(WaitForKeyboard("ID_NOTEBOOK_CONFIGDLG_CAMERA"));
    // The first tab, then the arrow keys along the tabs up to the PTZ page.
    const xui::Control notebook = Shown("ID_NOTEBOOK_CONFIGDLG_CAMERA");
    const auto clickFirstTab = [&] {
        input->Click(notebook.x + 20, notebook.y + 12);
        input->Sync();
    };
    clickFirstTab();
    int unanswered = 0;
    for (int step = 0; step < 8; ++step) {
        if (xui::WaitForControl(Map().string(), "ID_BUTTON_CAMPTZPANEL_SETSD", std::chrono::seconds(2)))
            break;
        // One tab at a time: the next key only once this page has shown, however slowly, so a
        // loaded machine never steps past the PTZ page.
        const std::string before = ReadAll(Map());
        Press("Right");
        if (!WaitForMapToSettleAfter(before, std::chrono::seconds(8))) {
            // A click that came while the dialog was still busy can leave the tabs without the
            // keyboard: click the first tab again and walk from there, as an operator would.
            ASSERT_LT(++unanswered, 3) << "no page change after a Right arrow, three times";
            clickFirstTab();
            step = -1;
        }
    }
    ASSERT_TRUE(xui::WaitForControl(Map().string(), "ID_BUTTON_CAMPTZPANEL_SETSD", std::chrono::seconds(2)))
        << "the PTZ page never showed";
    ClickUntilShown("ID_BUTTON_CAMPTZPANEL_SETSD", "ID_LISTCTRL_SETSDDLG_PSP");
    ClickUntilShown("ID_BUTTON_SETSDDLG_SETPSP", "ID_TEXTCTRL_PSPDLG_INDEX");
    ASSERT_TRUE(WaitForKeyboard("ID_TEXTCTRL_PSPDLG_INDEX"));
    Click("ID_TEXTCTRL_PSPDLG_INDEX");
    input->Type("1");
    Click("ID_TEXTCTRL_PSPDLG_MEMO");
    input->Type("x");
    Click("ID_BUTTON_PSPDLG_OK");
    ASSERT_TRUE(WaitGone("ID_TEXTCTRL_PSPDLG_INDEX")) << "the preset dialog stayed";

    XmlSettingsFile presets;
    wxString stored;
    const auto end = std::chrono::steady_clock::now() + kShowTimeout;
    while (stored != "1,0,3,0,x" && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (presets.Load((work / "config" / "CamPsp.xml").string()))
            presets.GetValue("Camera1", "Psp1", stored);
    }
    EXPECT_EQ(stored, "1,0,3,0,x");
    // Nothing stands in front of the speed-dome dialog: its Close, then the configuration's
    // cancel, each take effect.
    Click("ID_BUTTON_SETSDDLG_CLOSE");
    EXPECT_TRUE(WaitGone("ID_LISTCTRL_SETSDDLG_PSP")) << "the speed-dome dialog stayed";
    Click("ID_BUTTON_CONFIGDLG_CANCEL");
    EXPECT_TRUE(WaitGone("ID_NOTEBOOK_CONFIGDLG_CAMERA")) << "the configuration dialog stayed";
    ExpectStopWithinSeconds();
}

// A message box's place and icon: its window and its picture, as the window list gives them.
struct ShownBox {
    xui::Control window, icon;
};

class StationMessageBox : public StationOperator {
protected:
    void SetUp() override
    {
        StationOperator::SetUp();
        showMessageBoxes = true;
    }

    // Waits until the station's errors hold this text (each box is mirrored there as it opens).
    ::testing::AssertionResult WaitForError(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kShowTimeout;
        while (ReadAll(work / "station.err").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return ::testing::AssertionFailure() << "never said \"" << text << "\":\n"
                                                     << ReadAll(work / "station.err");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }

    // Waits for the box with this caption; its picture must be in it.
    ::testing::AssertionResult WaitForBox(const std::string& caption, ShownBox& box)
    {
        std::optional<ShownBox> found;
        const bool shown = WaitForMap([&](const xui::UiMap& map) {
            const xui::Control* window = nullptr;
            const xui::Control* icon = nullptr;
            for (const xui::Control& c : map.Controls()) {
                if (c.top != caption)
                    continue;
                if (c.cls == "wxGenericMessageDialog")
                    window = &c;
                if (c.cls == "wxStaticBitmap")
                    icon = &c;
            }
            if (window && icon)
                found = ShownBox{*window, *icon};
            return found.has_value();
        });
        if (!shown)
            return ::testing::AssertionFailure() << "no box \"" << caption << "\" with a picture; errors:\n"
                                                 << ReadAll(work / "station.err");
        box = *found;
        return ::testing::AssertionSuccess();
    }

    // The picture is drawn: many pixels unlike the box's background, and in several colours. A
    // loaded machine may show the box before its icon is painted, so this looks again until the
    // icon is there or the deadline has passed.
    ::testing::AssertionResult IconDrawn(const ShownBox& box)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            ::testing::AssertionResult drawn = IconDrawnNow(box);
            if (drawn || std::chrono::steady_clock::now() >= end)
                return drawn;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    ::testing::AssertionResult IconDrawnNow(const ShownBox& box)
    {
        Screenshot shot;
        if (!Grab(work / "box.ppm", shot))
            return ::testing::AssertionFailure() << "no screenshot";
        const unsigned char* background = shot.At(box.window.x + 2, box.window.y + box.window.h - 3);
        int unlike = 0;
        std::vector<unsigned> colours;
        for (int y = box.icon.y; y < box.icon.y + box.icon.h && y < shot.height; ++y)
            for (int x = box.icon.x; x < box.icon.x + box.icon.w && x < shot.width; ++x) {
                const unsigned char* p = shot.At(x, y);
                if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 60)
                    ++unlike;
                const unsigned colour = p[0] << 16 | p[1] << 8 | p[2];
                if (std::find(colours.begin(), colours.end(), colour) == colours.end())
                    colours.push_back(colour);
            }
        if (box.icon.w < 16 || box.icon.h < 16 || unlike < box.icon.w * box.icon.h / 8 || colours.size() < 3)
            return ::testing::AssertionFailure() << "icon " << box.icon.w << "x" << box.icon.h << " with " << unlike
                                                 << " drawn pixels in " << colours.size() << " colours";
        return ::testing::AssertionSuccess();
    }
};

// The first-run dialog, which the operator asked for, comes first and stands centred. A damaged
// settings file is told in a box once the station runs: centred on the screen, with the
// information icon; a stop request while it is up ends the run in order.
TEST_F(StationMessageBox, FirstRunDialogAndThenTheStartupBoxStandCentredAndTheBoxShowsItsIcon)
{
    Edit("SysBase.xml", "Init_Settings", "ShowInitSet", "1");
    std::ofstream(work / "config" / "CamPtz.xml") << "<?xml version=\"1.0\"?>\n<Root ValueNums=\"1\"><Camera1 ";
    station = Start("station.err");
    input.emplace();
    const xui::Control firstRun = Shown("ID_INITSETDLG");
    Screenshot shot;
    ASSERT_TRUE(Grab(work / "screen.ppm", shot));
    EXPECT_NEAR(firstRun.CentreX(), shot.width / 2, 2) << firstRun.x << "," << firstRun.y;
    EXPECT_NEAR(firstRun.CentreY(), shot.height / 2, 2) << firstRun.x << "," << firstRun.y;
    ClickUntilGone("ID_BUTTON_INITSETDLG_OK", "ID_INITSETDLG");

    // The whole start comes first, however slow the machine.
    ASSERT_TRUE(xui::WaitForTop(Map().string(), "Message", true, std::chrono::seconds(90)));
    ShownBox box;
    ASSERT_TRUE(WaitForBox("Message", box));
    EXPECT_NEAR(box.window.CentreX(), shot.width / 2, 2) << box.window.x << "," << box.window.y;
    EXPECT_NEAR(box.window.CentreY(), shot.height / 2, 2) << box.window.x << "," << box.window.y;
    EXPECT_TRUE(IconDrawn(box));
    kill(station, SIGTERM);
    EXPECT_EQ(WaitAtMost(station, 30), 0) << ReadAll(work / "station.err");
}

// SIGTERM while a start-up box waits for its OK over the running station: the box closes and the
// run ends in order, with the repair the box told of booked.
TEST_F(StationMessageBox, StopRequestWithAStartupBoxOpenEndsTheRunInOrderAndBooksTheRepair)
{
    const fs::path cameras = work / "config" / "CamBase.xml";
    fs::remove(cameras.string() + ".last-good");
    std::ofstream(cameras) << std::string("\x01\x9f\xfe<?x\x00garbage", 16);
    station = Start("station.err");
    ASSERT_TRUE(WaitForText(work / "station.err", "MSGBOX\tMessage\tconfig/CamBase.xml is damaged.", 90));
    ASSERT_TRUE(xui::WaitForTop(Map().string(), "Message", true, std::chrono::seconds(90)));
    kill(station, SIGTERM);
    EXPECT_EQ(WaitAtMost(station, 30), 0) << ReadAll(work / "station.err");
    EXPECT_TRUE(fs::exists(cameras.string() + ".damaged"));
    std::vector<fs::path> months;
    if (fs::exists(work / "Log"))
        for (const auto& entry : fs::directory_iterator(work / "Log"))
            months.push_back(entry.path());
    ASSERT_EQ(months.size(), 1u) << ReadAll(work / "station.err");
    EXPECT_EQ(Sqlite(months[0], "select User, Event from LogData where Event <> 90016 order by rowid"),
              "|90009\n|90013\n|90010\n");
    EXPECT_EQ(Sqlite(months[0], "select Value from LogData where Event = 90013").rfind("config/CamBase.xml is damaged.", 0), 0u);
}

// The wrong-password box stands in the middle of the main window with its icon; SIGTERM while
// it is up closes it and the login dialog and ends the station in order.
TEST_F(StationMessageBox, StopRequestWithTheWrongPasswordBoxOpenStopsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ClickUntilShown("ID_BITMAPBUTTON_MAINDLG_LOCK", "ID_TEXTCTRL_DVRLOGINDLG_NAME");
    ASSERT_TRUE(WaitForKeyboard("ID_TEXTCTRL_DVRLOGINDLG_NAME"));
    Click("ID_TEXTCTRL_DVRLOGINDLG_NAME");
    input->Type("admin");
    Press("Tab");
    input->Type("9876");
    Press("Return");
    ASSERT_TRUE(WaitForError("MSGBOX\tMessage\tUser not exists or password error!"));
    ShownBox box;
    const ::testing::AssertionResult shown = WaitForBox("Message", box);
    EXPECT_TRUE(shown);
    if (shown) {
        const xui::Control main = Shown("ID_MAINDLG");
        EXPECT_NEAR(box.window.CentreX(), main.CentreX(), 2);
        EXPECT_NEAR(box.window.CentreY(), main.CentreY(), 2);
        EXPECT_TRUE(IconDrawn(box));
    }
    ExpectStopWithinSeconds();
}

// A timed power-off stops the station and leaves its window up until the system ends it; the
// system's stop request (SIGTERM) then ends the run with status 0.
TEST_F(StationOperator, StopRequestAfterATimedPowerOffEndsTheRun)
{
    // Two minutes on, so the minute timer has started before the set minute begins.
    const std::time_t due = std::time(nullptr) + 120;
    std::tm local{};
    localtime_r(&due, &local);
    Edit("SysBase.xml", "AutoShutDown", "ShutDown", "1");
    Edit("SysBase.xml", "AutoShutDown", "Weekday", wxString::Format("%d", local.tm_wday));
    Edit("SysBase.xml", "AutoShutDown", "Hour", wxString::Format("%d", local.tm_hour));
    Edit("SysBase.xml", "AutoShutDown", "Minute", wxString::Format("%d", local.tm_min));
    ASSERT_NO_FATAL_FAILURE(StartStation());
    const fs::path requests = work / "power-requests.log";
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (ReadAll(requests).find("poweroff") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NE(ReadAll(requests).find("poweroff"), std::string::npos) << "no power-off request\n"
                                                                     << ReadAll(work / "station.err");
    EXPECT_EQ(WaitAtMost(station, 1), -1) << "the window stays up until the system ends it";
    ExpectStopWithinSeconds();
}

// A timed reboot or power-off that falls due while the configuration dialog and the alarm dialog
// over it are open, with no real power action (the request is only recorded).
struct TimedPowerEnd {
    const char* name;
    const char* section;  // of SysBase.xml
    const char* flag;
    const char* verb;     // as the power request file records it
    bool byExit;          // ended with EXIT and Yes; otherwise with the system's stop request
};

void PrintTo(const TimedPowerEnd& end, std::ostream* out) { *out << end.name; }

class TimedPowerWithDialogsOpen : public StationOperator, public ::testing::WithParamInterface<TimedPowerEnd> {};

// The dialogs close before the station stops, the station is left with EXIT alone, and EXIT (or
// SIGTERM) then ends the run in order.
TEST_P(TimedPowerWithDialogsOpen, DialogsCloseAndOnlyExitIsLeftToEndTheRunInOrder)
{
    const TimedPowerEnd& end = GetParam();
    // Due in two to three minutes: time enough to log in and open both dialogs before it.
    const std::time_t due = std::time(nullptr) + 150;
    std::tm local{};
    localtime_r(&due, &local);
    Edit("SysBase.xml", end.section, end.flag, "1");
    Edit("SysBase.xml", end.section, "Weekday", wxString::Format("%d", local.tm_wday));
    Edit("SysBase.xml", end.section, "Hour", wxString::Format("%d", local.tm_hour));
    Edit("SysBase.xml", end.section, "Minute", wxString::Format("%d", local.tm_min));
    ASSERT_NO_FATAL_FAILURE(StartStation());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ClickUntilShown("ID_BITMAPBUTTON_MAINDLG_SYSCFG", "ID_BUTTON_SYSBASEPANEL_ALARMSET");
    ClickUntilShown("ID_BUTTON_SYSBASEPANEL_ALARMSET", "ID_TEXTCTRL_ALARMSETDLG_PROCINFO");
    const fs::path requests = work / "power-requests.log";
    ASSERT_EQ(ReadAll(requests), "") << "the timed action came before both dialogs were open";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (ReadAll(requests).find(end.verb) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NE(ReadAll(requests).find(end.verb), std::string::npos) << ReadAll(work / "station.err");
    EXPECT_TRUE(WaitGone("ID_TEXTCTRL_ALARMSETDLG_PROCINFO")) << "the alarm dialog stayed";
    EXPECT_TRUE(WaitGone("ID_TREECTRL_CONFIGDLG")) << "the configuration dialog stayed";
    EXPECT_EQ(WaitAtMost(station, 1), -1) << "the window stays up until the system ends it";

    if (!end.byExit) {
        ExpectStopWithinSeconds();
        return;
    }
    // EXIT asks its question (answered Yes without a box here) and ends the run.
    Click("ID_BITMAPBUTTON_MAINDLG_EXIT");
    EXPECT_EQ(WaitAtMost(station, 30), 0) << ReadAll(work / "station.err");
    ExpectShutdownRows();
    EXPECT_NE(ReadAll(work / "station.err").find("MSGBOX\tExit\tDo you want exit now ?"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, TimedPowerWithDialogsOpen,
    ::testing::Values(TimedPowerEnd{"RebootThenStopRequest", "AutoReboot", "Reboot", "reboot", false},
                      TimedPowerEnd{"PowerOffThenExit", "AutoShutDown", "ShutDown", "poweroff", true}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(MainWindow, ModalWindowRun, ::testing::ValuesIn(kModalWindows),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(MainWindow, StraightEscapeRun, ::testing::ValuesIn(kModalWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
