#pragma once
// kvlhost with the built viewer control on an X server, driven as a user drives it: the login
// typed into its login panel, the station's cameras opened with the open-all button and the
// 16-cell layout chosen. A first start with the control map (DVR_UI_MAP) learns where those
// controls are; the host that is measured then runs as a user's does, without writing the map.
#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <functional>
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

    // Starts the host with the map, notes where the controls are shown, and stops it.
    bool MapControls(const std::filesystem::path& kvlhost, const std::filesystem::path& module);
    // Starts the host without the map, once the controls are known.
    bool Start(const std::filesystem::path& kvlhost, const std::filesystem::path& module);
    // Types the login; true once loggedIn() holds.
    bool LogIn(const HostLogin& login, const std::function<bool()>& loggedIn);
    // Selects the first station of the device tree, opens all its cameras, then shows 16 cells.
    bool OpenSixteenCells();
    pid_t Pid() const { return child_; }
    // The decoded pictures the host's display has shown so far (its count of shown pictures).
    uint64_t PicturesShown() const;
    std::string Stderr() const;
    // SIGTERM, then SIGKILL when it has not ended after a while.
    void Stop();

private:
    bool Launch(const std::filesystem::path& kvlhost, const std::filesystem::path& module, bool withMap);
    std::string Map() const { return (work_ / "ui.map").string(); }
    std::string ShownFile() const { return (work_ / "shown-pictures").string(); }

    std::string display_;
    std::filesystem::path work_;
    int videoMode_;
    pid_t child_ = -1;
    std::unique_ptr<xui::XInput> in_;
    // Where the first start showed them: the login panel's host field, the device tree, the
    // open-all button and the 16-cell layout button.
    xui::Control host_, tree_, openAll_, sixteen_;
};

// User and system CPU seconds of a process (every thread), and of its main thread alone.
double ProcessCpuSecondsOf(pid_t pid);
double MainThreadCpuSecondsOf(pid_t pid);
// A child process of this one running the named program, -1 when there is none.
pid_t ChildNamed(const std::string& comm);

}  // namespace bench
