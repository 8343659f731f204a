// The whole station as an operator runs it, against the engine recording alone. Each round starts
// a private X server, the real station program on it (shipped settings: 16 cells in the RGB
// off-screen mode, every camera recording) and, at the same time, an engine-only recorder that
// records the same virtual board with the same camera settings (read from the station's own
// settings files) and shows nothing. Both run at once so that load from elsewhere on the machine
// falls on both alike. The CPU time of each process (all threads, user and system) is read from
// /proc: the station's, the engine-only recorder's and the X server's, which does the station's
// drawing. Paints are counted as the X server reports them: one damage report per batch of
// drawing that reached the screen.
//
//   bench_station_display [seconds] [channels] [rounds] [--screen=WxH]
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Recbase.h"
#include "SettingsValue.h"
#include "XmlSettingsFile.h"
#include "plat/Thread.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/VirtualBoard.h"
#include "xui/XvfbServer.h"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWarmUpSeconds = 3;
constexpr int kStartSeconds = 90;  // a loaded machine starts the station slowly

double WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// User plus system CPU seconds of a process, all its threads, from /proc; -1 when it is gone.
double ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // The command name may hold spaces; the fields after it are counted from its closing ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string VboardSetting(int channels) {
    if (const char* set = std::getenv("DVR_VBOARD")) return set;
    return "type=1,sub=2,ch=" + std::to_string(channels);
}

// --- The engine-only recorder (a child process of its own) ----------------------------------

// Each camera as the station applies it at start from its settings files: enabled, frame rate,
// quality, audio and motion detection; all recording on the schedule's normal type.
void RecordAsTheStation(const fs::path& config, int channels) {
    XmlSettingsFile cameras, motion;
    cameras.Load((config / "CamBase.xml").string());
    motion.Load((config / "CamMove.xml").string());
    const int on = 1;
    BENCH_REQUIRE(KvlEnableDrives("C", &on, 1));
    BENCH_REQUIRE(KvlStartCapture());
    int width = 352, height = 288;
    BENCH_REQUIRE(KvlGetVideoSize(&width, &height));
    const int rates[6] = {5, 10, 15, 20, 25, 0};
    for (int c = 0; c < channels; ++c) {
        const wxString section = wxString::Format("Camera%d", c + 1);
        int fps[24];
        std::fill(fps, fps + 24, rates[std::clamp(settings_value::Int(cameras, section, "DayFPS", 4), 0, 5)]);
        BENCH_REQUIRE(KvlSetVideoFrameRate(c, fps));
        BENCH_REQUIRE(KvlSetVideoQuality(c, settings_value::Int(cameras, section, "Recording_Quality", 2) + 1));
        BENCH_REQUIRE(KvlEnableRecordAudio(c, settings_value::Int(cameras, section, "Record_Audio", 0)));
        const wxString bits = settings_value::Text(motion, section, "MaskBits");
        std::vector<int> blocks(static_cast<size_t>((width / 16) * (height / 16)), 0);
        for (size_t i = 0; i < blocks.size() && i < bits.length(); ++i) blocks[i] = bits[i] == '1';
        BENCH_REQUIRE(KvlSetMotionDetect(c, blocks.data(), settings_value::Int(motion, section, "Sensitivity", 20)));
        BENCH_REQUIRE(KvlEnableChannel(c, settings_value::Int(cameras, section, "Camera_Enable", 1)));
        BENCH_REQUIRE(KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL));
        BENCH_REQUIRE(KvlOpenChannel(c, 0));
    }
}

// Records until its standard input closes, then stops in order.
int RunRecorder(const fs::path& work, const std::string& vboard) {
    const fs::path root = work / "engine-only";
    fs::create_directories(root / "INDEX");
    fs::create_directories(root / "C");
    plat::fs::SetWorkingFolder(root.string());
    plat::fs::SetDriveMap({{'C', {(root / "C").string(), std::nullopt}}});
    setenv("DVR_AUDIO_SINK", "none", 1);
    plat::vboard::DriverConfig config;
    std::string error;
    if (!plat::vboard::ParseBoards(vboard, config.boards, &error)) {
        std::fprintf(stderr, "DVR_VBOARD: %s\n", error.c_str());
        return 1;
    }
    plat::vboard::Configure(config);
    if (KvlInitGlobal(KVL_STANDARD_PAL, nullptr, nullptr) != 0) return 1;
    int channels = 0;
    BENCH_REQUIRE(KvlGetChannels(&channels));
    RecordAsTheStation(work / "config", channels);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    for (int c = 0; c < channels; ++c) (void)KvlCloseChannel(c);
    (void)KvlStopCapture();
    (void)KvlUninitGlobal();
    return 0;
}

// --- One round -------------------------------------------------------------------------------

bool EditSetting(const fs::path& file, const char* section, const char* key, const wxString& value) {
    XmlSettingsFile settings;
    return settings.Load(file.string()) && settings.SetValue(section, key, value) && settings.Save();
}

// A TCP port nobody listens on, for the station's two ports, so stations of other runs on this
// machine do not contend with it.
int FreePort(int from) {
    for (int port = from; port < from + 2000; ++port) {
        const std::string hex = [&] {
            char text[8];
            std::snprintf(text, sizeof text, ":%04X", port);
            return std::string(text);
        }();
        std::ifstream tcp("/proc/net/tcp");
        std::string all((std::istreambuf_iterator<char>(tcp)), std::istreambuf_iterator<char>());
        if (all.find(hex + " ") == std::string::npos) return port;
    }
    return from;
}

// The station's working folder, as run-station prepares one, with its own ports.
bool PrepareStation(const fs::path& bin, const fs::path& work) {
    fs::remove_all(work);
    fs::create_directories(work / "drives" / "C");
    for (const char* item : {"QELT", "skin", "config", "nosignalP.jpg", "nochannelP.jpg", "nosignalN.jpg",
                             "nochannelN.jpg", "motionalarm.wav"}) {
        std::error_code error;
        fs::copy(bin / item, work / item, fs::copy_options::recursive, error);
        if (error) {
            std::fprintf(stderr, "cannot copy %s: %s\n", item, error.message().c_str());
            return false;
        }
    }
    const fs::path config = work / "config";
    const int base = 21000 + static_cast<int>(getpid() % 500) * 4;
    const int control = FreePort(base), transport = FreePort(control + 1);
    return EditSetting(config / "SysBase.xml", "Init_Settings", "ShowInitSet", "0") &&
           EditSetting(config / "NetBase.xml", "Net_Port", "Control_Port", wxString::Format("%d", control)) &&
           EditSetting(config / "NetBase.xml", "Net_Port", "Translate_Port", wxString::Format("%d", transport));
}

pid_t StartStation(const fs::path& bin, const fs::path& work, const std::string& display, const std::string& vboard) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!freopen((work / "station.err").c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    if (chdir(work.c_str()) != 0) _exit(126);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("DVR_VBOARD", vboard.c_str(), 1);
    setenv("DVR_NO_MSGBOX", "1", 1);
    setenv("DVR_DRIVES", ("C=" + (work / "drives" / "C").string()).c_str(), 1);
    setenv("DVR_AUDIO_SINK", "none", 1);
    setenv("DVR_PROTECT_KEY", (work / "machine.key").c_str(), 1);
    setenv("DVR_REGISTRY", (work / "registry.ini").c_str(), 1);
    setenv("DVR_POWER_LOG", (work / "power-requests.log").c_str(), 1);
    setenv("DVR_DDNS_HOST", "127.0.0.1", 1);
    setenv("TMPDIR", work.c_str(), 1);  // its instance lock, apart from other stations
    const std::string program = (bin / "station").string();
    const std::string folder = "--work-folder=" + work.string();
    execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

struct Recorder {
    pid_t pid = -1;
    int input = -1;  // closing it ends the recorder
};

Recorder StartRecorder(const std::string& self, const fs::path& work, const std::string& vboard) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        if (!freopen((work / "engine-only.err").c_str(), "w", stderr)) _exit(126);
        execl(self.c_str(), self.c_str(), "--phase=record", work.c_str(), vboard.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return {pid, fds[1]};
}

// Record files of a drive folder (one per channel once every channel records).
int RecordFiles(const fs::path& drive) {
    std::error_code error;
    int files = 0;
    for (fs::recursive_directory_iterator it(drive, error), end; !error && it != end; it.increment(error))
        files += it->path().extension() == ".avi";
    return files;
}

bool Exited(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        plat::SleepMs(50);
    }
    return false;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!Exited(pid, 30)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Counts the batches of drawing that reach the screen of a display.
class PaintCounter {
public:
    explicit PaintCounter(const std::string& display) {
        x_ = XOpenDisplay(display.c_str());
        int errorBase = 0;
        if (!x_ || !XDamageQueryExtension(x_, &eventBase_, &errorBase)) return;
        // Each report asks for the next only once it has been taken, so a report stands for
        // one batch of drawing, however many rectangles it covered.
        damage_ = XDamageCreate(x_, DefaultRootWindow(x_), XDamageReportNonEmpty);
        XSync(x_, False);
        thread_ = std::thread([this] { Run(); });
    }
    ~PaintCounter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (x_) XCloseDisplay(x_);
    }
    bool Ok() const { return damage_ != 0; }
    uint64_t Count() const { return count_.load(); }

private:
    void Run() {
        while (!stop_) {
            while (XPending(x_) > 0) {
                XEvent event;
                XNextEvent(x_, &event);
                if (event.type == eventBase_ + XDamageNotify) {
                    ++count_;
                    XDamageSubtract(x_, damage_, 0, 0);
                }
            }
            XFlush(x_);
            plat::SleepMs(1);
        }
    }
    Display* x_ = nullptr;
    int eventBase_ = 0;
    Damage damage_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> count_{0};
    std::thread thread_;
};

struct Round {
    double engine = 0, station = 0, xserver = 0;  // CPU seconds per second
    double paints = 0;                             // per second
};

bool RunRound(const fs::path& bin, const std::string& self, const fs::path& work, int width, int height,
              int seconds, const std::string& vboard, Round& out) {
    xui::XvfbServer xvfb(width, height);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    if (!PrepareStation(bin, work)) return false;
    const pid_t station = StartStation(bin, work, xvfb.Display(), vboard);
    Recorder recorder = StartRecorder(self, work, vboard);
    PaintCounter paints(xvfb.Display());
    bool ok = station > 0 && recorder.pid > 0 && paints.Ok();
    if (!paints.Ok()) std::fprintf(stderr, "the X server reports no damage\n");
    // Both are up once each has a record file open for every channel.
    const int channels = [&] {
        plat::vboard::DriverConfig config;
        plat::vboard::ParseBoards(vboard, config.boards);
        int total = 0;
        for (const auto& board : config.boards) total += board.channels;
        return total;
    }();
    const double deadline = WallSeconds() + kStartSeconds;
    while (ok && (RecordFiles(work / "drives" / "C") < channels || RecordFiles(work / "engine-only" / "C") < channels)) {
        if (WallSeconds() > deadline || waitpid(station, nullptr, WNOHANG) == station) {
            std::fprintf(stderr, "the station or the recorder did not start recording (see %s)\n", work.c_str());
            ok = false;
        }
        plat::SleepMs(100);
    }
    if (ok) {
        plat::SleepMs(kWarmUpSeconds * 1000);
        const double s0 = ProcessCpu(station), e0 = ProcessCpu(recorder.pid), x0 = ProcessCpu(xvfb.Pid());
        const uint64_t p0 = paints.Count();
        const double wall0 = WallSeconds();
        plat::SleepMs(static_cast<unsigned>(seconds) * 1000);
        const double wall = WallSeconds() - wall0;
        const double s1 = ProcessCpu(station), e1 = ProcessCpu(recorder.pid), x1 = ProcessCpu(xvfb.Pid());
        out.paints = static_cast<double>(paints.Count() - p0) / wall;
        ok = s0 >= 0 && e0 >= 0 && x0 >= 0 && s1 >= 0 && e1 >= 0 && x1 >= 0;
        out.station = (s1 - s0) / wall;
        out.engine = (e1 - e0) / wall;
        out.xserver = (x1 - x0) / wall;
    }
    Stop(station);
    close(recorder.input);
    if (!Exited(recorder.pid, 30)) Stop(recorder.pid);
    if (ok) fs::remove_all(work);
    return ok;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--phase=record") return RunRecorder(argv[2], argv[3]);

    std::vector<std::string> args;
    int width = 1024, height = 768;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--screen=", 0) == 0) {
            if (std::sscanf(arg.c_str() + 9, "%dx%d", &width, &height) != 2) {
                std::fprintf(stderr, "--screen=WxH, e.g. --screen=1280x1024\n");
                return 2;
            }
        } else {
            args.push_back(arg);
        }
    }
    const int seconds = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 10;
    const int channels = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 16;
    const int rounds = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 3;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path bin = fs::path(self).parent_path();
    const std::string vboard = VboardSetting(channels);

    std::printf("whole station against the engine alone: the station program on a private %dx%d X server with its\n"
                "shipped settings (16 cells, off-screen RGB mode, every camera recording), and an engine-only\n"
                "recorder of the same board (%s) with the same camera settings, both at once in each round.\n"
                "CPU of each process from /proc (all threads, user and system) over %d s after both record and\n"
                "%d s more; the X server's CPU is the station's drawing. %d rounds.\n",
                width, height, vboard.c_str(), seconds, kWarmUpSeconds, rounds);
    std::fflush(stdout);
    std::vector<double> engine, station, xserver, paints, ratios, wholeRatios;
    for (int round = 0; round < rounds; ++round) {
        const fs::path work =
            fs::temp_directory_path() / ("dvr-bench-station-" + std::to_string(getpid()) + "-" + std::to_string(round));
        Round r;
        if (!RunRound(bin, self, work, width, height, seconds, vboard, r) || r.engine <= 0) {
            std::fprintf(stderr, "round %d failed\n", round + 1);
            return 1;
        }
        const double ratio = r.station / r.engine, whole = (r.station + r.xserver) / r.engine;
        std::printf("round %d: engine alone %5.1f%%, station %5.1f%%, X server %5.1f%%: station %.2fx, "
                    "station + X server %.2fx the engine alone; %.1f paints/s\n",
                    round + 1, 100 * r.engine, 100 * r.station, 100 * r.xserver, ratio, whole, r.paints);
        std::fflush(stdout);
        engine.push_back(r.engine);
        station.push_back(r.station);
        xserver.push_back(r.xserver);
        paints.push_back(r.paints);
        ratios.push_back(ratio);
        wholeRatios.push_back(whole);
    }
    auto line = [](const char* what, const Spread& s, double scale, const char* unit) {
        std::printf("%-34s min %6.2f%s  median %6.2f%s  max %6.2f%s\n", what, scale * s.min, unit, scale * s.median,
                    unit, scale * s.max, unit);
    };
    line("engine alone, % of one core:", SpreadOf(engine), 100, "");
    line("station, % of one core:", SpreadOf(station), 100, "");
    line("X server, % of one core:", SpreadOf(xserver), 100, "");
    line("station / engine alone:", SpreadOf(ratios), 1, "x");
    line("station + X server / engine alone:", SpreadOf(wholeRatios), 1, "x");
    line("paints per second:", SpreadOf(paints), 1, "");
    return 0;
}
