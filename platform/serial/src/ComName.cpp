#include "serial/ComName.h"

#include <cstdlib>

namespace dvr::serial {

int ParseComName(const std::string& name) {
    std::string rest = name;
    if (rest.rfind("\\\\.\\", 0) == 0) rest = rest.substr(4);
    if (rest.size() < 4 || rest.compare(0, 3, "COM") != 0) return 0;
    long value = 0;
    for (size_t i = 3; i < rest.size(); ++i) {
        char c = rest[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > 1000000) return 0;
    }
    if (rest[3] == '0') return 0;  // no leading zeros: "COM01" is not a port name
    return static_cast<int>(value);
}

std::string ComDevicePath(int port) {
    if (port < 1) return {};
    const char* dir = std::getenv("DVR_SERIAL_DIR");
    if (dir && *dir) return std::string(dir) + "/COM" + std::to_string(port);
    return "/dev/ttyS" + std::to_string(port - 1);
}

bool ResolveComName(const std::string& name, std::string& path) {
    int port = ParseComName(name);
    if (port < 1) return false;
    path = ComDevicePath(port);
    return true;
}

}  // namespace dvr::serial
