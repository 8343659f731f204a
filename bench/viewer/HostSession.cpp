/*
 * Starts the host program as a child process, drives its window with X key and mouse input, and
 * reads its progress back from files in work_ and from /proc. MapControls has to succeed first,
 * because it fills the control positions that LogIn and OpenSixteenCells aim at; Start then
 * launches the host again. Launch empties work_ and Stop deletes it, so the picture count and
 * stderr text can be read only between the two.
 */
#include "HostSession.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "render/ShownPictureFile.h"
#include "xui/UiMap.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return done();
}

// Fields 14 and 15 (user and system clock ticks) of a /proc stat file.
double CpuSecondsIn(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces or parentheses, so the last ')' ends it. An
    // unreadable file gives empty text and ends here with 0.
    const size_t name = text.rfind(')');
    if (name == std::string::npos) return 0;
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Counting starts at 3 because the pid and the name, fields 1 and 2, are already cut off. With
    // 250 user and 50 system ticks at 100 ticks a second the result is 3.0.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) system = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

double ProcessCpuSecondsOf(pid_t pid) { return CpuSecondsIn("/proc/" + std::to_string(pid) + "/stat"); }

double MainThreadCpuSecondsOf(pid_t pid) {
    // On Linux the main thread's id equals the process id, hence the pid twice in the path.
    return CpuSecondsIn("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

// Sees direct children only and returns the first match in directory order. The kernel cuts the
// names in stat to 15 characters, so a longer comm finds nothing.
pid_t ChildNamed(const std::string& comm) {
    const pid_t self = getpid();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t open = text.find('('), close = text.rfind(')');
        // A process that ended since the listing leaves empty text and is skipped.
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self && text.substr(open + 1, close - open - 1) == comm) return std::atoi(name.c_str());
    }
    return -1;
}

HostSession::HostSession(std::string display, fs::path work, int videoMode)
    : display_(std::move(display)), work_(std::move(work)), videoMode_(videoMode) {}

HostSession::~HostSession() { Stop(); }

// Call with no child running, since child_ is overwritten. True means only that the fork worked: a
// failed exec shows later, as waits that time out.
bool HostSession::Launch(const fs::path& kvlhost, const fs::path& module, bool withMap) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    std::ofstream(work_ / "KvlIE.INI") << "[Init]\nShow=0\nNorm=1\nVideoMode=" << videoMode_ << "\n";
    if (!in_) in_ = std::make_unique<xui::XInput>(display_);
    if (!in_->Ok()) return false;
    const std::string map = Map(), profile = (work_ / "KvlIE.INI").string(),
                      registry = (work_ / "registry").string(), err = (work_ / "stderr.txt").string();
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
        setenv("DISPLAY", display_.c_str(), 1);
        if (withMap) {
            setenv("DVR_UI_MAP", map.c_str(), 1);
        } else {
            // Drops a value inherited from the bench's own environment.
            unsetenv("DVR_UI_MAP");
        }
        setenv("KVLIE_PROFILE", profile.c_str(), 1);
        setenv("DVR_REGISTRY", registry.c_str(), 1);
        setenv("KVL_LANGID", "1033", 1);
        setenv(kvl::ShownPictureFile::kVariable, ShownFile().c_str(), 1);
        if (!std::freopen(err.c_str(), "w", stderr)) _exit(126);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execl(kvlhost.c_str(), kvlhost.c_str(), "--module", module.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit keeps the child from running the parent's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    return true;
}

bool HostSession::MapControls(const fs::path& kvlhost, const fs::path& module) {
    if (!Launch(kvlhost, module, true)) return false;
    auto host = xui::WaitForControl(Map(), "IDC_223", 30s);
    std::optional<xui::Control> tree, openAll, sixteen;
    if (host) {
        WaitUntil([&] {
            const xui::UiMap map = xui::UiMap::Load(Map());
            const xui::Control *t = map.Find("IDC_210"), *o = map.Find("IDC_201"), *s = map.Find("IDC_260");
            // Copied only when one load of the map holds all three, so tree having a value vouches
            // for the other two.
            if (t && o && s) tree = *t, openAll = *o, sixteen = *s;
            return tree.has_value();
        }, 30s);
    }
    // Ends the host on success and failure alike; the positions are already copied, as this
    // deletes the map file.
    Stop();
    if (!host || !tree) return false;
    host_ = *host, tree_ = *tree, openAll_ = *openAll, sixteen_ = *sixteen;
    return true;
}

bool HostSession::Start(const fs::path& kvlhost, const fs::path& module) { return Launch(kvlhost, module, false); }

bool HostSession::LogIn(const HostLogin& login, const std::function<bool()>& loggedIn) {
    // No window manager gives the window the keyboard: it is given here, once it is mapped.
    if (!WaitUntil([&] { return in_->FocusWindow(host_.top) && in_->FocusedTitle() == host_.top; }, 30s))
        return false;
    // The login panel takes its place once the control runs.
    std::this_thread::sleep_for(1s);
    in_->ClickCentre(host_);
    in_->Sync();
    // Selects the field's present text so that typing replaces it.
    in_->Key("ctrl+a");
    in_->Type(login.host);
    in_->Key("Tab");
    in_->Type(login.user);
    in_->Key("Tab");
    in_->Type(login.password);
    in_->Key("Tab");
    in_->Type(std::to_string(login.controlPort));
    in_->Key("Tab");
    in_->Type(std::to_string(login.transportPort));
    in_->Key("Return");
    in_->Sync();
    return WaitUntil(loggedIn, 30s);
}

// True says only that the input was sent; the caller has to check that the cells opened.
bool HostSession::OpenSixteenCells() {
    in_->Click(tree_.x + 30, tree_.y + 8);
    in_->Key("Down");
    in_->ClickCentre(openAll_);
    in_->Sync();
    in_->ClickCentre(sixteen_);
    in_->Sync();
    return true;
}

// A running count, 0 while the file can't be read; rates come from subtracting two readings.
uint64_t HostSession::PicturesShown() const {
    uint64_t count = 0;
    return kvl::ShownPictureFile::Read(ShownFile(), count) ? count : 0;
}

std::string HostSession::Stderr() const {
    std::ifstream in(work_ / "stderr.txt");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void HostSession::Stop() {
    // Makes repeated calls harmless, and keeps kill from getting 0 or -1, which would signal a
    // whole group or every process allowed.
    if (child_ <= 0) return;
    kill(child_, SIGTERM);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once reaped.
    if (!WaitUntil([&] { return waitpid(child_, &status, WNOHANG) == child_; }, 20s)) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
    }
    child_ = -1;
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

}  // namespace bench
