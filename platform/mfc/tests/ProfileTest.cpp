/*
 * Checks ProfileFile by writing INI files and reading their exact text back, and checks the choice
 * of a language id from locale names and environment variables. Each fixture test gets a directory
 * of its own under the temporary directory, absent when the test starts and removed when it ends.
 * Expected file text is compared whole, so a change in line order, spacing or section placement
 * fails the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plat/mfc/Language.h"
#include "plat/mfc/Profile.h"

namespace {
using plat::mfc::ProfileFile;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::filesystem::temp_directory_path() /
                (std::string("profile-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
                "KvlIE.INI";
        // Clears what an aborted run left behind. The directory is not created again here, so a
        // test either makes it or relies on the first write to do so.
        std::filesystem::remove_all(file_.parent_path());
    }
    void TearDown() override { std::filesystem::remove_all(file_.parent_path()); }
    std::filesystem::path file_;
};

TEST_F(ProfileTest, MissingFileGivesDefaultsAndWritesCreateIt) {
    ProfileFile profile(file_);
    EXPECT_EQ(profile.GetInt("Init", "Norm", 1), 1);
    EXPECT_EQ(profile.GetString("Storage", "Path", "dflt"), "dflt");
    ASSERT_TRUE(profile.WriteInt("Init", "Norm", 0));
    ASSERT_TRUE(profile.WriteString("Storage", "Path", "C:\\"));
    // Storage already follows Init in the file, so this key must be inserted into the earlier
    // section, not appended at the end.
    ASSERT_TRUE(profile.WriteInt("Init", "Show", 1));
    EXPECT_EQ(ReadAll(file_), "[Init]\nNorm=0\nShow=1\n[Storage]\nPath=C:\\\n");
    EXPECT_EQ(profile.GetString("storage", "PATH", ""), "C:\\");  // not escaped, any case
}

TEST_F(ProfileTest, ValuesAsTheSystemReadsThem) {
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_) << "; comment\n[Init]\nNorm=12abc\nShow=\nVideoMode=-3\n\n[Longin]\nHost=\nName = admin \n";
    ProfileFile profile(file_);
    // Leading digits count and the rest is dropped: 12abc reads as 12.
    EXPECT_EQ(profile.GetInt("Init", "Norm", 1), 12);
    EXPECT_EQ(profile.GetInt("Init", "Show", 1), 0);  // present but not a number
    EXPECT_EQ(profile.GetInt("Init", "VideoMode", 0), -3);
    EXPECT_EQ(profile.GetString("Longin", "Host", "x"), "");  // present empty value is not the default
    EXPECT_EQ(profile.GetString("Longin", "Name", ""), "admin");
    // A new key joins its section before the blank line; other lines stay as they were.
    ASSERT_TRUE(profile.WriteInt("Init", "New", 5));
    EXPECT_EQ(ReadAll(file_),
              "; comment\n[Init]\nNorm=12abc\nShow=\nVideoMode=-3\nNew=5\n\n[Longin]\nHost=\nName = admin \n");
}

TEST(LanguageChoice, LocalesToLanguageIds) {
    struct Case {
        const char* locale;
        int id;
    } cases[] = {{"zh_CN.UTF-8", 2052}, {"zh_SG", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK.UTF-8", 1033},
                 {"en_US.UTF-8", 1033}, {"de_DE", 1033},  {"C", 1033},          {"", 1033}};
    for (const auto& c : cases) EXPECT_EQ(plat::mfc::LanguageIdFromLocale(c.locale), c.id) << c.locale;

    ::setenv("KVL_LANGID", "2052", 1);
    EXPECT_EQ(plat::mfc::GetUserDefaultLangID(), 2052);
    ::setenv("KVL_LANGID", "junk", 1);
    ::setenv("LC_ALL", "zh_TW.UTF-8", 1);
    // Text that is no number is passed over and LC_ALL decides: zh_TW gives 1028.
    EXPECT_EQ(plat::mfc::GetUserDefaultLangID(), 1028);
    ::unsetenv("KVL_LANGID");
    ::unsetenv("LC_ALL");
}

}  // namespace
