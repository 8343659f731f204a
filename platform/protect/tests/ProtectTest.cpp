#include "protect/Protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("protect-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ProtectTest, RoundTripsAndNeverShowsTheSecret)
{
    plat::Protector p(dir_ / "keys" / "machine.key");
    const auto a = p.Protect("s3cret-pw", "user-password");
    const auto b = p.Protect("s3cret-pw", "user-password");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);  // random nonce
    EXPECT_EQ(a->find("s3cret"), std::string::npos);
    EXPECT_TRUE(plat::Protector::IsProtectedForm(*a));
    EXPECT_FALSE(plat::Protector::IsProtectedForm("1234"));
    EXPECT_EQ(p.Unprotect(*a, "user-password"), "s3cret-pw");
    EXPECT_EQ(p.Unprotect(*b, "user-password"), "s3cret-pw");
    EXPECT_EQ(p.Unprotect(*p.Protect("", "user-password"), "user-password"), "");

    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "keys" / "machine.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(ProtectTest, RefusesOtherPurposeOtherKeyAlteredAndClearText)
{
    plat::Protector p(dir_ / "a.key");
    plat::Protector other(dir_ / "b.key");
    const std::string sealed = *p.Protect("pw", "user-password");
    ASSERT_TRUE(other.Protect("x", "user-password"));  // creates the other key
    EXPECT_FALSE(p.Unprotect(sealed, "mail-password"));
    EXPECT_FALSE(other.Unprotect(sealed, "user-password"));
    std::string altered = sealed;
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(p.Unprotect(altered, "user-password"));
    EXPECT_FALSE(p.Unprotect("enc1:!!!", "user-password"));
    EXPECT_FALSE(p.Unprotect("1234", "user-password"));
}

TEST_F(ProtectTest, NoKeyMeansNoSeal)
{
    // A key file that cannot be created (its folder is a regular file): nothing is sealed, so the
    // caller can refuse to store the secret in clear.
    std::ofstream(dir_ / "file") << "x";
    plat::Protector p(dir_ / "file" / "machine.key");
    EXPECT_FALSE(p.Protect("pw", "user-password"));
    EXPECT_FALSE(p.Unprotect("enc1:AAAA", "user-password"));
}
