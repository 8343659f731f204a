/*
 * Records each reboot or power-off request as a line in a file and, in system mode only, then runs
 * systemctl in a child process and waits for it. The default constructor takes the mode and the
 * file from the environment; the other takes them from its caller.
 */
#include "power/Power.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

namespace plat {
namespace {

bool SystemRequested()
{
    const char* mode = std::getenv("DVR_POWER");
    const char* ci = std::getenv("CI");
    // An empty CI counts as unset, but any other value, even "0", keeps the default constructor in
    // record-only mode.
    return mode && std::string(mode) == "system" && !(ci && *ci);
}

std::filesystem::path DefaultRecordFile()
{
    if (const char* env = std::getenv("DVR_POWER_LOG"); env && *env)
        return env;
    return std::filesystem::path("Log") / "power-requests.log";
}

}  // namespace

SystemPower::SystemPower() : SystemPower(DefaultRecordFile(), SystemRequested()) {}

SystemPower::SystemPower(std::filesystem::path recordFile, bool system)
    : recordFile_(std::move(recordFile)), system_(system)
{
}

bool SystemPower::EnableShutdownPrivilege() const
{
    return system_ ? access("/usr/bin/systemctl", X_OK) == 0 || access("/bin/systemctl", X_OK) == 0 : true;
}

bool SystemPower::Request(PowerAction action) const
{
    const char* verb = action == PowerAction::Reboot ? "reboot" : "poweroff";
    std::error_code ec;
    // A failure here does not throw; if the folder is then missing, the file cannot be opened and
    // recorded becomes false.
    if (recordFile_.has_parent_path())
        std::filesystem::create_directories(recordFile_.parent_path(), ec);
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (localtime_r(&now, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream out(recordFile_, std::ios::app);
    out << verb << '\t' << when << '\n';
    const bool recorded = static_cast<bool>(out.flush());
    if (!system_)
        return recorded;
    // A fixed program and argument list: nothing from settings reaches the command.
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // execl returns only when it fails. _exit then ends the child without running the parent's
        // exit handlers or flushing its copied stdio buffers, and 127 makes the parent return
        // false.
        execl("/bin/systemctl", "systemctl", verb, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plat
