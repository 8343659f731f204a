#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

// Says what goes wrong with a serial device once, and once that it works again: each device
// (a key such as "PTZ COM2" or "alarm controller") keeps the fault said last, so a fault that
// repeats with every command or poll is said only when it is new. Safe from any thread.
class DeviceFaults {
public:
    using Sink = std::function<void(const std::string& text)>;

    void SetSink(Sink sink);
    // Says text unless it is the fault said last for device.
    void Fault(const std::string& device, const std::string& text);
    // Says text when a fault of device was said since it last worked.
    void Works(const std::string& device, const std::string& text);

private:
    std::mutex m_lock;
    Sink m_sink;
    std::map<std::string, std::string> m_said;  // device -> the fault said last
};
