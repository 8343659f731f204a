// The control as a remote user drives it: the real kvlhost with the built control, against the
// engine's network server on 127.0.0.1, driven by key presses and clicks sent through the X
// server, checked on the wire (the server's PTZ calls and watched channels) and on the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <ctime>
#include <iostream>

#include <wx/defs.h>

#include "ServerTestKit.h"
#include "plat/Thread.h"
#include "xui/LatinFonts.h"
#include "xui/ScreenGrab.h"
#include "xui/UiMap.h"
#include "xui/XInput.h"
#include "xui/XvfbServer.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kChannels = 4;

// Every shown window of the map file, in the order the file lists them.
std::vector<xui::Control> AllControls(const fs::path& map) { return xui::UiMap::Load(map.string()).Controls(); }

bool Inside(const xui::Control& c, const xui::Control& area) {
    return c.x >= area.x && c.y >= area.y && c.x + c.w <= area.x + area.w && c.y + c.h <= area.y + area.h;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// Where a line of text put its ink of one colour inside a region of a screen grab.
struct Ink {
    int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, emptyColumns = 0;
    double Filled() const { return count ? static_cast<double>(count) / ((right - left + 1) * (bottom - top + 1)) : 0; }
};
Ink InkOf(const xui::Picture& p, int x0, int y0, int w, int h, uint32_t rgb) {
    Ink ink;
    for (int y = y0; y < y0 + h && y < p.h; ++y)
        for (int x = x0; x < x0 + w && x < p.w; ++x)
            if (p.At(x, y) == rgb) {
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    for (int x = ink.left; x <= ink.right; ++x) {
        bool any = false;
        for (int y = ink.top; y <= ink.bottom && !any; ++y) any = p.At(x, y) == rgb;
        ink.emptyColumns += !any;
    }
    return ink;
}

class DrivenHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(KVLIE_MODULE)) GTEST_SKIP() << "the viewer control is not built";
        if (!x_.Running()) GTEST_SKIP() << "no X server";
        in_ = std::make_unique<xui::XInput>(x_.Display());
        ASSERT_TRUE(in_->Ok());
        work_ = fs::temp_directory_path() / ("kvlhost-driven-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        station_ = std::make_unique<servertest::ServerFixture>();
        station_->engine.channels = kChannels;
        ptz_.Register(*station_->server);
    }
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
            int status = 0;
            bool ended = WaitUntil([&] { return ::waitpid(child_, &status, WNOHANG) == child_; }, 10s);
            if (!ended) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status, 0);
            }
        }
        station_.reset();
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // kvlhost with a fresh profile (only the setup dialog skipped and the off-screen display
    // chosen), in the given language, writing its window map.
    // firstStart: the control asks for the video settings as on its first start.
    void StartHost(const char* langId, bool firstStart = false) {
        std::ofstream(work_ / "KvlIE.INI") << "[Init]\nShow=" << (firstStart ? 1 : 0) << "\nNorm=1\nVideoMode=" << videoMode_ << "\n";
        fs::remove(work_ / "ui.map");  // a map an earlier host left would answer for this one
        const std::string map = (work_ / "ui.map").string(), profile = (work_ / "KvlIE.INI").string(),
                          registry = (work_ / "registry").string(), err = (work_ / "stderr.txt").string();
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ::setenv("DISPLAY", x_.Display().c_str(), 1);
            ::setenv("DVR_UI_MAP", map.c_str(), 1);
            ::setenv("KVLIE_PROFILE", profile.c_str(), 1);
            ::setenv("DVR_REGISTRY", registry.c_str(), 1);
            ::setenv("KVL_LANGID", langId, 1);
            if (messageBoxesOff_)
                ::setenv("DVR_NO_MSGBOX", "1", 1);
            else
                ::unsetenv("DVR_NO_MSGBOX");
            if (!home_.empty()) {
                ::setenv("HOME", home_.c_str(), 1);
                ::unsetenv("XDG_CONFIG_HOME");
            }
            if (fileSizeLimit_ > 0) {
                // A drive that fills: the host's files cannot grow past the limit.
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit_;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
            if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
            ::execl(KVLHOST, KVLHOST, "--module", KVLIE_MODULE, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    fs::path Map() const { return work_ / "ui.map"; }
    // Sends the signal; success when the host then ends on its own, within the time-out, with
    // status 0.
    ::testing::AssertionResult EndsInOrderOn(int signal, std::chrono::milliseconds limit = 20s) {
        if (::kill(child_, signal) != 0) return ::testing::AssertionFailure() << "no host to signal";
        int status = 0;
        if (!WaitUntil([&] { return ::waitpid(child_, &status, WNOHANG) == child_; }, limit))
            return ::testing::AssertionFailure() << "kvlhost did not end\n" << Stderr();
        child_ = -1;
        if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status) << "\n" << Stderr();
        return ::testing::AssertionSuccess();
    }
    std::string Stderr() const {
        std::ifstream in(work_ / "stderr.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::optional<xui::Control> Shown(const std::string& name) const {
        for (const auto& c : AllControls(Map()))
            if (c.name == name) return c;
        return std::nullopt;
    }
    // The control of that name inside a panel (several panels use the same control ids).
    std::optional<xui::Control> ShownIn(const std::string& name, const xui::Control& panel) const {
        for (const auto& c : AllControls(Map()))
            if (c.name == name && Inside(c, panel)) return c;
        return std::nullopt;
    }

    // Types the login on the keyboard, from the host field on: host, user, password, the
    // station's control and transport ports, then Enter. True once the panel has gone.
    bool LogInFromTheKeyboard() { return LogInTo("127.0.0.1", *station_); }
    // The same for a station at that address; the host field's earlier text is replaced.
    bool LogInTo(const std::string& address, servertest::ServerFixture& station) {
        if (!TypeLogin(address, station.ControlPort(), station.TransportPort())) return false;
        if (!WaitUntil([&] { return station.server->SessionsInUse() == 1; }, 60s))
            return Said("no session logged in at the station");
        return true;
    }
    // Types the login to a station at that address and ports; true once the panel has gone.
    bool TypeLogin(const std::string& address, uint16_t controlPort, uint16_t transportPort) {
        auto host = xui::WaitForControl(Map().string(), "IDC_223", 60s);
        if (!host) return Said("the login panel's host field never showed");
        // Typed only once the viewer's windows stand complete (the panel laid out, its fields
        // filled from the profile), or its own set-up could take the keys or replace the text.
        if (!xui::WaitForMapToSettle(Map().string())) return Said("the viewer's windows never held still");
        host = xui::WaitForControl(Map().string(), "IDC_223", 60s);
        if (!host) return Said("the login panel went before it was typed in");
        // No window manager gives the window the keyboard: the test does, once it is mapped,
        // and types only when the X server reports the focus there.
        if (!WaitUntil([&] { return in_->FocusWindow(host->top) && in_->FocusedTitle() == host->top; }, 60s))
            return Said("the viewer's window never took the keyboard");
        in_->ClickCentre(*host);
        in_->Sync();
        // The click keeps the keyboard in the window: type once the server says so.
        if (!WaitUntil([&] { return in_->FocusedTitle() == host->top; }, 60s))
            return Said("the keyboard left the viewer's window after the click");
        in_->Key("ctrl+a");
        in_->Type(address);
        in_->Key("Tab");
        in_->Type("alice");
        in_->Key("Tab");
        in_->Type("secret");
        in_->Key("Tab");  // the control port, all of it selected by Tab
        in_->Type(std::to_string(controlPort));
        in_->Key("Tab");
        in_->Type(std::to_string(transportPort));
        in_->Key("Return");
        in_->Sync();
        if (!WaitUntil([&] { return !Shown("IDC_223"); }, 60s)) return Said("the login panel stayed after Enter");
        return true;
    }
    // Says why a step failed (with the test's failure output) and returns false.
    static bool Said(const std::string& why) {
        std::fprintf(stderr, "login from the keyboard: %s\n", why.c_str());
        ADD_FAILURE() << why;
        return false;
    }

    // Selects the station in the device tree (a click on the root row, then Down) and opens
    // all its cameras with the main dialog's open-all button.
    bool OpenAllCells() {
        if (!ClickOpenAll()) return false;
        return WaitUntil([&] {
            for (int c = 0; c < kChannels; ++c)
                if (!station_->server->IsChannelWatched(c)) return false;
            return true;
        });
    }

    bool ClickOpenAll() {
        auto tree = Shown("IDC_210");
        auto openAll = Shown("IDC_201");
        if (!tree || !openAll) return false;
        in_->Click(tree->x + 30, tree->y + 8);
        in_->Key("Down");
        in_->ClickCentre(*openAll);
        in_->Sync();
        return true;
    }
    // The items the device tree shows, by their texts.
    std::vector<std::string> DeviceTreeTexts() const {
        std::vector<std::string> texts;
        for (const auto& c : AllControls(Map()))
            if (c.name == "IDC_210:item") texts.push_back(c.label);
        return texts;
    }
    bool DeviceTreeSays(const std::string& text) const {
        for (const auto& t : DeviceTreeTexts())
            if (t == text) return true;
        return false;
    }
    // Open All for the station, then every cell shows its camera's labels: all four are open.
    bool OpenAllCellsOnScreen() {
        return ClickOpenAll() && WaitUntil([&] {
            for (int cell = 0; cell < kChannels; ++cell)
                if (CellInk(cell, 0x00FF00) == 0) return false;
            return true;
        });
    }
    // Clicks the main window's button and waits for the panel or dialog it opens.
    std::optional<xui::Control> OpenWith(const std::string& button, const std::string& opened) {
        auto opener = Shown(button);
        if (!opener) return std::nullopt;
        in_->ClickCentre(*opener);
        return xui::WaitForControl(Map().string(), opened, 30s);
    }
    // Ink of one colour in a cell of the four-cell layout (cell 0 the top left quarter).
    int CellInk(int cell, uint32_t rgb) {
        auto video = Shown("IDC_235");
        if (!video) return 0;
        xui::Picture p = xui::Grab(video->x + (cell % 2) * (video->w / 2), video->y + (cell / 2) * (video->h / 2),
                                   video->w / 2, video->h / 2, x_.Display());
        return InkOf(p, 0, 0, p.w, p.h, rgb).count;
    }
    int CellZeroInk(uint32_t rgb) { return CellInk(0, rgb); }

    // With DVR_SHOTS_DIR set, the whole screen saved there as <name>.ppm, for a person to look at.
    void Shot(const std::string& name) {
        const char* folder = std::getenv("DVR_SHOTS_DIR");
        if (!folder || !*folder) return;
        xui::Grab(0, 0, 1280, 1024, x_.Display()).WritePpm((fs::path(folder) / (name + ".ppm")).string());
    }

    // The green label lines of cell 0: its name line and its time line.
    std::pair<Ink, Ink> CellZeroLabels() {
        auto video = Shown("IDC_235");
        if (!video) return {};
        const uint32_t green = 0x00FF00;
        std::pair<Ink, Ink> lines;
        WaitUntil([&] {
            xui::Picture p = xui::Grab(video->x, video->y, 260, 45, x_.Display());
            lines = {InkOf(p, 8, 8, 250, 15, green), InkOf(p, 8, 24, 250, 16, green)};
            return lines.first.count > 0 && lines.second.count > 0;
        });
        return lines;
    }

    fs::path work_;
    bool messageBoxesOff_ = false;  // DVR_NO_MSGBOX=1 for the host
    fs::path home_;  // the host's home folder when set
    rlim_t fileSizeLimit_ = 0;  // how large the host's files may grow, when set
    std::vector<std::pair<std::string, std::string>> environment_;  // set in the host's environment last
    int videoMode_ = 1;  // the display the profile chooses: 0 overlay, 1 off-screen
    std::unique_ptr<servertest::ServerFixture> station_;
    servertest::PtzRecorder ptz_;
    pid_t child_ = -1;
    xui::XvfbServer x_;  // a display of the test's own: its pointer and keys disturb no other test
    std::unique_ptr<xui::XInput> in_;
};

// Glyph strokes, not solid blocks: some ink, well below half of its box, with gaps.
void ExpectStrokes(const Ink& ink, int minWidth, const char* what) {
    EXPECT_GT(ink.count, 15) << what;
    EXPECT_GT(ink.Filled(), 0.05) << what;
    EXPECT_LT(ink.Filled(), 0.6) << what;
    EXPECT_GE(ink.right - ink.left + 1, minWidth) << what;
    EXPECT_GE(ink.emptyColumns, 1) << what;
}

TEST_F(DrivenHost, KeyboardLoginLiveCellsPtzButtonsAndReadableLabels) {
    StartHost("1033");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCells()) << Stderr();

    // The labels are text: "Cam01 127.0.0.1" and "No video".
    auto [name, time] = CellZeroLabels();
    Shot("viewer-en-cells");
    ExpectStrokes(name, 80, "name line");
    ExpectStrokes(time, 40, "time line");
    EXPECT_GE(name.emptyColumns, 5);

    // Each hold button of the PTZ panel sends its press code for cell 0's camera while held and
    // its release code when let go, and nothing else: every cell stays open, the login panel
    // stays hidden, no message comes. The button is let go only once its press has arrived, as
    // a person holds it; a release sent with no pause may reach a busy viewer before it took
    // the press, and be lost.
    auto ptzButton = Shown("IDC_222");
    ASSERT_TRUE(ptzButton);
    in_->ClickCentre(*ptzButton);
    auto panel = xui::WaitForControl(Map().string(), "DLG_286", 30s);
    ASSERT_TRUE(panel) << Stderr();
    namespace ptz = rec::hncs::ptz;
    const std::pair<int, rec::hncs::PtzPair> holds[] = {{202, ptz::kUp}, {201, ptz::kLeft}, {203, ptz::kRight}, {204, ptz::kDown}};
    size_t expected = 0;
    const auto holdAndLetGo = [&](int control) {
        auto button = ShownIn("IDC_" + std::to_string(control), *panel);
        ASSERT_TRUE(button) << control;
        in_->MoveTo(button->CentreX(), button->CentreY());
        in_->ButtonDown();
        ASSERT_TRUE(WaitUntil([&] { return ptz_.Calls().size() > expected; })) << control << " held" << Stderr();
        in_->ButtonUp();
        expected += 2;
        ASSERT_TRUE(WaitUntil([&] { return ptz_.Calls().size() >= expected; })) << control << " let go" << Stderr();
    };
    for (const auto& [control, codes] : holds) {
        ASSERT_NO_FATAL_FAILURE(holdAndLetGo(control));
        auto calls = ptz_.Calls();
        EXPECT_EQ(calls[expected - 2].code, codes.press) << control;
        EXPECT_EQ(calls[expected - 1].code, codes.release) << control;
        EXPECT_EQ(calls[expected - 2].channel, 0) << control;
    }
    // Zoom in last: the station takes one connection's requests in order, so once its codes
    // are in, any request a hold button had sent besides its own would be in too.
    ASSERT_NO_FATAL_FAILURE(holdAndLetGo(263));
    EXPECT_EQ(ptz_.Calls().back().code, ptz::kZoomIn.release);
    EXPECT_EQ(ptz_.Calls().size(), expected);
    for (int c = 0; c < kChannels; ++c) EXPECT_TRUE(station_->server->IsChannelWatched(c)) << c;
    EXPECT_FALSE(Shown("IDC_223"));
    EXPECT_EQ(Stderr().find("MSGBOX"), std::string::npos) << Stderr();
}

// SIGTERM while a modal dialog is up: the dialog closes, the control logs out of the station and
// closes its connections, and the host ends with status 0.
TEST_F(DrivenHost, StopSignalClosesTheOpenDialogLogsOutAndEndsInOrder) {
    StartHost("1033");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCells()) << Stderr();
    auto storage = Shown("IDC_241");
    ASSERT_TRUE(storage);
    in_->ClickCentre(*storage);
    ASSERT_TRUE(xui::WaitForControl(Map().string(), "DLG_276", 10s)) << Stderr();

    ASSERT_TRUE(EndsInOrderOn(SIGTERM));
    EXPECT_TRUE(WaitUntil([&] { return station_->server->SessionsInUse() == 0; })) << "the session stayed logged in";
    for (int c = 0; c < kChannels; ++c)
        EXPECT_TRUE(WaitUntil([&] { return !station_->server->IsChannelWatched(c); })) << c;
}

// Enter in the login panel with no host: the "Enter the host." box, in front of the viewer with
// its icon. SIGTERM while it is up closes it and ends the host with status 0.
TEST_F(DrivenHost, StopSignalWithTheEnterTheHostBoxOpenEndsInOrder) {
    StartHost("1033");
    auto host = xui::WaitForControl(Map().string(), "IDC_223", 30s);
    ASSERT_TRUE(host) << Stderr();
    // A loaded machine may still be laying the viewer out: the keys wait until it holds still.
    ASSERT_TRUE(xui::WaitForMapToSettle(Map().string())) << "the viewer's windows never held still";
    ASSERT_TRUE(WaitUntil([&] { return in_->FocusWindow(host->top) && in_->FocusedTitle() == host->top; }, 30s));
    in_->ClickCentre(*host);
    in_->Key("Return");
    in_->Sync();
    ASSERT_TRUE(WaitUntil([&] { return Stderr().find("MSGBOX\tKvlIE\tEnter the host.") != std::string::npos; }))
        << Stderr();
    // The box as the window list shows it: centred on the viewer's window, with its icon.
    std::optional<xui::Control> box, icon, main;
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& c : AllControls(Map())) {
            if (c.cls == "wxGenericMessageDialog") box = c;
            if (box && c.top == box->top && c.cls == "wxStaticBitmap") icon = c;
            if (c.top == host->top && !main) main = c;
        }
        return box && icon && main;
    }, 10s)) << "no box with an icon in the window list";
    if (box && icon && main) {
        EXPECT_NEAR(box->CentreX(), main->CentreX(), 2);
        EXPECT_NEAR(box->CentreY(), main->CentreY(), 2);
        EXPECT_GE(icon->w, 16);
    }
    ASSERT_TRUE(EndsInOrderOn(SIGTERM));
    EXPECT_EQ(Stderr().find("GUI library check failed"), std::string::npos) << Stderr();
}

// With DVR_NO_MSGBOX=1 a box goes to standard error only: no box window comes up, and the login
// panel takes the keyboard on.
TEST_F(DrivenHost, WithMessageBoxesOffTheEnterTheHostBoxIsALineOnStandardErrorOnly) {
    messageBoxesOff_ = true;
    StartHost("1033");
    auto host = xui::WaitForControl(Map().string(), "IDC_223", 60s);
    ASSERT_TRUE(host) << Stderr();
    ASSERT_TRUE(xui::WaitForMapToSettle(Map().string()));
    ASSERT_TRUE(WaitUntil([&] { return in_->FocusWindow(host->top) && in_->FocusedTitle() == host->top; }, 60s));
    in_->ClickCentre(*host);
    in_->Key("Return");
    in_->Sync();
    ASSERT_TRUE(WaitUntil([&] { return Stderr().find("MSGBOX\tKvlIE\tEnter the host.") != std::string::npos; }, 60s))
        << Stderr();
    // The window list has taken in whatever the key brought up.
    ASSERT_TRUE(xui::WaitForMapToSettle(Map().string()));
    for (const auto& c : AllControls(Map())) EXPECT_NE(c.cls, "wxGenericMessageDialog") << "a box came up";
    EXPECT_TRUE(Shown("IDC_223")) << "the login panel went";
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(EndsInOrderOn(SIGTERM));
}

// SIGINT (Ctrl+C in its terminal) with only the main window open ends the host just as well.
TEST_F(DrivenHost, InterruptSignalEndsTheHostWithStatusZero) {
    StartHost("1033");
    ASSERT_TRUE(xui::WaitForControl(Map().string(), "IDC_223", 30s)) << Stderr();
    ASSERT_TRUE(EndsInOrderOn(SIGINT));
}

// A stop request while the first start's video settings dialog is up ends the host as well.
TEST_F(DrivenHost, StopSignalDuringTheFirstStartDialogEndsTheHostWithStatusZero) {
    StartHost("1033", true);
    ASSERT_TRUE(xui::WaitForControl(Map().string(), "DLG_309", 30s)) << Stderr();
    ASSERT_TRUE(EndsInOrderOn(SIGTERM));
}

// The toolbar buttons show only pictures: with the pointer resting on one, its tool tip appears
// on the screen beside it.
TEST_F(DrivenHost, PointerRestingOnAToolbarButtonShowsItsToolTip) {
    StartHost("1033");
    auto openAll = xui::WaitForControl(Map().string(), "IDC_201", 30s);
    ASSERT_TRUE(openAll) << Stderr();
    in_->MoveTo(openAll->x + openAll->w / 2, openAll->y + openAll->h / 2);
    in_->Sync();
    // The tip is a window of its own, not in the map: it shows as new pixels below the button.
    const int left = std::max(0, openAll->x - 100), top = openAll->y + openAll->h;
    const xui::Picture before = xui::Grab(left, top, 400, 60, x_.Display());
    in_->MoveTo(openAll->x + openAll->w / 2 + 1, openAll->y + openAll->h / 2);  // a rest, inside the button
    in_->Sync();
    EXPECT_TRUE(WaitUntil([&] {
        const xui::Picture now = xui::Grab(left, top, 400, 60, x_.Display());
        int changed = 0;
        for (size_t i = 0; i < now.rgb.size() && i < before.rgb.size(); ++i) changed += now.rgb[i] != before.rgb[i];
        return changed > 200;
    }, 10s)) << "no tool tip appeared";
}

TEST_F(DrivenHost, SimplifiedChineseCatalogDrawsItsGlyphs) {
    StartHost("2052");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCells()) << Stderr();
    // The time line of a cell without a picture is the catalog's three-character text.
    auto [name, time] = CellZeroLabels();
    Shot("viewer-zh_CN-cells");
    ExpectStrokes(name, 80, "name line");
    ExpectStrokes(time, 30, "CJK time line");
    EXPECT_EQ(Stderr().find("MSGBOX"), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find("no font"), std::string::npos) << Stderr();
}

// A system whose fonts have no Chinese characters (here: fontconfig shows it only the DejaVu fonts)
// runs the Chinese interfaces all the same, and says once why their texts show as boxes.
TEST_F(DrivenHost, ChineseInterfacesWithoutACjkFontSaySoOnStandardError) {
    const fs::path config = xui::WriteLatinOnlyFontConfig(work_);
    ASSERT_FALSE(config.empty()) << "no DejaVu fonts (fonts-dejavu-core)";
    environment_.emplace_back("FONTCONFIG_FILE", config.string());
    for (const auto& [langId, language] : {std::pair{"2052", "zh-cn"}, std::pair{"1028", "zh-tw"}}) {
        SCOPED_TRACE(langId);
        StartHost(langId);
        ASSERT_TRUE(xui::WaitForControl(Map().string(), "IDC_223", 30s)) << Stderr();
        const std::string line = std::string("KvlIE: no font on this system has the characters of the ") + language +
                                 " texts (install a CJK font such as fonts-wqy-microhei): they show as empty boxes\n";
        const std::string said = Stderr();
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once\n" << said;
        ASSERT_TRUE(EndsInOrderOn(SIGTERM));
    }
    // English needs no such font.
    StartHost("1033");
    ASSERT_TRUE(xui::WaitForControl(Map().string(), "IDC_223", 30s)) << Stderr();
    EXPECT_EQ(Stderr().find("no font"), std::string::npos) << Stderr();
}

// In both Chinese interfaces the GUI library's own texts and the dates follow the language: a
// message box's button is the catalog's OK, the playback panel's day reads as the language writes
// dates, and the toolkit says nothing on standard error.
TEST_F(DrivenHost, ChineseInterfacesTranslateTheLibrarysButtonsAndDates) {
    const struct {
        const char* langId;
        const char* ok;
        const char* shot;
    } languages[] = {{"2052", "\xE7\xA1\xAE\xE8\xAE\xA4", "viewer-zh_CN"}, {"1028", "\xE7\xA2\xBA\xE8\xAA\x8D", "viewer-zh_TW"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.langId);
        StartHost(language.langId);
        auto host = xui::WaitForControl(Map().string(), "IDC_223", 30s);
        ASSERT_TRUE(host) << Stderr();
        // The day picker of the playback panel: year, month and day as the language writes them.
        auto panel = OpenWith("IDC_252", "DLG_279");
        ASSERT_TRUE(panel) << Stderr();
        std::string day;
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& c : AllControls(Map()))
                if (Inside(c, *panel) && c.label.find("\xE5\xB9\xB4") != std::string::npos) day = c.label;  // "年"
            return !day.empty();
        }, 10s)) << "no date in the language's form in the playback panel";
        EXPECT_EQ(day.find('/'), std::string::npos) << day;
        // Enter with no host: the box, with the catalog's OK.
        ASSERT_TRUE(WaitUntil([&] { return in_->FocusWindow(host->top) && in_->FocusedTitle() == host->top; }, 30s));
        in_->ClickCentre(*host);
        in_->Key("Return");
        in_->Sync();
        std::optional<xui::Control> box, button;
        EXPECT_TRUE(WaitUntil([&] {
            box.reset();
            button.reset();
            for (const auto& c : AllControls(Map())) {
                if (c.cls == "wxGenericMessageDialog") box = c;
                if (box && c.top == box->top && c.cls == "wxButton") button = c;
            }
            return box && button;
        }, 20s)) << "no box with a button\n" << Stderr();
        if (button) {
            EXPECT_NE(button->label.find(language.ok), std::string::npos) << button->label;
            EXPECT_EQ(button->label.find("OK"), std::string::npos) << button->label;
        }
        Shot(language.shot);
        // The folder browser's buttons are the library's own as well.
        in_->Key("Return");
        in_->Sync();
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& c : AllControls(Map()))
                if (c.cls == "wxGenericMessageDialog") return false;
            return true;
        }, 20s)) << "the box stayed";
        auto dialog = OpenWith("IDC_241", "DLG_276");
        ASSERT_TRUE(dialog) << Stderr();
        auto browse = ShownIn("IDC_201", *dialog);
        ASSERT_TRUE(browse);
        in_->ClickCentre(*browse);
        std::optional<xui::Control> browserOk;
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& c : AllControls(Map())) {
                const bool ofTheBrowser = c.top != host->top && c.top != dialog->top;
                if (ofTheBrowser && c.cls == "wxButton" && c.id == wxID_OK) browserOk = c;
            }
            return browserOk.has_value();
        }, 20s)) << "no folder browser with an OK button\n" << Stderr();
        if (browserOk) {
            EXPECT_NE(browserOk->label.find(language.ok), std::string::npos) << browserOk->label;
        }
        Shot(std::string(language.shot) + "-folder");
        ASSERT_TRUE(EndsInOrderOn(SIGTERM));
        const std::string said = Stderr();
        EXPECT_EQ(said.find("Gtk-"), std::string::npos) << said;
        EXPECT_EQ(said.find("buttons and dates stay in English"), std::string::npos) << said;
    }
}

// A PTZ key held on a cell while the cell closes stops the camera: a second station's link
// breaks, which closes every cell, the held one too, and the first station gets the key's stop
// code while the key is still down. Without it the camera would turn on with no one watching.
TEST_F(DrivenHost, PtzKeyHeldWhileItsCellClosesStopsTheCamera) {
    StartHost("1033");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCells()) << Stderr();
    auto second = std::make_unique<servertest::ServerFixture>();
    second->engine.channels = 1;
    auto loginButton = Shown("IDC_204");
    ASSERT_TRUE(loginButton);
    in_->ClickCentre(*loginButton);
    ASSERT_TRUE(LogInTo("127.0.0.2", *second)) << Stderr();

    auto panel = OpenWith("IDC_222", "DLG_286");
    ASSERT_TRUE(panel) << Stderr();
    auto up = ShownIn("IDC_202", *panel);
    ASSERT_TRUE(up);
    in_->MoveTo(up->CentreX(), up->CentreY());
    in_->ButtonDown();
    ASSERT_TRUE(WaitUntil([&] { return !ptz_.Calls().empty(); })) << Stderr();
    EXPECT_EQ(ptz_.Calls().front().code, rec::hncs::ptz::kUp.press);

    second.reset();  // the second station goes away
    const auto stopped = [&] {
        auto calls = ptz_.Calls();
        return std::any_of(calls.begin(), calls.end(),
                           [](const auto& c) { return c.code == rec::hncs::ptz::kUp.release && c.channel == 0; });
    };
    EXPECT_TRUE(WaitUntil(stopped, 60s)) << "the camera was never stopped\n" << Stderr();
    EXPECT_TRUE(WaitUntil([&] { return !station_->server->IsChannelWatched(0); }, 30s)) << "the cell stayed open";
    in_->ButtonUp();
    in_->Sync();
}

// A station serving live pictures on every channel from a process of its own on 127.0.0.1, so
// that the test can stop it (SIGSTOP: a hung station, sockets left open) or kill it (SIGKILL).
class ServingProcess {
public:
    ServingProcess() {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(pipeFds[0]);
            servertest::ServerFixture station;
            station.engine.channels = kChannels;
            const uint16_t ports[2] = {station.ControlPort(), station.TransportPort()};
            if (::write(pipeFds[1], ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) ::_exit(1);
            const auto pictures = servertest::CodedPictures(25, 352, 288);
            for (size_t i = 0;; i = (i + 1) % pictures.size()) {
                for (int c = 0; c < kChannels; ++c)
                    station.server->SendLive(c, rec::LiveStream::Main, pictures[i].data(), pictures[i].size());
                plat::SleepMs(40);
            }
        }
        ::close(pipeFds[1]);
        uint16_t ports[2] = {};
        if (pid_ > 0 && ::read(pipeFds[0], ports, sizeof ports) == static_cast<ssize_t>(sizeof ports)) {
            controlPort_ = ports[0];
            transportPort_ = ports[1];
        }
        ::close(pipeFds[0]);
    }
    ~ServingProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Serving() const { return controlPort_ != 0; }
    uint16_t ControlPort() const { return controlPort_; }
    uint16_t TransportPort() const { return transportPort_; }
    void Signal(int signal) const { ::kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    uint16_t controlPort_ = 0, transportPort_ = 0;
};

// Seconds of the day of a "HH:MM:SS" text (-1 when it is none).
int SecondsOfDay(const std::string& text) {
    int h = 0, m = 0, sec = 0;
    return std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &sec) == 3 ? h * 3600 + m * 60 + sec : -1;
}
int SecondsOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// A station that hangs with its sockets open, and then one that is killed, while their cells
// show live video: each is shown as lost in words, in its tree item ("which station, since
// when") and in the cells that showed it, and one line on standard error says it; a hung
// station that comes back is logged in again by itself.
// In both displays a first start offers: the overlay (0, the default) and the off-screen one (1).
class DrivenHostInVideoMode : public DrivenHost, public ::testing::WithParamInterface<int> {};

TEST_P(DrivenHostInVideoMode, HungAndKilledStationsAreShownLostInWordsAndAHungOneIsLoggedInAgain) {
    videoMode_ = GetParam();
    ServingProcess serving;
    ASSERT_TRUE(serving.Serving());
    StartHost("1033");
    ASSERT_TRUE(TypeLogin("127.0.0.1", serving.ControlPort(), serving.TransportPort())) << Stderr();
    ASSERT_TRUE(WaitUntil([&] { return DeviceTreeSays("127.0.0.1"); })) << Stderr();
    const uint32_t yellow = 0xFFFF00;
    // The station's item: its host, then on a line of its own when it was last heard.
    static constexpr const char* kLostPrefix = "127.0.0.1 lost since ";
    const auto lostInWords = [&](int stoppedAt, const char* what) {
        std::string said;
        const bool shown = WaitUntil([&] {
            for (const auto& t : DeviceTreeTexts())
                if (t.rfind(kLostPrefix, 0) == 0) said = t;
            if (said.empty()) return false;
            // Every cell that showed the station says it, in yellow, and none shows its labels.
            for (int cell = 0; cell < kChannels; ++cell)
                if (CellInk(cell, yellow) <= 30 || CellInk(cell, 0x00FF00) > 0) return false;
            return true;
        }, 60s);
        EXPECT_TRUE(shown) << what << ": not said in words; the tree says " << ::testing::PrintToString(DeviceTreeTexts())
                           << "\n" << Stderr();
        if (!shown) return;
        const int since = SecondsOfDay(said.substr(std::strlen(kLostPrefix)));
        EXPECT_GE(since, stoppedAt - 3) << said;
        EXPECT_LE(since, stoppedAt + 1) << said;
    };

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(OpenAllCellsOnScreen()) << Stderr();
        const int stoppedAt = SecondsOfDayNow();
        const auto start = std::chrono::steady_clock::now();
        serving.Signal(round == 0 ? SIGSTOP : SIGKILL);
        lostInWords(stoppedAt, round == 0 ? "hung station" : "killed station");
        Shot(round == 0 ? "viewer-hung-station" : "viewer-killed-station");
        std::cout << (round == 0 ? "hung" : "killed") << " station shown lost after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
                  << " ms\n";
        EXPECT_NE(Stderr().find("KvlIE: the link to station 127.0.0.1 is lost: no answer since"), std::string::npos);
        if (round == 0) {
            serving.Signal(SIGCONT);
            EXPECT_TRUE(WaitUntil([&] { return DeviceTreeSays("127.0.0.1") && CellZeroInk(yellow) == 0; }, 60s))
                << "not logged in again: " << ::testing::PrintToString(DeviceTreeTexts()) << "\n" << Stderr();
            // The cells were closed at the loss, and the user is told to open them again.
            EXPECT_NE(Stderr().find("KvlIE: station 127.0.0.1 answers again and is logged in again; its cells were "
                                    "closed when it was lost, open them again\n"),
                      std::string::npos)
                << Stderr();
        }
    }
    EXPECT_EQ(Stderr().find("MSGBOX"), std::string::npos) << Stderr();
}

// The station's item grows a line when the station is lost and loses it when the station answers
// again: the camera rows below it move, and the tree shows them where they are, as it draws them
// when uncovered.
TEST_F(DrivenHost, TheDeviceTreeShowsItsCameraRowsWhereTheyAreWhenAStationIsLostAndBack) {
    ServingProcess serving;
    ASSERT_TRUE(serving.Serving());
    StartHost("1033");
    ASSERT_TRUE(TypeLogin("127.0.0.1", serving.ControlPort(), serving.TransportPort())) << Stderr();
    ASSERT_TRUE(WaitUntil([&] { return DeviceTreeSays("127.0.0.1"); })) << Stderr();
    ASSERT_TRUE(OpenAllCellsOnScreen()) << Stderr();
    // A click on the station's expander, left of its icon: the tree shows its cameras.
    for (const auto& c : AllControls(Map()))
        if (c.name == "IDC_210:item" && c.label == "127.0.0.1") in_->Click(c.x - 38, c.CentreY());
    ASSERT_TRUE(WaitUntil([&] { return DeviceTreeSays("Cam01"); })) << ::testing::PrintToString(DeviceTreeTexts());
    const auto tree = Shown("IDC_210");
    ASSERT_TRUE(tree);
    in_->MoveTo(tree->x + tree->w - 4, tree->y + tree->h - 4);  // no row or expander drawn as pointed at
    const auto pixels = [&] { return xui::Grab(tree->x, tree->y, tree->w, tree->h, x_.Display()).rgb; };
    // The tree as it stands once its drawing has settled.
    const auto settled = [&] {
        std::vector<uint8_t> last = pixels(), now;
        WaitUntil([&] {
            std::this_thread::sleep_for(100ms);
            now = pixels();
            const bool same = now == last;
            last = now;
            return same;
        }, 30s);
        return last;
    };
    const auto drawnWhole = [&](const char* when) {
        const std::vector<uint8_t> shown = settled();
        in_->Uncover(tree->x, tree->y, tree->w, tree->h);
        EXPECT_TRUE(shown == settled()) << when << ": the rows shown are not the rows the tree draws";
    };
    serving.Signal(SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& t : DeviceTreeTexts())
            if (t.rfind("127.0.0.1 lost since ", 0) == 0) return true;
        return false;
    }, 60s)) << ::testing::PrintToString(DeviceTreeTexts());
    drawnWhole("lost");
    serving.Signal(SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return DeviceTreeSays("127.0.0.1"); }, 60s)) << Stderr();
    drawnWhole("back");
}

// A viewer suspended longer than the station waits for a word from it is dropped by the station,
// which stays up. Once it runs again it logs in again within one keep-alive pass, so its link may
// never be seen lost; it still says on standard error that the station ended its session, and
// the cells that showed the station close, as when a station is lost: none stands open with its
// labels over a frozen picture while the new session streams nothing.
TEST_F(DrivenHost, ASessionTheStationEndedClosesItsCellsAndIsSaid) {
    rec::NetServerSettings settings = servertest::QuickSettings();
    settings.idleTimeoutMs = 5000;  // the viewer's heartbeats come every second
    station_ = std::make_unique<servertest::ServerFixture>(settings);
    station_->engine.channels = kChannels;
    ptz_.Register(*station_->server);
    StartHost("1033");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCellsOnScreen()) << Stderr();

    ::kill(child_, SIGSTOP);
    const bool dropped = WaitUntil([&] { return station_->server->SessionsInUse() == 0; }, 60s);
    ::kill(child_, SIGCONT);
    ASSERT_TRUE(dropped) << "the station kept the silent viewer";
    ASSERT_TRUE(WaitUntil([&] { return station_->server->SessionsInUse() == 1; }, 60s))
        << "not logged in again\n" << Stderr();

    const uint32_t green = 0x00FF00;
    EXPECT_TRUE(WaitUntil([&] {
        for (int cell = 0; cell < kChannels; ++cell)
            if (CellInk(cell, green) > 0) return false;
        return true;
    }, 60s)) << "cells stayed open with their labels\n" << Stderr();
    // Said once, naming the station; a look that happened to fall while the link was lost says
    // it in the lost station's words instead.
    const auto said = [&] {
        const std::string err = Stderr();
        return err.find("KvlIE: station 127.0.0.1 ended this viewer's session and is logged in again") !=
                   std::string::npos ||
               (err.find("KvlIE: the link to station 127.0.0.1 is lost") != std::string::npos &&
                err.find("KvlIE: station 127.0.0.1 answers again") != std::string::npos);
    };
    EXPECT_TRUE(WaitUntil(said, 30s)) << Stderr();
    EXPECT_TRUE(DeviceTreeSays("127.0.0.1")) << ::testing::PrintToString(DeviceTreeTexts());
    // The station booked the drop.
    int drops = 0;
    for (const auto& event : station_->engine.Events()) drops += event.code == KVL_LOG_NET_DROPPED;
    EXPECT_EQ(drops, 1);

    ASSERT_TRUE(OpenAllCells()) << "the cells cannot be opened again\n" << Stderr();
    EXPECT_EQ(Stderr().find("MSGBOX"), std::string::npos) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(Displays, DrivenHostInVideoMode, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& mode) { return mode.param == 0 ? "Overlay" : "Offscreen"; });

// A local recording on a drive that fills: the viewer stops it, says so in a box that names the
// file, and writes a line on standard error; the cell goes on showing live video.
TEST_F(DrivenHost, LocalRecordingThatCannotBeWrittenIsStoppedAndTheUserIsTold) {
    ServingProcess serving;
    ASSERT_TRUE(serving.Serving());
    home_ = work_ / "home";
    fs::create_directories(home_);
    fileSizeLimit_ = 256 * 1024;
    StartHost("1033");
    ASSERT_TRUE(TypeLogin("127.0.0.1", serving.ControlPort(), serving.TransportPort())) << Stderr();
    ASSERT_TRUE(WaitUntil([&] { return DeviceTreeSays("127.0.0.1"); })) << Stderr();
    ASSERT_TRUE(OpenAllCellsOnScreen()) << Stderr();
    auto record = Shown("IDC_203");
    ASSERT_TRUE(record);
    in_->ClickCentre(*record);
    in_->Sync();
    const auto recordings = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(home_))
            if (entry.path().extension() == ".avi") found.push_back(entry.path());
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return !recordings().empty(); })) << "nothing recorded\n" << Stderr();
    const std::string file = recordings().front().string();
    EXPECT_TRUE(WaitUntil([&] {
        return Stderr().find("MSGBOX\tKvlIE\tLocal recording of cell 1 stopped: the file " + file +
                             " could not be written.") != std::string::npos;
    }, 60s)) << "the user was not told\n" << Stderr();
    EXPECT_NE(Stderr().find("KvlIE: local recording of cell 1 stopped: " + file + " could not be written"),
              std::string::npos) << Stderr();
    EXPECT_EQ(recordings().size(), 1u) << "the recording went on after it failed";
    EXPECT_GT(CellInk(0, 0x00FF00), 0) << "the cell stopped showing";
}

// Names the user's pictures folder as the desktop does, in the home's ~/.config/user-dirs.dirs.
void WriteDesktopPicturesFolder(const fs::path& home, const std::string& folder) {
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"" << folder << "\"\n";
}

// With the profile a first start leaves, a snapshot lands in a folder that exists (the home
// folder here: the pictures folder the desktop names is not there), and a second one keeps the
// first.
TEST_F(DrivenHost, FreshProfileSnapshotsLandInAnExistingFolderAndKeepEachOther) {
    home_ = work_ / "home";
    fs::create_directories(home_);
    WriteDesktopPicturesFolder(home_, "$HOME/Pictures");
    StartHost("1033");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCells()) << Stderr();
    auto snapshot = Shown("IDC_209");
    ASSERT_TRUE(snapshot);
    const auto pictures = [&] {
        size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home_)) n += entry.path().extension() == ".bmp";
        return n;
    };
    for (size_t shots = 1; shots <= 2; ++shots) {
        in_->ClickCentre(*snapshot);
        in_->Sync();
        ASSERT_TRUE(WaitUntil([&] { return pictures() >= shots; })) << shots << "\n" << Stderr();
    }
    for (const auto& entry : fs::directory_iterator(home_)) {
        if (entry.path().extension() == ".bmp") {
            EXPECT_EQ(entry.path().filename().string().rfind("Cam01--", 0), 0u) << entry.path();
            // A camera's picture is for the user only, as the local recordings are.
            EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
                << entry.path();
        }
    }
    EXPECT_EQ(Stderr().find("MSGBOX"), std::string::npos) << Stderr();
}

// Until a storage folder is chosen, the snapshot button saves into the user's pictures folder,
// the one ~/.config/user-dirs.dirs names, and not into the home folder.
TEST_F(DrivenHost, FreshProfileSnapshotsLandInTheDesktopsPicturesFolder) {
    home_ = work_ / "home";
    const fs::path pictures = home_ / "Bilder";
    fs::create_directories(pictures);
    WriteDesktopPicturesFolder(home_, "$HOME/Bilder");
    StartHost("1033");
    ASSERT_TRUE(LogInFromTheKeyboard()) << Stderr();
    ASSERT_TRUE(OpenAllCells()) << Stderr();
    auto snapshot = Shown("IDC_209");
    ASSERT_TRUE(snapshot);
    const auto bitmaps = [](const fs::path& folder) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".bmp") found.push_back(entry.path());
        return found;
    };
    in_->ClickCentre(*snapshot);
    in_->Sync();
    ASSERT_TRUE(WaitUntil([&] { return !bitmaps(home_).empty(); })) << Stderr();
    const std::vector<fs::path> saved = bitmaps(home_);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].parent_path(), pictures) << saved[0];
    EXPECT_EQ(saved[0].filename().string().rfind("Cam01--", 0), 0u) << saved[0];
    EXPECT_EQ(Stderr().find("MSGBOX"), std::string::npos) << Stderr();
}

}  // namespace

namespace {

// kvlhost on a 1024 x 768 screen of its own, with no window manager, in English, on a fresh profile.
class SmallScreenHost {
public:
    SmallScreenHost() : screen_(1024, 768) {
        if (!screen_.Running()) return;
        work_ = fs::temp_directory_path() / ("kvlhost-small-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        std::ofstream(work_ / "KvlIE.INI") << "[Init]\nShow=0\nNorm=1\nVideoMode=1\n";
        child_ = ::fork();
        if (child_ == 0) {
            ::setenv("DISPLAY", screen_.Display().c_str(), 1);
            ::setenv("DVR_UI_MAP", (work_ / "ui.map").c_str(), 1);
            ::setenv("KVLIE_PROFILE", (work_ / "KvlIE.INI").c_str(), 1);
            ::setenv("DVR_REGISTRY", (work_ / "registry").c_str(), 1);
            ::setenv("KVL_LANGID", "1033", 1);
            if (!std::freopen((work_ / "stderr.txt").c_str(), "w", stderr)) ::_exit(126);
            ::execl(KVLHOST, KVLHOST, "--module", KVLIE_MODULE, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~SmallScreenHost() {
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
            int status = 0;
            if (!WaitUntil([&] { return ::waitpid(child_, &status, WNOHANG) == child_; }, 20s)) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status, 0);
            }
        }
        std::error_code ignored;
        if (!work_.empty()) fs::remove_all(work_, ignored);
    }
    bool Running() const { return screen_.Running() && child_ > 0; }
    const std::string& Display() const { return screen_.Display(); }
    std::string Map() const { return (work_ / "ui.map").string(); }
    std::string Stderr() const {
        std::ifstream in(work_ / "stderr.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    xui::XvfbServer screen_;
    fs::path work_;
    pid_t child_ = -1;
};

// Storage, then Browse...: the folder browser stands whole on the screen with its title and its
// buttons, the toolkit says nothing on standard error, and Escape closes it as cancelled.
TEST(HostOnSmallScreen, FolderBrowserStandsWholeOnTheScreenAndTheToolkitSaysNothing) {
    if (!fs::exists(KVLIE_MODULE)) GTEST_SKIP() << "the viewer control is not built";
    SmallScreenHost host;
    if (!host.Running()) GTEST_SKIP() << "no X server";
    xui::XInput in(host.Display());
    ASSERT_TRUE(in.Ok());
    const std::string title = "Choose the folder for recordings and snapshots";
    auto storage = xui::WaitForControl(host.Map(), "IDC_241", 30s);
    ASSERT_TRUE(storage) << host.Stderr();
    ASSERT_TRUE(xui::WaitForMapToSettle(host.Map())) << "the viewer's windows never held still";
    // A click that a loaded toolkit let pass before the button took input is given again.
    std::optional<xui::Control> dialog;
    ASSERT_TRUE(WaitUntil([&] {
        in.ClickCentre(*storage);
        dialog = xui::WaitForControl(host.Map(), "DLG_276", 5s);
        return dialog.has_value();
    }, 30s)) << host.Stderr();
    ASSERT_TRUE(dialog) << host.Stderr();
    std::optional<xui::Control> browse;
    for (const auto& c : AllControls(host.Map()))
        if (c.name == "IDC_201" && Inside(c, *dialog)) browse = c;
    ASSERT_TRUE(browse) << "no Browse button in the storage dialog";
    in.ClickCentre(*browse);
    ASSERT_TRUE(xui::WaitForTop(host.Map(), title, true, 30s)) << "the browser never showed\n" << host.Stderr();
    std::vector<xui::Control> parts;
    ASSERT_TRUE(WaitUntil([&] {
        parts.clear();
        for (const auto& c : AllControls(host.Map()))
            if (c.top == title) parts.push_back(c);
        return parts.size() >= 3;
    }, 10s));
    for (const xui::Control& c : parts)
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.w <= 1024 && c.y + c.h <= 768)
            << c.name << " (" << c.cls << ") at " << c.x << "," << c.y << " " << c.w << "x" << c.h;
    const bool hasOk = std::any_of(parts.begin(), parts.end(), [](const auto& c) { return c.label == "OK" || c.label == "&OK"; });
    EXPECT_TRUE(hasOk) << "no OK button";
    EXPECT_TRUE(in.FocusWindow(title));
    in.Key("Escape");
    in.Sync();
    EXPECT_TRUE(xui::WaitForTop(host.Map(), title, false, 30s)) << "Escape left the browser open";
    EXPECT_TRUE(xui::WaitForControl(host.Map(), "DLG_276", 10s)) << "the storage dialog went with it";
    const std::string said = host.Stderr();
    EXPECT_EQ(said.find("Gtk-"), std::string::npos) << said;
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
}

// The host on the smallest screen the station supports, 1024 x 768, with no window manager: its
// window and every control shown in it, the panels' too, stand whole on the screen.
TEST(HostOnSmallScreen, WindowAndEveryControlStandOnA1024x768Screen) {
    if (!fs::exists(KVLIE_MODULE)) GTEST_SKIP() << "the viewer control is not built";
    SmallScreenHost host;
    if (!host.Running()) GTEST_SKIP() << "no X server";
    // The main dialog with the login panel, then the playback and PTZ panels its buttons show.
    const std::string map = host.Map();
    xui::XInput in(host.Display());
    ASSERT_TRUE(in.Ok());
    ASSERT_TRUE(xui::WaitForControl(map, "IDC_223", 30s)) << "the login panel never showed";
    for (const auto& [button, panel] : {std::pair{"IDC_252", "DLG_279"}, std::pair{"IDC_222", "DLG_286"}}) {
        const std::optional<xui::Control> opener = xui::WaitForControl(map, button, 10s);
        ASSERT_TRUE(opener) << button;
        EXPECT_TRUE(WaitUntil([&] {
            in.ClickCentre(*opener);
            return xui::WaitForControl(map, panel, 3s).has_value();
        }, 30s)) << panel << " never showed";
    }
    const std::vector<xui::Control> controls = AllControls(map);
    EXPECT_GT(controls.size(), 40u);
    const std::string said = host.Stderr();
    EXPECT_EQ(said.find("Gtk-"), std::string::npos) << said;
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    for (const xui::Control& c : controls)
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.w <= 1024 && c.y + c.h <= 768)
            << c.name << " at " << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

}  // namespace
