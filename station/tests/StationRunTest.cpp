// The whole station under the virtual display, with the real engine and its virtual capture
// board: start-up, live view by pixel, start-up failures and the orderly exit.
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include <wx/init.h>

#include "StationFixture.h"
#include "plat/testing/WaitFor.h"

namespace {

TEST_F(StationRun, OffscreenModeShowsSixteenLiveCardsWithNamesAndExitsInOrder)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(10));
    ExpectOrderlyExit(station);
}

// On a machine with no sound device (here: a sound configuration that defines none) the station
// says so once, in one line, and runs silent.
TEST_F(StationRun, WithoutASoundDeviceItSaysSoOnceAndRunsSilent)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    std::ofstream(work / "no-sound.conf") << "# no devices\n";
    environment.emplace_back("DVR_AUDIO_SINK", "alsa");
    environment.emplace_back("ALSA_CONFIG_PATH", (work / "no-sound.conf").string());
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(10));
    plat::testing::WaitFor([&] { return ReadAll(work / "station.err").find("sound: ") != std::string::npos; },
                           std::chrono::seconds(60), std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::istringstream err(ReadAll(work / "station.err"));
    for (std::string line; std::getline(err, line);)
        if (line.find("sound") != std::string::npos)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << ReadAll(work / "station.err");
    EXPECT_EQ(lines[0].rfind("sound: no sound device \"default\" (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::string("); sound stays silent").size()), "); sound stays silent")
        << lines[0];
    ExpectOrderlyExit(station);
}

// Ctrl+C in the terminal the station runs from ends it in order, as EXIT does.
TEST_F(StationRun, CtrlCEndsTheStationInOrder)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(10));
    ExpectOrderlyExit(station, "|90009\n|90010\n", SIGINT);
}

// The scheduling policies of a process's threads, from /proc/<pid>/task/<tid>/stat (field 41).
std::vector<int> ThreadPolicies(pid_t pid)
{
    std::vector<int> policies;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        const std::string stat = ReadAll(task.path() / "stat");
        const size_t name = stat.rfind(')');
        if (name == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(name + 1));
        std::string field;
        for (int n = 3; n <= 41 && fields >> field; ++n)
            if (n == 41)
                policies.push_back(std::atoi(field.c_str()));
    }
    return policies;
}

// Whether this process may give a thread real-time scheduling (root, or CAP_SYS_NICE).
bool MayScheduleRealTime()
{
    bool allowed = false;
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return allowed;
}

// DVR_REALTIME=1 gives the time-critical engine threads (capture, display) real-time
// scheduling; without it, or with another value, every thread of the station stays a normal one.
TEST_F(StationRun, RealTimeSchedulingOnlyWhenTheSettingAsksForIt)
{
    if (!MayScheduleRealTime())
        GTEST_SKIP() << "this user may not give a thread real-time scheduling (root or CAP_SYS_NICE)";
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    for (const char* setting : {"1", "", "yes"}) {
        SCOPED_TRACE(std::string("DVR_REALTIME=") + setting);
        environment = {{"DVR_REALTIME", setting}};
        fs::remove_all(work / "Log");
        const pid_t station = Start("station.err");
        ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
        const auto realTime = [&] {
            size_t n = 0;
            for (const int policy : ThreadPolicies(station))
                n += policy == SCHED_FIFO || policy == SCHED_RR;
            return n;
        };
        if (std::string(setting) == "1") {
            // The live view shows: the capture thread runs.
            EXPECT_TRUE(plat::testing::WaitFor([&] { return realTime() >= 1; }, std::chrono::seconds(30), std::chrono::milliseconds(50)))
                << "no thread of the station is real-time";
        } else {
            EXPECT_EQ(realTime(), 0u) << "a thread is real-time without DVR_REALTIME=1";
        }
        const std::vector<int> policies = ThreadPolicies(station);
        EXPECT_GT(policies.size(), 2u) << "the station's threads were not read";
        ExpectOrderlyExit(station);
    }
}

// DVR_VBOARD_TRACE names a file that gets one line per driver command of the station's run:
// "<ms> b<board> <command> <words...>", from the board's open to its close at the exit.
TEST_F(StationRun, TheBoardTraceHasALinePerDriverCommandFromOpenToClose)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const fs::path trace = work / "board.trace";
    environment = {{"DVR_VBOARD_TRACE", trace.string()}};
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    ExpectOrderlyExit(station);
    std::istringstream in(ReadAll(trace));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u) << ReadAll(trace);
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d+ b\d+ \d+( \d+)*)"))) << line;
    EXPECT_TRUE(std::regex_match(lines.front(), std::regex(R"(\d+ b0 1( \d+)*)"))) << "not the open: " << lines.front();
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\d+ b0 2)"))) << "not the close: " << lines.back();
}

// A pixel blended from the name colour and the colour key: what smoothed glyph edges leave.
bool IsKeyBlend(const unsigned char* p)
{
    constexpr int key[3] = {100, 0, 100};
    // Blends lie on the line from the key to the name colour, strictly between them.
    const double t = double(p[1] - key[1]) / (kNameColour[1] - key[1]);
    if (t <= 0.02 || t >= 0.98)
        return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(key[c] + t * (kNameColour[c] - key[c]) - p[c]) > 6)
            return false;
    return true;
}

TEST_F(StationRun, OverlayModeShowsSixteenLiveCardsWithSolidNames)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "0");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(0));
    Screenshot shot;
    ASSERT_TRUE(Grab(work / "names.ppm", shot));
    int px, py, pw, ph;
    ASSERT_TRUE(PanelRect(shot.width, px, py, pw, ph));
    int namePixels = 0, fringe = 0;
    for (int cell = 0; cell < 16; ++cell) {
        const display_grid::CellRect r = display_grid::Cell(cell, 4, px, py, pw, ph);
        for (int y = r.top + 1; y < r.top + 24; ++y)
            for (int x = r.left + 1; x < r.left + r.width - 1; ++x) {
                namePixels += shot.Is(x, y, kNameColour);
                fringe += IsKeyBlend(shot.At(x, y));
            }
    }
    EXPECT_GT(namePixels, 0);
    EXPECT_EQ(fringe, 0) << "pixels blended with the colour key around the names";
    ExpectOrderlyExit(station);
}

TEST_F(StationRun, SecondInstanceStopsWithItsMessage)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t first = Start("first.err");
    ASSERT_TRUE(WaitForLiveView(10));
    const pid_t second = Start("second.err");
    EXPECT_NE(Wait(second), 0);
    EXPECT_NE(ReadAll(work / "second.err").find("MSGBOX\tMessage\tProcess already exists!"), std::string::npos);
    // Standard error names the lock and the station that holds it.
    const std::string lock = (work / "dvr.VORIM20081022.lock").string();
    EXPECT_NE(ReadAll(work / "second.err").find("process " + std::to_string(first) + " (station) holds the single-instance lock " + lock),
              std::string::npos)
        << ReadAll(work / "second.err");
    // Its advice is whole: a temporary folder, a working folder and ports of the second's own.
    for (const char* advice : {"TMPDIR", "--work-folder=DIR", "Control_Port", "Translate_Port"})
        EXPECT_NE(ReadAll(work / "second.err").find(advice), std::string::npos) << advice;
    ExpectOrderlyExit(first);
}

// A second station in the same working folder but with a temporary folder of its own would record
// into the first one's drives, day indexes and event log: it stops with its message, naming the
// folder's lock and the station that holds it, and the first records on.
TEST_F(StationRun, SecondStationInTheSameWorkingFolderStops)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t first = Start("first.err");
    ASSERT_TRUE(WaitForLiveView(10));
    const fs::path otherTemp = work / "other-tmp";
    fs::create_directories(otherTemp);
    environment.emplace_back("TMPDIR", otherTemp.string());
    const pid_t second = Start("second.err");
    EXPECT_EQ(WaitAtMost(second, 60), 1) << "the second station ran on (-1) or ended otherwise";
    const std::string said = ReadAll(work / "second.err");
    EXPECT_NE(said.find("MSGBOX\tMessage\tAnother station runs in this working folder."), std::string::npos) << said;
    EXPECT_NE(said.find("process " + std::to_string(first) + " (station) holds its lock " +
                        (work / ".station.lock").string()),
              std::string::npos)
        << said;
    EXPECT_EQ(WaitAtMost(first, 1), -1) << "the first station ended";
    ExpectOrderlyExit(first);
}

// "Start with the system" set in the file: the start applies it as the desktop session's
// autostart entry for this working folder, beside the key the settings name.
TEST_F(StationRun, StartWithTheSystemWritesTheAutostartEntryOfThisWorkingFolder)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    Edit("SysBase.xml", "AutoRun", "Run", "1");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(10));
    const std::string entry = ReadAll(work / "xdg-config" / "autostart" / "dvr-station.desktop");
    const std::string program = fs::canonical(kBin / "station").string();
    const std::string folder = fs::canonical(work).string();
    EXPECT_NE(entry.find("\nExec=\"" + program + "\" \"--work-folder=" + folder + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=" + folder + "\n"), std::string::npos) << entry;
    EXPECT_NE(ReadAll(work / "registry.ini").find(program), std::string::npos) << ReadAll(work / "registry.ini");
    ExpectOrderlyExit(station);
}

// A setting the station cannot keep, made so in the working folder before the start.
struct UnkeptSetting {
    const char* name;
    std::function<void(StationRun&, const fs::path& work)> arrange;
    const char* row;  // the start of the row's value
};

void PrintTo(const UnkeptSetting& setting, std::ostream* out) { *out << setting.name; }

class StationUnkeptSetting : public OffscreenStationRun, public ::testing::WithParamInterface<UnkeptSetting> {
public:
    void Set(const char* file, const char* section, const char* key, const char* value) { Edit(file, section, key, value); }
    void SetEnvironment(const std::string& name, const std::string& value) { environment.emplace_back(name, value); }
};

// Each is one Settings Not Saved row, booked to nobody (nobody is logged in), and one line on
// standard error, and the station runs on.
TEST_P(StationUnkeptSetting, IsOneRowAndOneLineAndTheRunGoesOn)
{
    const UnkeptSetting& setting = GetParam();
    setting.arrange(*this, work);
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
    EXPECT_EQ(LogRows(), "|90024\n|90009\n|90010\n");
    std::vector<fs::path> months;
    for (const auto& entry : fs::directory_iterator(work / "Log"))
        months.push_back(entry.path());
    ASSERT_EQ(months.size(), 1u);
    const std::string value = Sqlite(months[0], "select Value from LogData where Event = 90024");
    EXPECT_EQ(value.rfind(setting.row, 0), 0u) << value;
    const std::string errors = ReadAll(work / "station.err");
    const std::string line = "station: settings not saved: " + value;  // the row's value ends in its newline
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(errors.find("station: settings not saved:"), errors.rfind("station: settings not saved:")) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    StartWithTheSystemAndSettingsFiles, StationUnkeptSetting,
    ::testing::Values(
        UnkeptSetting{"AutostartEntryNotWritten",
                      [](StationRun& run, const fs::path& work) {
                          auto& self = static_cast<StationUnkeptSetting&>(run);
                          self.Set("SysBase.xml", "AutoRun", "Run", "1");
                          // Its folder cannot be made: a file stands where the session's settings go.
                          std::ofstream(work / "not-a-folder") << "x";
                          self.SetEnvironment("XDG_CONFIG_HOME", (work / "not-a-folder").string());
                      },
                      "Start with the system: cannot create "},
        UnkeptSetting{"AutostartEntryNotRemoved",
                      [](StationRun&, const fs::path& work) {
                          // "Start with the system" is off as shipped; the entry's place holds a folder.
                          fs::create_directories(work / "xdg-config" / "autostart" / "dvr-station.desktop" / "x");
                      },
                      "Start with the system: cannot remove "},
        UnkeptSetting{"SettingsFileNotSaved",
                      [](StationRun&, const fs::path& work) {
                          // The save's copy cannot be written: a folder stands in its place.
                          fs::create_directories(work / "config" / "PlaybackDlg.xml.bak" / "x");
                      },
                      "config/PlaybackDlg.xml: cannot write config/PlaybackDlg.xml.bak: Is a directory"}),
    [](const ::testing::TestParamInfo<UnkeptSetting>& info) { return std::string(info.param.name); });

TEST_F(StationRun, MissingPtzFolderIsReportedAndTheRunGoesOn)
{
    fs::remove_all(work / "config" / "ptz");
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(10));
    EXPECT_TRUE(WaitForText(work / "station.err", "MSGBOX\tWarning\tno ptz directory!\n"));
    ExpectOrderlyExit(station);
}

TEST_F(StationRun, FailingBoardsEndStartUpWithTheirMessage)
{
    const pid_t station = Start("station.err", "none");
    EXPECT_NE(Wait(station), 0);
    EXPECT_NE(ReadAll(work / "station.err").find("MSGBOX\tMessage\tInit boards failed!"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "Log"));
}

TEST_F(StationRun, FailingDisplayEndsStartUpAndAsksForTheFirstRunDialog)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "7");
    const pid_t station = Start("station.err");
    EXPECT_NE(Wait(station), 0);
    EXPECT_NE(ReadAll(work / "station.err").find("MSGBOX\tMessage\tInit display failed!"), std::string::npos);
    XmlSettingsFile sysBase;
    ASSERT_TRUE(sysBase.Load((work / "config" / "SysBase.xml").string()));
    EXPECT_EQ(settings_value::Int(sysBase, "Init_Settings", "ShowInitSet", 0), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
