#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
        dir_ = std::filesystem::temp_directory_path() / "kvlie-registration-test";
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
    EXPECT_EQ(profile.GetString("Storage", "Path", "x"), "");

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
    EXPECT_FALSE(reg.ClassImplementsCategory(found->clsid, script));
    EXPECT_EQ(reg.CategoryDescription(script, 0x409), "Controls safely scriptable!");  // definitions stay
    EXPECT_EQ(profile.GetString("Longin", "Host", ""), "kept.example");                // profile untouched
}

}  // namespace
