#pragma once

#include <filesystem>
#include <string>

namespace plat {

enum class PowerAction { Reboot, PowerOff };

// Asks the machine to reboot or power off. By default a request is only recorded: one line
// "<reboot|poweroff><TAB><local time>" appended to the record file. Only DVR_POWER=system hands it
// to the system (systemctl), and that is refused when CI is set.
class SystemPower {
public:
    // recordFile: DVR_POWER_LOG when set, else "Log/power-requests.log" in the working folder.
    SystemPower();
    explicit SystemPower(std::filesystem::path recordFile, bool system = false);

    // Stands in for enabling the shutdown privilege: true when a request can be carried out.
    bool EnableShutdownPrivilege() const;
    bool Request(PowerAction action) const;

    bool IsSystem() const { return system_; }
    const std::filesystem::path& RecordFile() const { return recordFile_; }

private:
    std::filesystem::path recordFile_;
    bool system_ = false;
};

}  // namespace plat
