#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Recbase.h"
#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/VirtualBoard.h"

namespace enginetest {

inline plat::vboard::BoardConfig Board(int type, int subType, int channels) {
    plat::vboard::BoardConfig board;
    board.type = type;
    board.subType = subType;
    board.channels = channels;
    return board;
}

inline void UseBoards(std::vector<plat::vboard::BoardConfig> boards) {
    plat::vboard::DriverConfig config;
    config.boards = std::move(boards);
    ASSERT_TRUE(plat::vboard::Configure(config));
}

// For a test that records for up to `seconds` and counts on one record file per channel: when
// the hour would turn meanwhile (every channel then goes on in a new file), waits until it has.
inline void StayWithinOneHour(int seconds) {
    const SYSTEMTIME now = plat::GetLocalTime();
    const int left = (59 - now.wMinute) * 60 + (60 - now.wSecond);
    if (left <= seconds) std::this_thread::sleep_for(std::chrono::seconds(left + 1));
}

inline int ThreadCount() {
    // A sanitizer starts a helper thread of its own when the process first creates one; doing so
    // here puts that helper in every count, so counts before and after the engine compare.
    static const bool helperStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)helperStarted;
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++n;
        }
        closedir(dir);
    }
    return n;
}

// Runs each test with a fresh engine on the boards it asks for, and releases it afterwards.
class EngineTest : public testing::Test {
protected:
    // Live audio goes nowhere in tests: no sound device is needed or touched.
    EngineTest() { setenv("DVR_AUDIO_SINK", "none", 0); }
    void TearDown() override { EXPECT_EQ(KvlUninitGlobal(), 0); }
    void Init(std::vector<plat::vboard::BoardConfig> boards, int standard = KVL_STANDARD_PAL) {
        UseBoards(std::move(boards));
        ASSERT_EQ(KvlInitGlobal(standard, &boardType, &boardSubType), 0);
        ASSERT_EQ(KvlGetChannels(&channels), 0);
    }
    int boardType = -1;
    int boardSubType = -1;
    int channels = 0;
};

// An engine test in a fresh temporary working folder with its INDEX folder and drive C, all
// removed afterwards. SetUp also makes the folder the engine's; a test that must first run
// something else there overrides SetUp with MakeFolder alone and calls UseFolder later.
class FolderEngineTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        UseFolder();
    }
    void TearDown() override {
        EngineTest::TearDown();
        plat::fs::SetWorkingFolder(".");
        std::filesystem::remove_all(root_);
    }
    void MakeFolder() {
        char pattern[] = "/tmp/engine_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "INDEX");
        std::filesystem::create_directories(root_ / "C");
    }
    // Drive C reports capBytes in all when given, its host file system's size otherwise.
    void UseFolder(std::optional<uint64_t> capBytes = std::nullopt) {
        plat::fs::SetWorkingFolder(root_.string());
        plat::fs::SetDriveMap({{'C', {(root_ / "C").string(), capBytes}}});
    }
    std::filesystem::path root_;
};

}  // namespace enginetest
