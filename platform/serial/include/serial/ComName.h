#pragma once

#include <string>

namespace dvr::serial {

// Port number of "COMn" or "\\.\COMn" (n >= 1, decimal); 0 when the name is neither.
int ParseComName(const std::string& name);

// Device path of COM port n: the link "COMn" in DVR_SERIAL_DIR when that is set, else
// /dev/ttyS(n-1). Empty for n < 1.
std::string ComDevicePath(int port);

// "COMn" / "\\.\COMn" to a device path; false for any other name.
bool ResolveComName(const std::string& name, std::string& path);

}  // namespace dvr::serial
