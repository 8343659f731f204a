// The station's live view as the operator sees it: the engine records 16 channels of the virtual
// board while the station's display panel shows them in 16 cells on a real X server (RGB
// off-screen mode, names drawn through the draw-background callback), against the same engine
// recording the same channels with no display. Each side runs in a child process of its own
// (the engine is started once per process), both at the same time in each round so that load
// from the rest of the machine falls on both alike; the parent prints each round, the medians of
// both, the median and least of the rounds' ratios and the paints per second that reached the
// panel.
//
//   bench_station_display [seconds] [channels] [rounds]      (needs DISPLAY, e.g. under xvfb-run)
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "DisplayPanel.h"
#include "Recbase.h"
#include "StationApp.h"
#include "StationGlobals.h"
#include "plat/Thread.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/VirtualBoard.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWarmUpSeconds = 2;
constexpr int kPanelWidth = 1024, kPanelHeight = 768;

double WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void StopRecording(int channels, const fs::path& root) {
    for (int c = 0; c < channels; ++c) KvlCloseChannel(c);
    KvlStopCapture();
    KvlUninitGlobal();
    fs::remove_all(root);
}

struct Figures {
    double cpu = 0;       // process CPU seconds per second
    double guiCpu = 0;    // GUI thread CPU seconds per second
    double paints = 0;    // panel paints per second
    double frames = 0;    // frames the engine presented per second
};

void PrintFigures(const char* phase, const Figures& f) {
    std::printf("RESULT %s %.4f %.4f %.2f %.2f\n", phase, f.cpu, f.guiCpu, f.paints, f.frames);
    std::fflush(stdout);
}

// Child: the engine alone.
int RunRecordOnly(int seconds, int requested, const fs::path& root) {
    const int channels = bench::StartEngineOnVirtualBoard(root, requested);
    if (channels == 0) return 1;
    bench::RecordEveryChannel(channels);
    plat::SleepMs(kWarmUpSeconds * 1000);
    const double cpu0 = bench::ProcessCpuSeconds(), wall0 = WallSeconds();
    plat::SleepMs(static_cast<unsigned>(seconds) * 1000);
    Figures f;
    f.cpu = (bench::ProcessCpuSeconds() - cpu0) / (WallSeconds() - wall0);
    StopRecording(channels, root);
    PrintFigures("record", f);
    return 0;
}

// Child: the engine with the station's display panel showing every channel.
class DisplayBenchApp : public wxApp {
public:
    DisplayBenchApp(int seconds, int requested, fs::path root)
        : seconds_(seconds), requested_(requested), root_(std::move(root)) {}

    bool OnInit() override {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        // The station's own resources, built beside the bench, so its panel is the station's.
        wxXmlResource::Get()->InitAllHandlers();
        const fs::path resources = fs::read_symlink("/proc/self/exe").parent_path() / "QELT";
        wxXmlResource::Get()->Load(wxString::FromUTF8(resources.string()));
        channels_ = bench::StartEngineOnVirtualBoard(root_, requested_);
        if (channels_ == 0) return false;
        ChannelCount = StationChannelCount(channels_);
        VideoMode = KVL_DISPLAY_RGB;
        frame_ = new wxFrame(nullptr, wxID_ANY, "display bench", wxPoint(0, 0), wxSize(kPanelWidth, kPanelHeight),
                             wxNO_BORDER);
        panel_ = new DisplayPanel(frame_, ID_DISPLAYPANEL, wxPoint(0, 0), wxSize(kPanelWidth, kPanelHeight));
        panel_->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints_;
            event.Skip();
        });
        frame_->Show();
        if (KvlInitDisplay(panel_->VideoWindow(), KVL_DISPLAY_RGB) != 0) return false;
        KvlRegisterDrawBackgroundCallBackPtr(&OnDrawBackground, panel_);
        for (int c = 0; c < ChannelCount; ++c) panel_->SetChannelName(c, wxString::Format("Camera %d", c + 1), false);
        panel_->SetPreviewRect(wxRect(0, 0, kPanelWidth, kPanelHeight), false, false);
        panel_->SetScreenLayout(3);  // 16 cells
        bench::RecordEveryChannel(channels_);
        KvlStartVideoPreview();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
        timer_.StartOnce(kWarmUpSeconds * 1000);
        return true;
    }

    int OnExit() override { return result_; }

private:
    void Step() {
        if (!measuring_) {
            measuring_ = true;
            cpu0_ = bench::ProcessCpuSeconds();
            gui0_ = bench::ThreadCpuSeconds();
            wall0_ = WallSeconds();
            paints0_ = paints_;
            frames0_ = panel_->Video().FramesPresented();
            timer_.StartOnce(seconds_ * 1000);
            return;
        }
        const double wall = WallSeconds() - wall0_;
        Figures f;
        f.cpu = (bench::ProcessCpuSeconds() - cpu0_) / wall;
        f.guiCpu = (bench::ThreadCpuSeconds() - gui0_) / wall;
        f.paints = static_cast<double>(paints_ - paints0_) / wall;
        f.frames = static_cast<double>(panel_->Video().FramesPresented() - frames0_) / wall;
        KvlStopVideoPreview();
        StopRecording(channels_, root_);
        PrintFigures("display", f);
        result_ = 0;
        frame_->Destroy();
    }

    int seconds_, requested_;
    fs::path root_;
    int channels_ = 0;
    wxFrame* frame_ = nullptr;
    DisplayPanel* panel_ = nullptr;
    wxTimer timer_;
    bool measuring_ = false;
    double cpu0_ = 0, gui0_ = 0, wall0_ = 0;
    uint64_t paints_ = 0, paints0_ = 0, frames0_ = 0;
    int result_ = 1;
};

int RunDisplay(int argc, char** argv, int seconds, int requested, const fs::path& root) {
    wxApp::SetInstance(new DisplayBenchApp(seconds, requested, root));
    return wxEntry(argc, argv);
}

// A bench phase in a child process of its own, started now and read by Finish.
struct Child {
    FILE* pipe = nullptr;
};

Child StartChild(const std::string& self, const char* phase, int seconds, int channels) {
    const std::string command = "'" + self + "' --phase=" + phase + " " + std::to_string(seconds) + " " +
                                std::to_string(channels);
    return Child{popen(command.c_str(), "r")};
}

bool FinishChild(Child& child, Figures& out) {
    if (!child.pipe) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, child.pipe)) {
        char name[32];
        if (std::sscanf(line, "RESULT %31s %lf %lf %lf %lf", name, &out.cpu, &out.guiCpu, &out.paints, &out.frames) ==
            5)
            found = true;
    }
    const bool exited = pclose(child.pipe) == 0;
    child.pipe = nullptr;
    return exited && found;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Min(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
    std::string phase;
    int args = 1;
    if (argc > 1 && std::string(argv[1]).rfind("--phase=", 0) == 0) {
        phase = std::string(argv[1]).substr(8);
        args = 2;
    }
    const int seconds = argc > args ? std::max(1, std::atoi(argv[args])) : 10;
    const int channels = argc > args + 1 ? std::atoi(argv[args + 1]) : 16;
    const fs::path root = fs::temp_directory_path() / ("dvr-bench-station-display-" + std::to_string(getpid()));
    if (phase == "record") return RunRecordOnly(seconds, channels, root);
    if (phase == "display") {
        int childArgc = 1;
        return RunDisplay(childArgc, argv, seconds, channels, root);
    }

    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_station_display needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    const int rounds = argc > args + 2 ? std::max(1, std::atoi(argv[args + 2])) : 3;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("station live view: %d channels recorded and shown in 16 cells of a %dx%d panel, against the same\n"
                "engine recording the same channels with no display. Each round runs both in processes of their\n"
                "own at the same time, so load from elsewhere falls on both alike; each measures its process CPU\n"
                "time (all threads, user and system) over %d s after %d s of warm-up. The X server's own work is\n"
                "not counted. %d rounds.\n",
                channels, kPanelWidth, kPanelHeight, seconds, kWarmUpSeconds, rounds);
    std::fflush(stdout);
    std::vector<double> recordCpu, displayCpu, guiCpu, paints, frames, ratios;
    for (int round = 0; round < rounds; ++round) {
        Figures record, display;
        Child recordChild = StartChild(self, "record", seconds, channels);
        Child displayChild = StartChild(self, "display", seconds, channels);
        const bool recorded = FinishChild(recordChild, record);
        const bool displayed = FinishChild(displayChild, display);
        if (!recorded || !displayed) {
            std::fprintf(stderr, "a bench phase failed\n");
            return 1;
        }
        const double ratio = record.cpu > 0 ? display.cpu / record.cpu : 0.0;
        std::printf("round %d: recording %5.1f%%, with live view %5.1f%% (GUI thread %4.1f%%), %.2fx, "
                    "%.1f paints/s for %.1f frames/s\n",
                    round + 1, 100 * record.cpu, 100 * display.cpu, 100 * display.guiCpu, ratio, display.paints,
                    display.frames);
        std::fflush(stdout);
        recordCpu.push_back(record.cpu);
        displayCpu.push_back(display.cpu);
        guiCpu.push_back(display.guiCpu);
        paints.push_back(display.paints);
        frames.push_back(display.frames);
        ratios.push_back(ratio);
    }
    std::printf("engine recording, no display:   %5.1f%% of one core (median)\n", 100 * Median(recordCpu));
    std::printf("engine recording + live view:   %5.1f%% of one core (median; GUI thread %5.1f%%)\n",
                100 * Median(displayCpu), 100 * Median(guiCpu));
    std::printf("live view over recording alone: %5.2fx median, %5.2fx min of the rounds' ratios\n", Median(ratios),
                Min(ratios));
    std::printf("frames presented %.1f/s, paints %.1f/s (medians)\n", Median(frames), Median(paints));
    return 0;
}
