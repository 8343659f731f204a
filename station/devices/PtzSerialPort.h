#pragma once

#include "serial/SerialDevice.h"

#include <cstdint>
#include <string>

// The writer of one PTZ command: opened, written and closed by the sender on its own thread.
class PtzSerialPort {
public:
    ~PtzSerialPort() { Close(); }

    // "COM<port>" with the given line; true at once when already open.
    bool Open(int port, int baudRate, int parity, int byteSize, int stopBits);
    // Writes byte by byte; the count written. A byte that does not leave within 1000 ms ends the
    // frame: the rest would reach the camera as a broken frame.
    int Write(const uint8_t* data, int length);
    bool WriteByte(uint8_t byte);
    void Close();
    bool IsOpen() const { return m_open; }
    // Why the last Open failed, in words.
    const std::string& OpenFailure() const { return m_failure; }

private:
    dvr::serial::SerialDevice m_device;
    bool m_open = false;
    std::string m_failure;
};
