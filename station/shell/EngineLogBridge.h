#pragma once

#include <mutex>

class EventLogStore;

// The engine keeps its log callback and user word until the engine is released, which happens
// after the event log is gone. The callback is therefore registered with this process-lifetime
// bridge as its user word; the bridge forwards to the store while one is attached, and Detach
// waits for a delivery in progress, so no event reaches a destroyed store.
class EngineLogBridge {
public:
    static EngineLogBridge& Instance();

    void Attach(EventLogStore* store);
    void Detach();

    // Has the signature of the engine's log callback; user is the bridge.
    static void OnEngineLog(void* user, int eventCode, const void* payload, int reserved);

    void Deliver(int eventCode, const void* payload);

private:
    std::mutex m_lock;
    EventLogStore* m_store = nullptr;
};
