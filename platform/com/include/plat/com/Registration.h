#pragma once
#include <optional>
#include <string>
#include <vector>

#include "plat/Registry.h"
#include "plat/com/Types.h"

namespace plat::com {

// One type a type library describes: a dispatch interface (with the names of the methods it
// declares) or a creatable class (with its default and its event interface).
struct TypeInfo {
    enum class Kind { DispatchInterface, CoClass };
    Kind kind = Kind::DispatchInterface;
    Guid guid;
    std::string name;
    std::string docString;
    std::vector<std::string> methods;  // dispatch interface
    std::optional<Guid> defaultInterface, sourceInterface;  // class
};

// The proxy/stub class of every dispatch interface (the platform's PSDispatch).
inline constexpr Guid kPSDispatch{0x00020420, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct TypeLibInfo {
    Guid libid;
    int major = 1;
    int minor = 0;
    std::string name;
    std::string helpFile;
    std::string docString;
    std::string modulePath;
    std::vector<TypeInfo> types;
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
// (with the library's type information under Types), HKEY_CLASSES_ROOT\Interface\{iid} for its
// dispatch interfaces and HKEY_CLASSES_ROOT\Component Categories\{catid}.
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
    // A type of a registered library, as it was registered.
    std::optional<TypeInfo> FindType(const Guid& libid, int major, int minor, const Guid& guid) const;

private:
    Registry& store_;
};

}  // namespace plat::com
