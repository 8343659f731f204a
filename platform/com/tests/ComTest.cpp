/*
 * Exercises identity text, object lifetime and registration. The lifetime test follows the module
 * counts through each reference and lock, and the registry test takes one class, library and
 * category through registering, finding and removing in a store backed by a temporary file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "plat/com/ClassFactory.h"
#include "plat/com/Registration.h"

namespace {
using namespace plat::com;

const Guid kThing = *Guid::Parse("{5E2A7C14-93B0-4D6F-8A21-C7E45B09D318}");
const Guid kIThing = *Guid::Parse("{11111111-2222-3333-4444-555555555555}");

// A minimal object that starts with one reference, as a factory's creator must return it, and
// answers to two identities.
class Thing final : public IUnknown, private RefCounted {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (iid == IID_IUnknown || iid == kIThing) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
};

TEST(Guid, TextRoundTripAndRejects) {
    auto g = Guid::Parse("{a13f6d92-4c57-4e08-b3d9-2f61c8a47e05}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToString(), "{A13F6D92-4C57-4E08-B3D9-2F61C8A47E05}");
    EXPECT_EQ(Guid::Parse("A13F6D92-4C57-4E08-B3D9-2F61C8A47E05"), g);
    // In turn: empty text, a last group one digit short, a plus sign where a dash belongs, and a
    // letter that is no hex digit.
    for (const char* bad : {"", "{A13F6D92-4C57-4E08-B3D9-2F61C8A47E0}", "{A13F6D92+4C57-4E08-B3D9-2F61C8A47E05}",
                            "{G13F6D92-4C57-4E08-B3D9-2F61C8A47E05}"})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

TEST(ClassObjects, CountingDecidesWhetherTheModuleMayUnload) {
    std::vector<FactoryEntry> classes{{kThing, [] { return static_cast<IUnknown*>(new Thing); }}};
    // The counts are shared by the whole process, so the later checks hold only if nothing is
    // alive or locked at the start.
    ASSERT_EQ(ModuleCounts::CanUnloadNow(), S_OK);

    void* out = nullptr;
    EXPECT_EQ(GetClassObject(classes, kIThing, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(GetClassObject(classes, kThing, IID_IClassFactory, &out), S_OK);
    auto* factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(ModuleCounts::CanUnloadNow(), S_FALSE);  // the factory itself is a live object

    void* thing = nullptr;
    // Thing does not answer to this interface, so CreateInstance drops the only reference and the
    // new object is destroyed.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &thing), E_NOINTERFACE);
    EXPECT_EQ(ModuleCounts::Objects(), 1);  // the refused instance did not leak
    ASSERT_EQ(factory->CreateInstance(nullptr, kIThing, &thing), S_OK);
    // The refusal also sets out to null; the factory stays reachable through its own pointer.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(thing), kIThing, &out), CLASS_E_NOAGGREGATION);
    factory->LockServer(true);
    // This was the factory's last reference, leaving one object and one lock.
    factory->Release();
    EXPECT_EQ(ModuleCounts::CanUnloadNow(), S_FALSE);  // the instance lives, the lock is held
    static_cast<IUnknown*>(thing)->Release();
    EXPECT_EQ(ModuleCounts::CanUnloadNow(), S_FALSE);  // only the lock is left
    factory = nullptr;
    // The factory is gone, so the lock is given back through the module count directly.
    ModuleCounts::Unlock();
    EXPECT_EQ(ModuleCounts::CanUnloadNow(), S_OK);
}

TEST(ClassRegistry, RegisterFindAndRemove) {
    auto file = std::filesystem::temp_directory_path() / "com-test-registry.ini";
    // Clears what an interrupted earlier run may have left, before the store is opened on the
    // file.
    std::filesystem::remove(file);
    plat::Registry store(file);
    ClassRegistry reg(store);
    const Guid lib = *Guid::Parse("{D8B4E217-6A39-45C1-9E70-4B1F3D52A6C8}");
    const Guid cat = *Guid::Parse("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");

    // Removing a library that was never registered is reported as an error.
    EXPECT_EQ(reg.UnRegisterTypeLib(lib, 1, 0), SELFREG_E_TYPELIB);
    ASSERT_EQ(reg.RegisterTypeLib({lib, 1, 0, "LIB", "lib.hlp", "doc", "/x/lib.so", {}}), S_OK);
    ClassInfo info;
    info.clsid = kThing;
    info.progId = "THING.Thing.1";
    info.typeName = "Thing";
    info.modulePath = "/x/lib.so";
    info.control = true;
    info.miscStatus = 0x20191;
    info.typeLib = lib;
    ASSERT_EQ(reg.RegisterClass(info), S_OK);
    ASSERT_EQ(reg.RegisterCategory(cat, 0x409, "Controls safely scriptable!"), S_OK);
    ASSERT_EQ(reg.RegisterClassImplCategory(kThing, cat), S_OK);

    // The lower-case spelling must find the class registered as "THING.Thing.1", so key lookup in
    // the store has to ignore case.
    auto found = reg.FindClassByProgId("thing.thing.1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->clsid, kThing);
    EXPECT_EQ(found->modulePath, "/x/lib.so");
    EXPECT_TRUE(reg.ClassImplementsCategory(kThing, cat));
    // 0x20191 is 131072 + 401, stored in decimal as 131473.
    EXPECT_EQ(store.GetValue("HKEY_CLASSES_ROOT\\CLSID\\" + kThing.ToString() + "\\MiscStatus\\1", ""), "131473");
    // The insertable flag was left at its default, false, so the marker key must be absent.
    EXPECT_FALSE(store.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\" + kThing.ToString() + "\\Insertable"));

    // The category goes while the class key still exists, since UnregisterClass deletes that whole
    // tree, categories included.
    EXPECT_EQ(reg.UnRegisterClassImplCategory(kThing, cat), S_OK);
    EXPECT_EQ(reg.UnRegisterTypeLib(lib, 1, 0), S_OK);
    EXPECT_EQ(reg.UnregisterClass(kThing), S_OK);
    // Shows that the ProgID key was removed along with the class.
    EXPECT_FALSE(reg.FindClassByProgId("THING.Thing.1"));
    EXPECT_FALSE(reg.TypeLibRegistered(lib, 1, 0));
    EXPECT_EQ(reg.CategoryDescription(cat, 0x409), "Controls safely scriptable!");  // definitions stay
    std::filesystem::remove(file);
}

}  // namespace
