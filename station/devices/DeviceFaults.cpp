/*
 * Filters repeated fault messages by remembering the last text per device; an empty text means no
 * fault is outstanding. The sink runs with the lock held, so it must not call back into the same
 * object.
 */
#include "DeviceFaults.h"

void DeviceFaults::SetSink(Sink sink) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = std::move(sink);
}

void DeviceFaults::Fault(const std::string& device, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string& said = m_said[device];
    if (said == text) return;
    said = text;
    if (m_sink) m_sink(text);
}

void DeviceFaults::Works(const std::string& device, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_said.find(device);
    if (it == m_said.end() || it->second.empty()) return;
    it->second.clear();
    if (m_sink) m_sink(text);
}
