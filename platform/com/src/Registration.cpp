/*
 * Writes, reads and removes class, type library, interface and category entries in a hierarchical
 * key store. Small helpers build each path, so registering, looking up and removing agree on where
 * an entry lives. Writes are chained so that the first failure stops the rest and becomes the
 * operation's error code; what was written before it stays. Removal reads the links it needs
 * before it deletes the tree that holds them.
 */
#include "plat/com/Registration.h"

#include <cstdio>

namespace plat::com {
namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT";
std::string ClsidKey(const Guid& clsid) { return kRoot + "\\CLSID\\" + clsid.ToString(); }
std::string CategoryKey(const Guid& catid) { return kRoot + "\\Component Categories\\" + catid.ToString(); }
// Version 1.0 of a library lives at HKEY_CLASSES_ROOT\TypeLib\{libid}\1.0, so several versions can
// share one libid key.
std::string TypeLibKey(const Guid& libid, int major, int minor) {
    return kRoot + "\\TypeLib\\" + libid.ToString() + "\\" + std::to_string(major) + "." + std::to_string(minor);
}
std::string InterfaceKey(const Guid& iid) { return kRoot + "\\Interface\\" + iid.ToString(); }
std::string TypeKey(const std::string& libKey, const Guid& guid) { return libKey + "\\Types\\" + guid.ToString(); }
std::string Version(int major, int minor) { return std::to_string(major) + "." + std::to_string(minor); }
// Lower-case hex without prefix or padding: locale 0x409 becomes "409", the value name of a
// category's description.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// The library's own values come first, then each type under Types. Dispatch interfaces also get an
// entry in the global Interface branch, which points back to this library and version;
// UnRegisterTypeLib relies on that link.
HRESULT ClassRegistry::RegisterTypeLib(const TypeLibInfo& lib) {
    std::string key = TypeLibKey(lib.libid, lib.major, lib.minor);
    bool ok = store_.SetValue(key, "", lib.docString) && store_.SetValue(key, "Name", lib.name) &&
              store_.SetValue(key + "\\0\\linux", "", lib.modulePath) &&
              store_.SetValue(key + "\\HELPDIR", "", lib.helpFile);
    for (const TypeInfo& type : lib.types) {
        if (!ok) break;
        const std::string typeKey = TypeKey(key, type.guid);
        const bool dispatch = type.kind == TypeInfo::Kind::DispatchInterface;
        ok = store_.SetValue(typeKey, "", type.name) && store_.SetValue(typeKey, "DocString", type.docString) &&
             store_.SetValue(typeKey, "Kind", dispatch ? "dispinterface" : "coclass");
        std::string methods;
        // Joins the names with commas, {"Open", "Close"} giving "Open,Close". FindType splits at
        // commas, so a method name must not contain one.
        for (const std::string& m : type.methods) methods += (methods.empty() ? "" : ",") + m;
        if (ok && dispatch) ok = store_.SetValue(typeKey, "Methods", methods);
        if (ok && type.defaultInterface) ok = store_.SetValue(typeKey, "Default", type.defaultInterface->ToString());
        if (ok && type.sourceInterface) ok = store_.SetValue(typeKey, "Source", type.sourceInterface->ToString());
        // A dispatch interface is marshalled by the platform's dispatch proxy, with the library
        // as the source of its description.
        if (ok && dispatch) {
            const std::string iface = InterfaceKey(type.guid);
            ok = store_.SetValue(iface, "", type.name) &&
                 store_.SetValue(iface + "\\ProxyStubClsid32", "", kPSDispatch.ToString()) &&
                 store_.SetValue(iface + "\\TypeLib", "", lib.libid.ToString()) &&
                 store_.SetValue(iface + "\\TypeLib", "Version", Version(lib.major, lib.minor));
        }
    }
    return ok ? S_OK : SELFREG_E_TYPELIB;
}

std::optional<TypeInfo> ClassRegistry::FindType(const Guid& libid, int major, int minor, const Guid& guid) const {
    const std::string typeKey = TypeKey(TypeLibKey(libid, major, minor), guid);
    // The unnamed value holds the type's name and decides whether the type exists; the other
    // values may be absent and then read as empty.
    auto name = store_.GetValue(typeKey, "");
    if (!name) return std::nullopt;
    TypeInfo type;
    type.guid = guid;
    type.name = *name;
    type.docString = store_.GetValue(typeKey, "DocString").value_or("");
    // Only the exact text "coclass" yields a class; a missing or different kind reads as a
    // dispatch interface.
    type.kind = store_.GetValue(typeKey, "Kind").value_or("") == "coclass" ? TypeInfo::Kind::CoClass
                                                                           : TypeInfo::Kind::DispatchInterface;
    const std::string methods = store_.GetValue(typeKey, "Methods").value_or("");
    // For "Open,Close" the first pass takes positions 0 to 3 and moves to 5; the second finds no
    // comma, takes the rest and moves to 11, past the size of 10, which ends the loop. Empty text
    // gives no methods.
    for (size_t at = 0; at < methods.size();) {
        size_t end = methods.find(',', at);
        if (end == std::string::npos) end = methods.size();
        type.methods.push_back(methods.substr(at, end - at));
        at = end + 1;
    }
    // Text that does not parse leaves the interface unset, just as a missing value does.
    if (auto g = store_.GetValue(typeKey, "Default")) type.defaultInterface = Guid::Parse(*g);
    if (auto g = store_.GetValue(typeKey, "Source")) type.sourceInterface = Guid::Parse(*g);
    return type;
}

HRESULT ClassRegistry::UnRegisterTypeLib(const Guid& libid, int major, int minor) {
    if (!TypeLibRegistered(libid, major, minor)) return SELFREG_E_TYPELIB;
    // The interfaces this library version describes go with it.
    const std::string types = TypeLibKey(libid, major, minor) + "\\Types";
    // This must run before the library's tree is deleted, because the Types subkeys are the only
    // list of its interfaces.
    for (const std::string& name : store_.SubKeys(types)) {
        auto iid = Guid::Parse(name);
        if (!iid) continue;
        const std::string iface = InterfaceKey(*iid);
        // Both library and version must match. If 1.0 and then 2.0 registered the same interface,
        // the entry names 2.0, and removing 1.0 leaves it in place. Classes listed under Types are
        // passed over unless an interface entry with their identity names this library.
        if (store_.GetValue(iface + "\\TypeLib", "") == libid.ToString() &&
            store_.GetValue(iface + "\\TypeLib", "Version") == Version(major, minor))
            store_.DeleteTree(iface);
    }
    if (!store_.DeleteTree(TypeLibKey(libid, major, minor))) return SELFREG_E_TYPELIB;
    std::string libKey = kRoot + "\\TypeLib\\" + libid.ToString();
    // The libid key goes only with its last version.
    if (store_.SubKeys(libKey).empty()) store_.DeleteTree(libKey);
    return S_OK;
}

bool ClassRegistry::TypeLibRegistered(const Guid& libid, int major, int minor) const {
    return store_.KeyExists(TypeLibKey(libid, major, minor));
}

HRESULT ClassRegistry::RegisterClass(const ClassInfo& info) {
    std::string key = ClsidKey(info.clsid);
    // Links class and ProgID both ways: UnregisterClass follows the class to its ProgID,
    // FindClassByProgId follows the ProgID to its class.
    bool ok = store_.SetValue(key, "", info.typeName) &&
              store_.SetValue(key + "\\InprocServer32", "", info.modulePath) &&
              store_.SetValue(key + "\\InprocServer32", "ThreadingModel", info.threadingModel) &&
              store_.SetValue(key + "\\ProgID", "", info.progId) &&
              store_.SetValue(kRoot + "\\" + info.progId, "", info.typeName) &&
              store_.SetValue(kRoot + "\\" + info.progId + "\\CLSID", "", info.clsid.ToString());
    if (ok && info.control) {
        // The status is stored as decimal text, and the bitmap as module path and number, such as
        // "/x/lib.so, 5".
        ok = store_.CreateKey(key + "\\Control") &&
             store_.SetValue(key + "\\MiscStatus", "", "0") &&
             store_.SetValue(key + "\\MiscStatus\\1", "", std::to_string(info.miscStatus)) &&
             store_.SetValue(key + "\\ToolboxBitmap32", "", info.modulePath + ", " + std::to_string(info.toolboxBitmap));
        // Registering again without the insertable flag clears a marker left by an earlier
        // registration. This needs DeleteTree to report success when there is no such key, or a
        // first registration would fail here.
        if (ok) ok = info.insertable ? store_.CreateKey(key + "\\Insertable") : store_.DeleteTree(key + "\\Insertable");
    }
    // Without a type library, existing TypeLib and Version entries are left as they are.
    if (ok && info.typeLib) {
        ok = store_.SetValue(key + "\\TypeLib", "", info.typeLib->ToString()) &&
             store_.SetValue(key + "\\Version", "", info.typeLibVersion);
    }
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ClassRegistry::UnregisterClass(const Guid& clsid) {
    std::string key = ClsidKey(clsid);
    // The ProgID has to be read first, since it is stored inside the tree deleted next.
    auto progId = store_.GetValue(key + "\\ProgID", "");
    if (!store_.DeleteTree(key)) return SELFREG_E_CLASS;
    // An empty ProgID is skipped, because the path would then be the root key with nothing after
    // it.
    if (progId && !progId->empty() && !store_.DeleteTree(kRoot + "\\" + *progId)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT ClassRegistry::RegisterCategory(const Guid& catid, uint32_t locale, const std::string& description) {
    // The locale is the value's name, so one category key can hold a description for each locale.
    return store_.SetValue(CategoryKey(catid), Hex(locale), description) ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT ClassRegistry::RegisterClassImplCategory(const Guid& clsid, const Guid& catid) {
    // Membership is the bare existence of this key; no value is written, and
    // ClassImplementsCategory tests just that.
    return store_.CreateKey(ClsidKey(clsid) + "\\Implemented Categories\\" + catid.ToString()) ? S_OK
                                                                                               : REGDB_E_WRITEREGDB;
}

HRESULT ClassRegistry::UnRegisterClassImplCategory(const Guid& clsid, const Guid& catid) {
    std::string parent = ClsidKey(clsid) + "\\Implemented Categories";
    if (!store_.DeleteTree(parent + "\\" + catid.ToString())) return REGDB_E_WRITEREGDB;
    // Removes the container key along with its last category, so a class without categories keeps
    // no empty branch.
    if (store_.KeyExists(parent) && store_.SubKeys(parent).empty()) store_.DeleteTree(parent);
    return S_OK;
}

// Goes from ProgID to class identity to module path; a missing link or unparsable identity gives
// no result.
std::optional<RegisteredClass> ClassRegistry::FindClassByProgId(const std::string& progId) const {
    auto text = store_.GetValue(kRoot + "\\" + progId + "\\CLSID", "");
    if (!text) return std::nullopt;
    auto clsid = Guid::Parse(*text);
    if (!clsid) return std::nullopt;
    auto module = store_.GetValue(ClsidKey(*clsid) + "\\InprocServer32", "");
    if (!module) return std::nullopt;
    return RegisteredClass{*clsid, *module};
}

bool ClassRegistry::ClassImplementsCategory(const Guid& clsid, const Guid& catid) const {
    return store_.KeyExists(ClsidKey(clsid) + "\\Implemented Categories\\" + catid.ToString());
}

std::optional<std::string> ClassRegistry::CategoryDescription(const Guid& catid, uint32_t locale) const {
    // Looks up this exact locale, with no fallback to another one.
    return store_.GetValue(CategoryKey(catid), Hex(locale));
}

}  // namespace plat::com
