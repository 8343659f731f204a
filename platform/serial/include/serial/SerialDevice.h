#pragma once

#include <cstdint>
#include <string>

namespace dvr::serial {

// Line parameters in the codes the settings and protocol files use:
// parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a half, 2 two.
struct LineSettings {
    int baudRate = 9600;
    int byteSize = 8;
    int parity = 0;
    int stopBits = 0;
};

// One open tty in raw 8-bit binary mode with no flow control. The open is exclusive (flock), so
// a second open of the same device by anyone in this program fails as a busy Windows port would.
// Nothing stays pending: writes copy into the tty queue before they return.
class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // "COMn" or "\\.\COMn". Closes a device opened before. False when the name, the device, the
    // tty check or the exclusive lock fails.
    [[nodiscard]] bool Open(const std::string& comName);
    bool OpenPath(const std::string& path);
    // Why the last open failed, in words ("no such device", "in use by another program", ...).
    const std::string& OpenFailure() const { return m_openFailure; }
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // Waits (bounded) for queued output to leave, then closes. Nothing when closed.
    void Close();

    bool SetLine(const LineSettings& line);
    bool GetLine(LineSettings& line) const;

    // Writes up to length bytes within timeoutMs in all; the count actually written.
    int Write(const uint8_t* data, int length, int timeoutMs);

    // Reads at most maxBytes; waits up to waitMs for the first byte. 0 when none came.
    int Read(uint8_t* buffer, int maxBytes, int waitMs);

    // Bytes in the input queue; 0 when closed.
    int BytesWaiting() const;

    void Purge(bool input, bool output);

    enum class WaitResult { Readable, Woken, TimedOut, Error };
    // Waits until input is readable or wakeFd (an eventfd, -1 for none) is signalled. Error: the
    // device hung up or vanished (a hung-up line polls readable for ever with nothing to read).
    WaitResult WaitReadable(int wakeFd, int timeoutMs) const;

private:
    bool Fail(const std::string& why);

    int m_fd = -1;
    int m_baudRate = 9600;
    std::string m_openFailure;
};

}  // namespace dvr::serial
