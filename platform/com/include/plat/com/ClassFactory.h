#pragma once
#include <functional>
#include <string>
#include <vector>

#include "plat/com/Unknown.h"

namespace plat::com {

// The class factory of one class: creates instances with the given function (which returns an
// object holding one reference) and counts itself as a live object while a caller holds it.
class ClassFactory final : public IClassFactory, private RefCounted {
public:
    using Creator = std::function<IUnknown*()>;
    ClassFactory(Guid clsid, Creator create) : clsid_(clsid), create_(std::move(create)) {}

    HRESULT QueryInterface(const Guid& iid, void** out) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override;
    HRESULT LockServer(bool lock) override;

    const Guid& ClassId() const { return clsid_; }

private:
    Guid clsid_;
    Creator create_;
};

// The class-object lookup of a module over its list of classes.
struct FactoryEntry {
    Guid clsid;
    ClassFactory::Creator create;
};
HRESULT GetClassObject(const std::vector<FactoryEntry>& classes, const Guid& clsid, const Guid& iid, void** out);

}  // namespace plat::com
