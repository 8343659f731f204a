#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/com/ClassFactory.h"
#include "plat/com/ClientSite.h"
#include "plat/com/Registration.h"
#include "plat/mfc/Profile.h"

namespace {
using namespace plat::com;
using Fn = HRESULT (*)();
using GetFn = HRESULT (*)(const Guid&, const Guid&, void**);

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kvlie-registration-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("DVR_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
        ::setenv("KVLIE_PROFILE", (dir_ / "KvlIE.INI").c_str(), 1);
        ::setenv("KVL_LANGID", "1033", 1);
        module_ = dlopen(KVLIE_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (module_) dlclose(module_);
        std::filesystem::remove_all(dir_);
    }
    template <class T>
    T Sym(const char* name) {
        return reinterpret_cast<T>(dlsym(module_, name));
    }
    std::filesystem::path dir_;
    void* module_ = nullptr;
};

TEST_F(Registration, RoundTripFindsCreatesAndRemovesTheControl) {
    plat::mfc::ProfileFile profile(dir_ / "KvlIE.INI");
    profile.WriteString("Longin", "Host", "kept.example");  // a user value survives registration
    ASSERT_EQ(Sym<Fn>("DllRegisterServer")(), S_OK);
    ASSERT_EQ(Sym<Fn>("DllRegisterServer")(), S_OK);  // twice keeps the values

    EXPECT_EQ(profile.GetString("Longin", "Host", ""), "kept.example");
    EXPECT_EQ(profile.GetInt("Longin", "CtrlPort", 0), 9881);
    EXPECT_EQ(profile.GetInt("Longin", "TransPort", 0), 9880);
    EXPECT_EQ(profile.GetInt("Init", "Show", 0), 1);
    // The storage folder is seeded with one that exists, so snapshots work from the start.
    const std::string storage = profile.GetString("Storage", "Path", "");
    EXPECT_FALSE(storage.empty());
    EXPECT_TRUE(std::filesystem::is_directory(storage)) << storage;

    plat::Registry store(dir_ / "registry.ini");
    ClassRegistry reg(store);
    auto found = reg.FindClassByProgId("KVLIE.KvlIECtrl.1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->clsid.ToString(), "{5E2A7C14-93B0-4D6F-8A21-C7E45B09D318}");
    EXPECT_TRUE(reg.FindClassByProgId("KVLIE.KvlIEPropPage.1"));
    const Guid script = *Guid::Parse("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
    const Guid init = *Guid::Parse("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
    EXPECT_TRUE(reg.ClassImplementsCategory(found->clsid, script));
    EXPECT_TRUE(reg.ClassImplementsCategory(found->clsid, init));
    EXPECT_EQ(reg.CategoryDescription(script, 0x409), "Controls safely scriptable!");
    EXPECT_EQ(reg.CategoryDescription(init, 0x409), "Controls safely initializable from persistent data!");
    EXPECT_EQ(store.GetValue("HKEY_CLASSES_ROOT\\CLSID\\" + found->clsid.ToString(), ""), "KvlIE Control");

    // Create the control through its factory; the module may unload only once all is released.
    void* out = nullptr;
    ASSERT_EQ(Sym<GetFn>("DllGetClassObject")(found->clsid, IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    void* control = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IEmbeddedControl, &control), S_OK);
    EXPECT_EQ(Sym<Fn>("DllCanUnloadNow")(), S_FALSE);
    factory->Release();
    EXPECT_EQ(Sym<Fn>("DllCanUnloadNow")(), S_FALSE);
    static_cast<IEmbeddedControl*>(control)->Release();
    EXPECT_EQ(Sym<Fn>("DllCanUnloadNow")(), S_OK);

    ASSERT_EQ(Sym<Fn>("DllUnregisterServer")(), S_OK);
    EXPECT_FALSE(reg.FindClassByProgId("KVLIE.KvlIECtrl.1"));
    EXPECT_FALSE(store.KeyExists("HKEY_CLASSES_ROOT\\Interface\\{3C95F0A8-E142-4B7D-A586-91D2E7C04B3F}"));
    EXPECT_FALSE(reg.TypeLibRegistered(*Guid::Parse("{D8B4E217-6A39-45C1-9E70-4B1F3D52A6C8}"), 1, 0));
    EXPECT_FALSE(reg.ClassImplementsCategory(found->clsid, script));
    EXPECT_EQ(reg.CategoryDescription(script, 0x409), "Controls safely scriptable!");  // definitions stay
    EXPECT_EQ(profile.GetString("Longin", "Host", ""), "kept.example");                // profile untouched
}

// The type library describes the dispatch and the event interface and the control's class,
// and the dispatch interfaces are registered for the platform's dispatch marshalling.
TEST_F(Registration, TypeLibraryHoldsTheDispatchInterfacesAndTheClass) {
    ASSERT_EQ(Sym<Fn>("DllRegisterServer")(), S_OK);
    plat::Registry store(dir_ / "registry.ini");
    ClassRegistry reg(store);
    const Guid lib = *Guid::Parse("{D8B4E217-6A39-45C1-9E70-4B1F3D52A6C8}");
    const Guid dispatch = *Guid::Parse("{3C95F0A8-E142-4B7D-A586-91D2E7C04B3F}");
    const Guid events = *Guid::Parse("{F62B19D4-0C83-4A5E-9D17-6E48B3A2C091}");
    const Guid control = *Guid::Parse("{5E2A7C14-93B0-4D6F-8A21-C7E45B09D318}");
    const struct {
        Guid guid;
        const char* name;
        const char* doc;
        TypeInfo::Kind kind;
    } types[] = {{dispatch, "_DKvlIE", "Dispatch interface for KvlIE Control", TypeInfo::Kind::DispatchInterface},
                 {events, "_DKvlIEEvents", "Event interface for KvlIE Control", TypeInfo::Kind::DispatchInterface},
                 {control, "KvlIE", "KvlIE Control", TypeInfo::Kind::CoClass}};
    for (const auto& t : types) {
        auto found = reg.FindType(lib, 1, 0, t.guid);
        ASSERT_TRUE(found) << t.name;
        EXPECT_EQ(found->name, t.name);
        EXPECT_EQ(found->docString, t.doc);
        EXPECT_EQ(found->kind, t.kind) << t.name;
        if (t.kind == TypeInfo::Kind::DispatchInterface) {
            const std::string key = "HKEY_CLASSES_ROOT\\Interface\\" + t.guid.ToString();
            EXPECT_EQ(store.GetValue(key, ""), t.name);
            EXPECT_EQ(store.GetValue(key + "\\ProxyStubClsid32", ""), "{00020420-0000-0000-C000-000000000046}");
            EXPECT_EQ(store.GetValue(key + "\\TypeLib", ""), lib.ToString());
            EXPECT_EQ(store.GetValue(key + "\\TypeLib", "Version"), "1.0");
        }
    }
    EXPECT_EQ(reg.FindType(lib, 1, 0, dispatch)->methods, std::vector<std::string>({"AboutBox"}));
    EXPECT_TRUE(reg.FindType(lib, 1, 0, events)->methods.empty());
    auto coclass = reg.FindType(lib, 1, 0, control);
    EXPECT_EQ(coclass->defaultInterface, dispatch);
    EXPECT_EQ(coclass->sourceInterface, events);
}

// The control exchanges its version 1.0 and the standard properties with persisted data.
TEST_F(Registration, ControlExchangesVersionOneWithPersistedProperties) {
    void* out = nullptr;
    const Guid control = *Guid::Parse("{5E2A7C14-93B0-4D6F-8A21-C7E45B09D318}");
    ASSERT_EQ(Sym<GetFn>("DllGetClassObject")(control, IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IEmbeddedControl, &object), S_OK);
    factory->Release();
    auto* embedded = static_cast<IEmbeddedControl*>(object);
    void* persistOut = nullptr;
    ASSERT_EQ(embedded->QueryInterface(IID_IPersistProperties, &persistOut), S_OK);
    auto* persist = static_cast<IPersistProperties*>(persistOut);

    PropertyBag saved;
    ASSERT_EQ(persist->InitNew(), S_OK);
    ASSERT_EQ(persist->Save(saved), S_OK);
    EXPECT_EQ(saved["_Version"], "65536");  // 1.0: major in the high word
    EXPECT_EQ(saved["_StockProps"], "0");
    EXPECT_TRUE(saved.count("_ExtentX") && saved.count("_ExtentY"));

    // Loaded values are kept, missing or unreadable ones take the defaults.
    ASSERT_EQ(persist->Load({{"_Version", "65537"}, {"_ExtentX", "5000"}, {"_ExtentY", "x"}}), S_OK);
    PropertyBag again;
    persist->Save(again);
    EXPECT_EQ(again["_Version"], "65537");
    EXPECT_EQ(again["_ExtentX"], "5000");
    EXPECT_EQ(again["_ExtentY"], saved["_ExtentY"]);
    persist->InitNew();
    PropertyBag reset;
    persist->Save(reset);
    EXPECT_EQ(reset, saved);
    persist->Release();
    embedded->Release();
    EXPECT_EQ(Sym<Fn>("DllCanUnloadNow")(), S_OK);
}

}  // namespace
