/*
 * Passes engine events on to the attached store. One mutex guards the store pointer in Attach,
 * Detach and Deliver.
 */
#include "EngineLogBridge.h"

#include "EventLogStore.h"

EngineLogBridge& EngineLogBridge::Instance()
{
    static EngineLogBridge bridge;
    return bridge;
}

void EngineLogBridge::Attach(EventLogStore* store)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_store = store;
}

void EngineLogBridge::Detach()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_store = nullptr;
}

void EngineLogBridge::Deliver(int eventCode, const void* payload)
{
    // Held through LogEngineEvent; the mutex is not recursive, so the store must not call Attach
    // or Detach from there.
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_store)
        m_store->LogEngineEvent(eventCode, payload);
}

void EngineLogBridge::OnEngineLog(void* user, int eventCode, const void* payload, int /*reserved*/)
{
    if (user)
        static_cast<EngineLogBridge*>(user)->Deliver(eventCode, payload);
}
