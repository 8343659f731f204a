// "Start with the system" as the desktop session sees it: a real autostart entry under a private
// XDG_CONFIG_HOME, started the way a session starts it (GLib's launcher), then removed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "AutostartEntry.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Autostart : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("autostart-test-" + std::to_string(::getpid()));
        fs::remove_all(root);
        // Spaces and the characters an Exec line treats specially, in both paths.
        program = root / "bin dir" / "station $1";
        work = root / "work \"folder\" 100%";
        fs::create_directories(program.parent_path());
        fs::create_directories(work);
        // A stand-in station: says where it runs and with which arguments.
        std::ofstream(program) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '"
                               << (root / "started").string() << ".tmp' && mv '" << (root / "started").string()
                               << ".tmp' '" << (root / "started").string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }

    fs::path root, program, work;
};

TEST_F(Autostart, EntryStartsTheStationInItsWorkingFolderAndClearingRemovesIt)
{
    std::string error;
    ASSERT_TRUE(autostart::Apply(program.string(), work.string(), error)) << error;
    const fs::path entry = root / "config" / "autostart" / "dvr-station.desktop";
    ASSERT_EQ(autostart::EntryPath(), entry);
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_EQ(ReadAll(entry).rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << ReadAll(entry);

    const bool launcher = std::system("command -v gio >/dev/null 2>&1") == 0;
    if (launcher) {
        const std::string launch = "env -u DBUS_SESSION_BUS_ADDRESS gio launch '" + entry.string() + "'";
        ASSERT_EQ(std::system(launch.c_str()), 0) << ReadAll(entry);
        const fs::path started = root / "started";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ReadAll(started), work.string() + "\n--work-folder=" + work.string() + "\n") << ReadAll(entry);
    }

    ASSERT_TRUE(autostart::Apply("", work.string(), error)) << error;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(fs::is_empty(entry.parent_path())) << "nothing is left behind";
    EXPECT_TRUE(autostart::Apply("", work.string(), error)) << "clearing it again is no fault: " << error;
    if (!launcher)
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed: the entry was not started as a session starts it";
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsReportedWithItsCause)
{
    // A file where the configuration folder should be: no permission check, so also as root.
    std::ofstream(root / "config") << "not a folder";
    std::string error;
    EXPECT_FALSE(autostart::Apply(program.string(), work.string(), error));
    EXPECT_NE(error.find((root / "config" / "autostart").string()), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

}  // namespace
