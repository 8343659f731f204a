#pragma once
#include <optional>
#include <string>

#include "plat/Registry.h"
#include "plat/com/Types.h"

namespace plat::com {

struct TypeLibInfo {
    Guid libid;
    int major = 1;
    int minor = 0;
    std::string name;
    std::string helpFile;
    std::string docString;
    std::string modulePath;
};

struct ClassInfo {
    Guid clsid;
    std::string progId;
    std::string typeName;
    std::string modulePath;
    std::string threadingModel = "Apartment";
    bool control = false;    // registered as a control (with misc status and toolbox bitmap)
    bool insertable = false;
    int toolboxBitmap = 0;
    uint32_t miscStatus = 0;
    std::optional<Guid> typeLib;
    std::string typeLibVersion = "1.0";
};

struct RegisteredClass {
    Guid clsid;
    std::string modulePath;
};

// Self-registration operations over a key store, laid out as the system's class registry:
// HKEY_CLASSES_ROOT\CLSID\{clsid}, HKEY_CLASSES_ROOT\<ProgID>, HKEY_CLASSES_ROOT\TypeLib\{libid}
// and HKEY_CLASSES_ROOT\Component Categories\{catid}.
class ClassRegistry {
public:
    explicit ClassRegistry(Registry& store) : store_(store) {}

    HRESULT RegisterTypeLib(const TypeLibInfo& lib);
    HRESULT UnRegisterTypeLib(const Guid& libid, int major, int minor);
    HRESULT RegisterClass(const ClassInfo& info);
    HRESULT UnregisterClass(const Guid& clsid);
    HRESULT RegisterCategory(const Guid& catid, uint32_t locale, const std::string& description);
    HRESULT RegisterClassImplCategory(const Guid& clsid, const Guid& catid);
    HRESULT UnRegisterClassImplCategory(const Guid& clsid, const Guid& catid);

    std::optional<RegisteredClass> FindClassByProgId(const std::string& progId) const;
    bool ClassImplementsCategory(const Guid& clsid, const Guid& catid) const;
    std::optional<std::string> CategoryDescription(const Guid& catid, uint32_t locale) const;
    bool TypeLibRegistered(const Guid& libid, int major, int minor) const;

private:
    Registry& store_;
};

}  // namespace plat::com
