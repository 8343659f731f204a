#include "CnComm.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

cnComm::cnComm() { m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

cnComm::~cnComm() {
    Close();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

bool cnComm::Open() {
    std::lock_guard<std::mutex> guard(m_lock);
    StopMonitor();
    m_device.Close();
    m_lineLost = false;
    if (!m_device.Open(m_portName)) return false;
    uint64_t drain;
    while (::read(m_wakeFd, &drain, sizeof drain) > 0) {}
    m_run = true;
    try {
        m_monitor = std::thread([this] { MonitorThread(); });
    } catch (...) {
        m_run = false;
        m_device.Close();
        return false;
    }
    return true;
}

// The monitor must have ended before the descriptor it polls is closed: a reused descriptor
// number would otherwise be read by a stray monitor.
void cnComm::StopMonitor() {
    if (!m_monitor.joinable()) return;
    m_run = false;
    uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    if (m_monitor.get_id() == std::this_thread::get_id()) m_monitor.detach();
    else m_monitor.join();
}

void cnComm::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_device.IsOpen()) return;
    m_device.Purge(false, true);
    StopMonitor();
    m_device.Close();
}

bool cnComm::SetupPort() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_device.IsOpen()) return false;
    m_device.Purge(true, true);
    return true;
}

bool cnComm::SetState(int baudRate, int byteSize, int parity, int stopBits) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_device.SetLine({baudRate, byteSize, parity, stopBits});
}

int cnComm::SetNotifyCallback(CommNotifyCallback callback, void* user) {
    if (!callback || !user) return 0;
    m_user = user;
    m_callback = callback;
    return 1;
}

void cnComm::Notify() {
    CommNotifyCallback cb = m_callback;
    if (cb) cb(m_user, 0);
}

void cnComm::Write(const uint8_t* data, int length) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_device.IsOpen() || !data || length <= 0) return;
    m_device.Write(data, length, 1000 + length);
}

int cnComm::Read(uint8_t* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (!m_device.IsOpen() || m_device.BytesWaiting() <= 0) return 0;
    int n = m_device.Read(buffer, size - 1, 20);
    buffer[n] = 0;
    return n;
}

void cnComm::MonitorThread() {
    using W = dvr::serial::SerialDevice::WaitResult;
    int lastWaiting = -1;
    while (m_run && m_device.IsOpen()) {
        W r;
        if (lastWaiting > 0) {
            // Bytes still wait, so the line stays readable: look again shortly instead.
            pollfd p{m_wakeFd, POLLIN, 0};
            r = ::poll(&p, 1, 20) > 0 ? W::Woken : W::Readable;
        } else {
            r = m_device.WaitReadable(m_wakeFd, 1000);
        }
        if (!m_run || r == W::Woken) break;
        if (r == W::Error) {  // hung up or vanished: nothing more comes until it is opened again
            m_lineLost = true;
            break;
        }
        int waiting = m_device.BytesWaiting();
        // Report new input only: bytes a callback left in the queue are not news.
        if (waiting > 0 && waiting != lastWaiting && static_cast<unsigned>(waiting) >= m_threshold) Notify();
        lastWaiting = m_device.BytesWaiting();
        if (lastWaiting == 0) lastWaiting = -1;
    }
}
