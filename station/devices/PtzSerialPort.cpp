/*
 * Opens a COM port with the wanted line settings and writes a frame one byte at a time, so that
 * the timeout applies to each byte.
 */
#include "PtzSerialPort.h"

#include <string>

namespace {
constexpr int kByteTimeoutMs = 1000;
}

bool PtzSerialPort::Open(int port, int baudRate, int parity, int byteSize, int stopBits) {
    // The arguments are ignored while the port is open; other settings need a Close first.
    if (m_open) return true;
    if (!m_device.Open("COM" + std::to_string(port))) {
        m_failure = m_device.OpenFailure();
        return false;
    }
    if (!m_device.SetLine({baudRate, byteSize, parity, stopBits})) {
        // Closing here leaves m_open false, so a later Open starts from the beginning.
        m_device.Close();
        m_failure = "the line cannot be set to " + std::to_string(baudRate) + " baud, " + std::to_string(byteSize) +
                    " data bits";
        return false;
    }
    m_open = true;
    return true;
}

bool PtzSerialPort::WriteByte(uint8_t byte) {
    return m_device.Write(&byte, 1, kByteTimeoutMs) == 1;
}

int PtzSerialPort::Write(const uint8_t* data, int length) {
    if (!m_open || !data || length <= 0) return 0;
    int done = 0;
    while (done < length && WriteByte(data[done])) ++done;
    if (done < length) m_device.Purge(false, true);
    return done;
}

void PtzSerialPort::Close() {
    m_device.Close();
    m_open = false;
}
