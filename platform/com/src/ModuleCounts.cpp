/*
 * Keeps the module's two unload counts and hands out class factories. A lookup makes a new
 * factory, which makes instances; both raise the object count while they live, and server locks
 * are counted apart, so a lock outlasts the factory it was taken through.
 */
#include <atomic>

#include "plat/com/ClassFactory.h"
#include "plat/com/Unknown.h"

namespace plat::com {
namespace {
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
}  // namespace

void ModuleCounts::ObjectCreated() { ++g_objects; }
void ModuleCounts::ObjectDestroyed() { --g_objects; }
void ModuleCounts::Lock() { ++g_locks; }
void ModuleCounts::Unlock() { --g_locks; }
long ModuleCounts::Objects() { return g_objects; }
long ModuleCounts::Locks() { return g_locks; }
HRESULT ModuleCounts::CanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

HRESULT ClassFactory::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // An empty creator and one that returns null both end as E_OUTOFMEMORY.
    IUnknown* object = create_ ? create_() : nullptr;
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();  // the caller's reference, if any, is the one QueryInterface added
    return hr;
}

HRESULT ClassFactory::LockServer(bool lock) {
    if (lock) {
        ModuleCounts::Lock();
    } else {
        ModuleCounts::Unlock();
    }
    return S_OK;
}

HRESULT GetClassObject(const std::vector<FactoryEntry>& classes, const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const auto& entry : classes) {
        if (!(entry.clsid == clsid)) continue;
        // The factory starts with one reference and QueryInterface adds the caller's. Releasing
        // the first leaves the caller as sole owner, or destroys the factory when the interface
        // was refused.
        auto* factory = new ClassFactory(entry.clsid, entry.create);
        HRESULT hr = factory->QueryInterface(iid, out);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace plat::com
