// The station's single-instance lock at start: a lock that another process only checks for a
// moment does not refuse the start; one held throughout does, after the grace time.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "StationLocks.h"

namespace {

using Result = plat::NamedMutex::Result;

class InstanceLock : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The lock file stays after a release; a name of the test's own must not stay behind.
        std::filesystem::remove(std::filesystem::temp_directory_path() / ("dvr." + name + ".lock"));
    }

    const std::string name = "stationlocks" + std::to_string(::getpid());
};

TEST_F(InstanceLock, HeldForAMomentIsTakenOnceLetGo)
{
    plat::NamedMutex holder;
    ASSERT_EQ(holder.Create(name), Result::Created);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.Release();
    });
    plat::NamedMutex station;
    EXPECT_EQ(TakeInstanceLock(station, name, 60000), Result::Created);
    letGo.join();
    // Taken for the run: a later start is refused.
    plat::NamedMutex second;
    EXPECT_EQ(TakeInstanceLock(second, name, 0), Result::AlreadyExists);
    EXPECT_EQ(second.HolderPid(), ::getpid());
}

// A companion that checks the lock as often as it can, as the station's companion does once a
// second: every start takes the lock all the same.
TEST_F(InstanceLock, ChecksOfAnotherProcessNeverRefuseTheStart)
{
    std::atomic<bool> stop{false};
    std::atomic<int> checks{0};
    std::thread checker([&] {
        while (!stop) {
            plat::NamedMutex probe;
            if (probe.Create(name) == Result::Created)
                ++checks;
        }
    });
    // Starts follow each other until many of them met the checker's checks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int refused = 0, starts = 0;
    for (; (starts < 200 || checks < 1000) && std::chrono::steady_clock::now() < deadline; ++starts) {
        plat::NamedMutex station;
        refused += TakeInstanceLock(station, name, 60000) != Result::Created;
    }
    stop = true;
    checker.join();
    EXPECT_EQ(refused, 0) << "of " << starts << " starts";
    EXPECT_GE(checks.load(), 1000) << "the starts met too few checks";
}

TEST_F(InstanceLock, HeldThroughoutIsRefusedAfterTheGrace)
{
    plat::NamedMutex running;
    ASSERT_EQ(running.Create(name), Result::Created);
    plat::NamedMutex station;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TakeInstanceLock(station, name, 300), Result::AlreadyExists);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300))
        << "refused before the grace time ran out";
    EXPECT_EQ(station.HolderPid(), ::getpid()) << "the refusal can name the holder";
}

}  // namespace
