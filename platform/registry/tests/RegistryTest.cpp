#include "plat/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("registry-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        file_ = dir_ / "sub" / "registry.ini";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::filesystem::path file_;
};

TEST_F(RegistryTest, ValuesSurviveAFreshStoreOnTheSameFile) {
    {
        plat::Registry reg(file_);
        ASSERT_TRUE(reg.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{1}", "", "KvlIE Control"));
        ASSERT_TRUE(reg.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", "ThreadingModel", "Apartment"));
        // Awkward bytes in names and values: separators, line breaks, percent signs, brackets.
        ASSERT_TRUE(reg.SetValue("HKEY_CURRENT_USER\\Odd", "a=b[c]", "C:\\ 50%\nnext line"));
    }
    plat::Registry again(file_);
    EXPECT_EQ(again.GetValue("hkey_classes_root\\clsid\\{1}", ""), "KvlIE Control");
    EXPECT_EQ(again.GetValue("HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", "threadingmodel"), "Apartment");
    EXPECT_EQ(again.GetValue("HKEY_CURRENT_USER\\Odd", "a=b[c]"), "C:\\ 50%\nnext line");
    EXPECT_FALSE(again.GetValue("HKEY_CURRENT_USER\\Odd", "missing").has_value());
    EXPECT_TRUE(again.KeyExists("HKEY_CLASSES_ROOT\\CLSID"));  // parents come into being
}

// The store is for its owner only whatever the umask, also when an older store was readable by all;
// a folder made for it too.
TEST_F(RegistryTest, StoreAndItsNewFolderAreTheOwnersOnly) {
    const mode_t oldMask = ::umask(022);
    {
        plat::Registry reg(file_);
        ASSERT_TRUE(reg.SetValue("HKEY_CURRENT_USER\\Software\\Dvr", "Secret", "1"));
    }
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file_.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    {
        plat::Registry reg(file_);
        ASSERT_TRUE(reg.SetValue("HKEY_CURRENT_USER\\Software\\Dvr", "Secret", "2"));
        EXPECT_EQ(reg.GetValue("HKEY_CURRENT_USER\\Software\\Dvr", "Secret"), "2");
    }
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::umask(oldMask);
}

TEST_F(RegistryTest, SubKeysAndTreeDeletion) {
    plat::Registry reg(file_);
    reg.SetValue("R\\A", "x", "1");
    reg.SetValue("R\\A\\Deep", "y", "2");
    reg.CreateKey("R\\B");
    reg.SetValue("R2\\C", "z", "3");  // shares a prefix, not a parent
    EXPECT_EQ(reg.SubKeys("R"), (std::vector<std::string>{"A", "B"}));

    EXPECT_TRUE(reg.DeleteTree("r\\a"));
    EXPECT_FALSE(reg.KeyExists("R\\A\\Deep"));
    EXPECT_FALSE(reg.KeyExists("R\\A"));
    EXPECT_TRUE(reg.KeyExists("R\\B"));
    EXPECT_EQ(reg.GetValue("R2\\C", "z"), "3");

    EXPECT_TRUE(reg.DeleteValue("R2\\C", "z"));
    EXPECT_FALSE(reg.GetValue("R2\\C", "z").has_value());
    EXPECT_TRUE(reg.DeleteTree("Never\\There"));
}

TEST_F(RegistryTest, ReplacingAValueKeepsOneEntry) {
    plat::Registry reg(file_);
    reg.SetValue("K", "v", "old");
    reg.SetValue("K", "V", "new");
    EXPECT_EQ(reg.GetValue("K", "v"), "new");
    std::ifstream in(file_);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("old"), std::string::npos);
}

TEST(RegistryPath, EnvironmentChoosesTheFile) {
    ::setenv("DVR_REGISTRY", "/tmp/chosen-registry.ini", 1);
    EXPECT_EQ(plat::Registry::DefaultPath(), "/tmp/chosen-registry.ini");
    ::unsetenv("DVR_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(plat::Registry::DefaultPath(), "/tmp/xdg/dvr/registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
