#pragma once

// The whole station as a child process under a private virtual display, with the real engine
// and its virtual capture board: a working folder of its own, screenshots and the event log.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "xui/XvfbServer.h"

#include "DisplayGrid.h"
#include "SettingsValue.h"
#include "XmlSettingsFile.h"
#include "plat/Socket.h"
#include "plat/Tcp.h"

namespace fs = std::filesystem;


inline const fs::path kBin = DVR_BIN_DIR;
inline const fs::path kGrab = DVR_XGRAB;
inline constexpr unsigned char kNameColour[3] = {17, 233, 161};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    bool Is(int x, int y, const unsigned char (&c)[3]) const
    {
        const unsigned char* p = At(x, y);
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    }
};

inline bool Grab(const fs::path& file, Screenshot& shot)
{
    if (std::system((kGrab.string() + " " + file.string()).c_str()) != 0)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> shot.width >> shot.height >> max;
    in.get();
    shot.rgb.resize(std::size_t(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    return magic == "P6" && in.good();
}

inline std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a shell command prints on its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// The rows a query finds in a database file, as the sqlite3 program prints them with
// -separator '|': the columns of a row joined by '|', NULL as nothing, one row per line. Read
// with the library, so the station's tests need no sqlite3 program; an error is the answer.
inline std::string Sqlite(const fs::path& db, const std::string& query)
{
    sqlite3* connection = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        out = "cannot open " + db.string() + ": " + (connection ? sqlite3_errmsg(connection) : "no memory") + "\n";
        sqlite3_close(connection);
        return out;
    }
    sqlite3_busy_timeout(connection, 10000);
    const auto row = [](void* rows, int columns, char** values, char**) {
        std::string& text = *static_cast<std::string*>(rows);
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += '|';
            if (values[c])
                text += values[c];
        }
        text += '\n';
        return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(connection, query.c_str(), row, &out, &error) != SQLITE_OK) {
        out += std::string("error: ") + (error ? error : "unknown") + "\n";
        sqlite3_free(error);
    }
    sqlite3_close(connection);
    return out;
}

// A port nobody listens on now, for a station of its own beside tests running in parallel. It
// lies below the range the system takes local ports of outgoing connections from, so a test's
// connection cannot occupy it before the station binds it (the station would then report the
// port as held by another program). Each port handed out is also booked for the life of this
// process with a lock on a file of its own, so that two tests starting at once never pick the
// same port before either station has bound it; the lock goes with the process, however it ends.
inline int FreePort()
{
    static int next = 20000 + static_cast<int>(getpid() % 1000) * 12;
    static const fs::path bookings = [] {
        fs::path folder = fs::temp_directory_path() / "dvr-test-ports";
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        fs::permissions(folder, fs::perms::all, fs::perm_options::add, ignored);  // for every user's tests
        return folder;
    }();
    for (int tries = 0; tries < 12000; ++tries) {
        const int port = next;
        next = next + 1 < 32000 ? next + 1 : 20000;
        const int booking = open((bookings / std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (booking < 0)
            continue;
        if (flock(booking, LOCK_EX | LOCK_NB) != 0) {
            close(booking);  // booked by another test
            continue;
        }
        if (plat::ListenTcp(static_cast<uint16_t>(port), 1).Valid())
            return port;  // the booking stays open until the process ends
        close(booking);
    }
    return plat::ListenTcp(0, 1, plat::LoopbackIpv4()).LocalEndpoint().port;
}

class StationRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test has a display of its own, so parallel tests never share a screen.
        if (!StartPrivateDisplay())
            GTEST_SKIP() << "no Xvfb";
        // A parameterised test's name holds a slash; the folder must still be one, so it can go.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        work = fs::temp_directory_path() / ("station-run-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(work);
        fs::create_directories(work / "drives" / "C");
        for (const char* item : {"QELT", "skin", "config", "nosignalP.jpg", "nochannelP.jpg", "nosignalN.jpg",
                                 "nochannelN.jpg", "motionalarm.wav"})
            fs::copy(kBin / item, work / item, fs::copy_options::recursive);
        Edit("SysBase.xml", "Init_Settings", "ShowInitSet", "0");
        Edit("CamBase.xml", "Global", "Normal_Color", "17,233,161");
        Edit("CamBase.xml", "Global", "Selected_Color", "17,233,161");
        // Names of growing width show which channel's name lies in which cell.
        for (int ch = 0; ch < 24; ++ch)
            Edit("CamBase.xml", wxString::Format("Camera%d", ch + 1), "Name", wxString('W', ch + 1));
        // Network ports of its own, so that stations started side by side never contend for the
        // shipped ones (a port held by another is booked as a Net Fault).
        controlPort = FreePort();
        transportPort = FreePort();
        ASSERT_TRUE(controlPort > 0 && transportPort > 0 && controlPort != transportPort);
        Edit("NetBase.xml", "Net_Port", "Control_Port", wxString::Format("%d", controlPort));
        Edit("NetBase.xml", "Net_Port", "Translate_Port", wxString::Format("%d", transportPort));
    }

    // A private Xvfb that accepts connections; a server that dies while starting (two starting
    // at once can pick the same display number) is replaced by another.
    bool StartPrivateDisplay()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            xvfb = std::make_unique<xui::XvfbServer>();
            if (xvfb->Running()) {
                setenv("DISPLAY", xvfb->Display().c_str(), 1);
                if (std::system((kGrab.string() + " /dev/null 2>/dev/null").c_str()) == 0)
                    return true;
            }
            xvfb.reset();
        }
        return false;
    }

    void TearDown() override
    {
        // A failed check of the GUI library in the station is a fault, even when the station went on.
        if (!work.empty() && fs::exists(work)) {
            for (const auto& entry : fs::directory_iterator(work)) {
                if (entry.path().extension() != ".err")
                    continue;
                const std::string errors = ReadAll(entry.path());
                EXPECT_EQ(errors.find("GUI library check failed"), std::string::npos)
                    << entry.path().filename().string() << ":\n" << errors;
            }
        }
        for (pid_t pid : running)
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        xvfb.reset();
        if (!work.empty() && !HasFailure())
            RemoveWork();
    }

    // The companion program the station starts lives on for up to a second after the station
    // ends, and its check on the station creates a lock file in the folder (the station's
    // TMPDIR): a removal that races with it finds the folder not empty, and is tried again.
    void RemoveWork()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code error;
        fs::remove_all(work, error);
        while (error && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fs::remove_all(work, error);
        }
        EXPECT_FALSE(error) << work << ": " << error.message();
    }

    void Edit(const char* file, const wxString& section, const wxString& key, const wxString& value)
    {
        XmlSettingsFile settings;
        ASSERT_TRUE(settings.Load((work / "config" / file).string()));
        ASSERT_TRUE(settings.SetValue(section, key, value)) << file << " " << section << "/" << key;
        ASSERT_TRUE(settings.Save());
    }

    pid_t Start(const std::string& errFile, const char* vboard = nullptr)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen((work / errFile).c_str(), "w", stderr))
                _exit(126);
            if (chdir(work.c_str()) != 0)
                _exit(126);
            if (showMessageBoxes)
                unsetenv("DVR_NO_MSGBOX");
            else
                setenv("DVR_NO_MSGBOX", "1", 1);
            setenv("DVR_DRIVES", ("C=" + (work / "drives" / "C").string()).c_str(), 1);
            setenv("DVR_AUDIO_SINK", "none", 1);
            setenv("DVR_PROTECT_KEY", (work / "machine.key").c_str(), 1);
            setenv("DVR_REGISTRY", (work / "registry.ini").c_str(), 1);
            // "Start with the system" writes its desktop entry here, not into the user's session.
            setenv("XDG_CONFIG_HOME", (work / "xdg-config").c_str(), 1);
            setenv("DVR_POWER_LOG", (work / "power-requests.log").c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            // Where the station lists its shown windows, for tests that drive it through X.
            setenv("DVR_UI_MAP", (work / "ui.map").c_str(), 1);
            // A lock folder of its own: tests running side by side are not each other's instance.
            setenv("TMPDIR", work.c_str(), 1);
            if (vboard)
                setenv("DVR_VBOARD", vboard, 1);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            const std::string program = (kBin / "station").string();
            const std::string option = "--work-folder=" + work.string();
            execl(program.c_str(), program.c_str(), option.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        running.push_back(pid);
        return pid;
    }

    int Wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        for (pid_t& p : running)
            if (p == pid)
                p = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The exit status, or -1 when the process is still running after `seconds`.
    int WaitAtMost(pid_t pid, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                for (pid_t& p : running)
                    if (p == pid)
                        p = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // Waits until the file (a station's standard error) holds the text.
    ::testing::AssertionResult WaitForText(const fs::path& file, const std::string& text, int seconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadAll(file).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return ::testing::AssertionFailure() << "never said \"" << text << "\":\n" << ReadAll(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionSuccess();
    }

    // The event log's user and event columns, one row per line.
    std::string LogRows()
    {
        std::vector<fs::path> months;
        if (fs::exists(work / "Log"))
            for (const auto& entry : fs::directory_iterator(work / "Log"))
                months.push_back(entry.path());
        return months.size() == 1 ? Sqlite(months[0], "select User, Event from LogData order by rowid") : "";
    }

    // The display panel's place on this screen, from the shipped layout.
    bool PanelRect(int screenWidth, int& x, int& y, int& w, int& h)
    {
        XmlSettingsFile layout;
        layout.Load((work / "config" / "TMainDlg.xml").string());
        const std::vector<int> r =
            settings_value::IntList(layout, wxString::Format("DisplayPanel%d", screenWidth), "Rect", 4, 0);
        x = r[0], y = r[1], w = r[2], h = r[3];
        return w > 0 && h > 0;
    }

    // Sixteen cells each with a framed test card and the name of its own channel.
    ::testing::AssertionResult ShowsSixteenCards(const Screenshot& shot, int nameOffset)
    {
        int px, py, pw, ph;
        if (!PanelRect(shot.width, px, py, pw, ph))
            return ::testing::AssertionFailure() << "no layout for the screen";
        int previousExtent = 0;
        for (int cell = 0; cell < 16; ++cell) {
            const display_grid::CellRect r = display_grid::Cell(cell, 4, px, py, pw, ph);
            const unsigned char* frame = shot.At(r.left, r.top + r.height / 2);
            if (frame[0] != 172 || frame[1] != 172 || frame[2] != 172)
                return ::testing::AssertionFailure() << "cell " << cell << " has no grey frame";
            // Colour bars of the test card: a light grey bar, then a yellow one.
            const unsigned char* bar0 = shot.At(r.left + r.width / 16, r.top + r.height * 3 / 4);
            const unsigned char* bar1 = shot.At(r.left + r.width * 3 / 16, r.top + r.height * 3 / 4);
            if (bar0[0] < 150 || bar0[1] < 150 || bar0[2] < 150 || bar1[0] < 150 || bar1[1] < 150 || bar1[2] > 80)
                return ::testing::AssertionFailure() << "cell " << cell << " shows no test card";
            int extent = 0;
            for (int y = r.top + nameOffset; y < r.top + nameOffset + 24; ++y)
                for (int x = r.left + 1; x < r.left + r.width - 1; ++x)
                    if (shot.Is(x, y, kNameColour))
                        extent = std::max(extent, x - r.left);
            if (extent <= previousExtent)
                return ::testing::AssertionFailure() << "cell " << cell << " shows no name or another channel's";
            previousExtent = extent;
        }
        return ::testing::AssertionSuccess();
    }

    // Grabs the screen until the live view shows, within a generous bound.
    ::testing::AssertionResult WaitForLiveView(int nameOffset)
    {
        // Start-up under a loaded machine can take long: wait by the clock, not by attempts.
        ::testing::AssertionResult last = ::testing::AssertionFailure() << "no screenshot";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            Screenshot shot;
            if (Grab(work / "shot.ppm", shot)) {
                last = ShowsSixteenCards(shot, nameOffset);
                if (last)
                    return last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }

    // The event log's files, one per month.
    std::vector<fs::path> LogFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(work / "Log"))
            files.push_back(entry.path());
        return files;
    }

    // rows: the event log's user and event columns, one row per line.
    void ExpectOrderlyExit(pid_t pid, const std::string& expectedRows = "|90009\n|90010\n", int stopSignal = SIGTERM)
    {
        kill(pid, stopSignal);
        EXPECT_EQ(Wait(pid), 0);
        const std::vector<fs::path> months = LogFiles();
        ASSERT_EQ(months.size(), 1u);
        // Net Faults are left out: a test that lets the station fall back to the shipped port may
        // find it held by another station on this machine.
        const std::string rows =
            Sqlite(months[0], "select User, Event from LogData where Event <> 90016 order by rowid");
        EXPECT_EQ(rows, expectedRows);
        EXPECT_EQ(ReadAll(work / "config" / "PlaybackDlg.xml").find("Num=\"16\"") != std::string::npos, true);
    }

    fs::path work;
    // Set in the station's environment after the defaults above, for a test's own values.
    std::vector<std::pair<std::string, std::string>> environment;
    // Message boxes on the screen, not on standard error only.
    bool showMessageBoxes = false;
    std::vector<pid_t> running;
    std::unique_ptr<xui::XvfbServer> xvfb;
    int controlPort = 0, transportPort = 0;
};

// The station as most run tests want it: the off-screen video mode.
class OffscreenStationRun : public StationRun {
protected:
    void SetUp() override
    {
        StationRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    }
};
