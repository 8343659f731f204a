#include "plat/com/Registration.h"

#include <cstdio>

namespace plat::com {
namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT";
std::string ClsidKey(const Guid& clsid) { return kRoot + "\\CLSID\\" + clsid.ToString(); }
std::string CategoryKey(const Guid& catid) { return kRoot + "\\Component Categories\\" + catid.ToString(); }
std::string TypeLibKey(const Guid& libid, int major, int minor) {
    return kRoot + "\\TypeLib\\" + libid.ToString() + "\\" + std::to_string(major) + "." + std::to_string(minor);
}
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

HRESULT ClassRegistry::RegisterTypeLib(const TypeLibInfo& lib) {
    std::string key = TypeLibKey(lib.libid, lib.major, lib.minor);
    bool ok = store_.SetValue(key, "", lib.docString) && store_.SetValue(key, "Name", lib.name) &&
              store_.SetValue(key + "\\0\\linux", "", lib.modulePath) &&
              store_.SetValue(key + "\\HELPDIR", "", lib.helpFile);
    return ok ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT ClassRegistry::UnRegisterTypeLib(const Guid& libid, int major, int minor) {
    if (!TypeLibRegistered(libid, major, minor)) return SELFREG_E_TYPELIB;
    if (!store_.DeleteTree(TypeLibKey(libid, major, minor))) return SELFREG_E_TYPELIB;
    std::string libKey = kRoot + "\\TypeLib\\" + libid.ToString();
    if (store_.SubKeys(libKey).empty()) store_.DeleteTree(libKey);
    return S_OK;
}

bool ClassRegistry::TypeLibRegistered(const Guid& libid, int major, int minor) const {
    return store_.KeyExists(TypeLibKey(libid, major, minor));
}

HRESULT ClassRegistry::RegisterClass(const ClassInfo& info) {
    std::string key = ClsidKey(info.clsid);
    bool ok = store_.SetValue(key, "", info.typeName) &&
              store_.SetValue(key + "\\InprocServer32", "", info.modulePath) &&
              store_.SetValue(key + "\\InprocServer32", "ThreadingModel", info.threadingModel) &&
              store_.SetValue(key + "\\ProgID", "", info.progId) &&
              store_.SetValue(kRoot + "\\" + info.progId, "", info.typeName) &&
              store_.SetValue(kRoot + "\\" + info.progId + "\\CLSID", "", info.clsid.ToString());
    if (ok && info.control) {
        ok = store_.CreateKey(key + "\\Control") &&
             store_.SetValue(key + "\\MiscStatus", "", "0") &&
             store_.SetValue(key + "\\MiscStatus\\1", "", std::to_string(info.miscStatus)) &&
             store_.SetValue(key + "\\ToolboxBitmap32", "", info.modulePath + ", " + std::to_string(info.toolboxBitmap));
        if (ok) ok = info.insertable ? store_.CreateKey(key + "\\Insertable") : store_.DeleteTree(key + "\\Insertable");
    }
    if (ok && info.typeLib) {
        ok = store_.SetValue(key + "\\TypeLib", "", info.typeLib->ToString()) &&
             store_.SetValue(key + "\\Version", "", info.typeLibVersion);
    }
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ClassRegistry::UnregisterClass(const Guid& clsid) {
    std::string key = ClsidKey(clsid);
    auto progId = store_.GetValue(key + "\\ProgID", "");
    if (!store_.DeleteTree(key)) return SELFREG_E_CLASS;
    if (progId && !progId->empty() && !store_.DeleteTree(kRoot + "\\" + *progId)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT ClassRegistry::RegisterCategory(const Guid& catid, uint32_t locale, const std::string& description) {
    return store_.SetValue(CategoryKey(catid), Hex(locale), description) ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT ClassRegistry::RegisterClassImplCategory(const Guid& clsid, const Guid& catid) {
    return store_.CreateKey(ClsidKey(clsid) + "\\Implemented Categories\\" + catid.ToString()) ? S_OK
                                                                                               : REGDB_E_WRITEREGDB;
}

HRESULT ClassRegistry::UnRegisterClassImplCategory(const Guid& clsid, const Guid& catid) {
    std::string parent = ClsidKey(clsid) + "\\Implemented Categories";
    if (!store_.DeleteTree(parent + "\\" + catid.ToString())) return REGDB_E_WRITEREGDB;
    if (store_.KeyExists(parent) && store_.SubKeys(parent).empty()) store_.DeleteTree(parent);
    return S_OK;
}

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
    return store_.GetValue(CategoryKey(catid), Hex(locale));
}

}  // namespace plat::com
