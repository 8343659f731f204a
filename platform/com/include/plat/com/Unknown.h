#pragma once
#include <atomic>

#include "plat/com/Types.h"

namespace plat::com {

// Identities of the interfaces this layer defines.
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Live objects and server locks of one module (each shared library that links this layer has
// its own), the two counts behind the module's unload test.
class ModuleCounts {
public:
    static void ObjectCreated();
    static void ObjectDestroyed();
    static void Lock();
    static void Unlock();
    static long Objects();
    static long Locks();
    // S_OK when no object lives and no lock is held, else S_FALSE.
    static HRESULT CanUnloadNow();
};

// Reference counting for one object that counts itself among the module's live objects.
class RefCounted {
public:
    RefCounted() { ModuleCounts::ObjectCreated(); }
    virtual ~RefCounted() { ModuleCounts::ObjectDestroyed(); }
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32_t AddRefImpl() { return ++refs_; }
    // The destructor is virtual, so deleting through this base (which may sit at an offset in
    // the object) frees the whole object; g++ 12 cannot see that and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    uint32_t ReleaseImpl() {
        uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }
#pragma GCC diagnostic pop

private:
    std::atomic<uint32_t> refs_{1};
};

}  // namespace plat::com
