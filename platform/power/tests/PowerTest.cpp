/*
 * Checks that record-only requests reach the file in order, and that the default constructor stays
 * in that mode when DVR_POWER is not set.
 */
#include "power/Power.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(PowerTest, RequestsAreOnlyRecorded)
{
    // The process id keeps runs at the same time apart; the removal clears what an earlier run may
    // have left.
    const fs::path dir = fs::temp_directory_path() / ("power-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The Log folder does not exist yet, so Request has to create it.
    plat::SystemPower power(dir / "Log" / "power.log");
    ASSERT_FALSE(power.IsSystem());
    EXPECT_TRUE(power.EnableShutdownPrivilege());
    EXPECT_TRUE(power.Request(plat::PowerAction::Reboot));
    EXPECT_TRUE(power.Request(plat::PowerAction::PowerOff));
    std::ifstream in(dir / "Log" / "power.log");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // Only the verb and the tab are compared, as the time after them changes.
    EXPECT_EQ(first.substr(0, 7), "reboot\t");
    EXPECT_EQ(second.substr(0, 9), "poweroff\t");
    fs::remove_all(dir);
}

TEST(PowerTest, DefaultIsRecordOnlyWithoutTheSetting)
{
    ::unsetenv("DVR_POWER");
    EXPECT_FALSE(plat::SystemPower().IsSystem());
}
