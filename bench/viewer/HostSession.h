#pragma once
// kvlhost with the built viewer control on an X server, driven as a user drives it: the login
// typed into its login panel, the station's cameras opened with the open-all button and the
// 16-cell layout chosen.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "xui/XInput.h"

namespace bench {

struct HostLogin {
    std::string host = "127.0.0.1";
    std::string user, password;
    int controlPort = 0, transportPort = 0;
};

class HostSession {
public:
    // A fresh profile in `work` (the first start's dialog skipped, the display mode given).
    HostSession(std::string display, std::filesystem::path work, int videoMode);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    bool Start(const std::filesystem::path& kvlhost, const std::filesystem::path& module);
    bool LogIn(const HostLogin& login);
    // Selects the first station of the device tree, opens all its cameras, then shows 16 cells.
    bool OpenSixteenCells();
    pid_t Pid() const { return child_; }
    std::string Stderr() const;
    // SIGTERM, then SIGKILL when it has not ended after a while.
    void Stop();

private:
    std::string Map() const { return (work_ / "ui.map").string(); }

    std::string display_;
    std::filesystem::path work_;
    int videoMode_;
    pid_t child_ = -1;
    std::unique_ptr<xui::XInput> in_;
};

// User and system CPU seconds of a process (every thread), and of its main thread alone.
double ProcessCpuSecondsOf(pid_t pid);
double MainThreadCpuSecondsOf(pid_t pid);
// A child process of this one running the named program, -1 when there is none.
pid_t ChildNamed(const std::string& comm);

}  // namespace bench
