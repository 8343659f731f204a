#pragma once

#include "serial/SerialDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

typedef void (*CommNotifyCallback)(void* user, int value);

// A serial port that stays open, with a monitor thread that calls the notify callback when
// received bytes wait. Open, Close and Write are serialised by one lock.
class cnComm {
public:
    cnComm();
    virtual ~cnComm();
    cnComm(const cnComm&) = delete;
    cnComm& operator=(const cnComm&) = delete;

    void SetPortName(const std::string& name) { m_portName = name; }
    virtual bool Open();
    virtual void Close();
    bool IsOpen() const { return m_device.IsOpen(); }
    virtual bool SetupPort();
    bool SetState(int baudRate, int byteSize, int parity, int stopBits);
    int SetNotifyCallback(CommNotifyCallback callback, void* user);
    void Notify();
    // Copies the bytes into the line's queue before returning.
    void Write(const uint8_t* data, int length);
    // At most size - 1 bytes into buffer, NUL-terminated after them; 0 when nothing waits.
    int Read(uint8_t* buffer, int size);
    int BytesWaiting() const { return m_device.BytesWaiting(); }
    // Why the last Open failed, in words.
    const std::string& OpenFailure() const { return m_device.OpenFailure(); }
    // The device hung up or vanished since it was opened: its monitor has ended and nothing
    // more comes in until it is opened again.
    bool LineLost() const { return m_lineLost; }

protected:
    virtual void MonitorThread();

private:
    void StopMonitor();

    std::string m_portName;
    dvr::serial::SerialDevice m_device;
    std::mutex m_lock;
    std::thread m_monitor;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_lineLost{false};
    int m_wakeFd = -1;
    unsigned m_threshold = 0;
    std::atomic<CommNotifyCallback> m_callback{nullptr};
    std::atomic<void*> m_user{nullptr};
};
