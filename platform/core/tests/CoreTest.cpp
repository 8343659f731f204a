#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "plat/AutoEvent.h"
#include "plat/ConfigHome.h"
#include "plat/CpuFeatures.h"
#include "plat/FaultReport.h"
#include "plat/Lock.h"
#include "plat/MessageBox.h"
#include "plat/NamedObjects.h"
#include "plat/StopSignal.h"
#include "plat/SystemTime.h"
#include "plat/Thread.h"

namespace {

SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return plat::MakeSystemTime(y, mo, d, h, mi, s, ms);
}

std::atomic<int> g_stopCalls{0};

// Both stop signals are taken, the process goes on, and the request stays recorded.
TEST(StopSignal, TermAndIntAreRecordedAndPassedOn) {
    plat::CatchStopSignals([] { ++g_stopCalls; });
    EXPECT_FALSE(plat::StopSignalled());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(plat::StopSignalled());
    EXPECT_EQ(g_stopCalls, 1);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(plat::StopSignalled());
    EXPECT_EQ(g_stopCalls, 2);
}

TEST(AutoEvent, SetsCoalesceIntoOneWakeUp) {
    plat::AutoEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(AutoEvent, WakesAWaitingThread) {
    plat::AutoEvent event;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        event.Wait();
        woke = true;
    });
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(AutoEvent, EachSetWakesOneOfTwoWaitersAndTimedWaitsRunOut) {
    plat::AutoEvent event;
    EXPECT_FALSE(event.Wait(20));
    std::atomic<int> woke{0};
    std::thread first([&] { woke += event.Wait() ? 1 : 0; });
    std::thread second([&] { woke += event.Wait(60000) ? 1 : 0; });
    const auto until = [&](int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (woke.load() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return woke.load() >= count;
    };
    // Both may not be waiting yet: the set is then taken by whichever waits first, all the same.
    event.Set();
    ASSERT_TRUE(until(1));
    EXPECT_FALSE(event.Wait(0));  // the waiter took the set; none is left over
    event.Set();
    ASSERT_TRUE(until(2));
    first.join();
    second.join();
    EXPECT_EQ(woke.load(), 2);
    EXPECT_FALSE(event.Wait(0));
}

TEST(Lock, IsReentrant) {
    plat::Lock lock;
    plat::ScopedLock outer(lock);
    plat::ScopedLock inner(lock);
    std::atomic<bool> taken{true};
    std::thread other([&] { taken = lock.TryEnter(); });
    other.join();
    EXPECT_FALSE(taken);
}

// What the processor itself offers of the features, asked of it here.
uint32_t ProcessorFeatures() {
    uint32_t found = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    found |= __builtin_cpu_supports("sse2") ? plat::kCpuSse2 : 0u;
    found |= __builtin_cpu_supports("ssse3") ? plat::kCpuSsse3 : 0u;
    found |= __builtin_cpu_supports("avx2") ? plat::kCpuAvx2 : 0u;
#endif
    return found;
}

// Exits with the features found under the setting (nullptr: not set).
[[noreturn]] void ExitWithTheFeaturesUnder(const char* mask) {
    if (mask)
        setenv("DVR_CPU_FEATURES", mask, 1);
    else
        unsetenv("DVR_CPU_FEATURES");
    std::exit(static_cast<int>(plat::CpuFeatures()));
}

// DVR_CPU_FEATURES masks the features the processor has (0: none, the plain routines). Each
// case runs in a process of its own, started afresh, since the features are read once.
TEST(CpuFeatures, TheSettingMasksWhatTheProcessorHas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* mask;
        uint32_t kept;
    };
    for (const Case& c : {Case{nullptr, 7u}, Case{"", 7u}, Case{"0", 0u}, Case{"1", plat::kCpuSse2},
                          Case{"6", plat::kCpuSsse3 | plat::kCpuAvx2}, Case{"0x3", plat::kCpuSse2 | plat::kCpuSsse3}}) {
        SCOPED_TRACE(c.mask ? c.mask : "not set");
        EXPECT_EXIT(ExitWithTheFeaturesUnder(c.mask), testing::ExitedWithCode(static_cast<int>(ProcessorFeatures() & c.kept)),
                    "");
    }
}

TEST(Thread, RunsJoinsAndRestarts) {
    plat::Thread thread;
    std::atomic<int> runs{0};
    thread.SetPriority(plat::ThreadPriority::BelowNormal);
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    EXPECT_FALSE(thread.Start([&] { ++runs; })) << "one thread at a time";
    thread.Join();
    EXPECT_FALSE(thread.Running());
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    thread.Join();
    EXPECT_EQ(runs, 2);
}

TEST(SystemTime, FileTimeMatchesTheKnownEpochs) {
    EXPECT_EQ(plat::SystemTimeToFileTime(Time(1601, 1, 1)), 0u);
    EXPECT_EQ(plat::SystemTimeToFileTime(Time(1970, 1, 1)), 116444736000000000ull);
    const SYSTEMTIME leap = Time(2008, 2, 29, 23, 59, 58, 999);
    const SYSTEMTIME back = plat::FileTimeToSystemTime(plat::SystemTimeToFileTime(leap));
    EXPECT_EQ(back.wYear, 2008);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 5) << "29 February 2008 was a Friday";
    EXPECT_EQ(back.wHour, 23);
    EXPECT_EQ(back.wMinute, 59);
    EXPECT_EQ(back.wSecond, 58);
    EXPECT_EQ(back.wMilliseconds, 999);
}

TEST(SystemTime, ManualClockDrivesTheLocalTime) {
    plat::ManualClock clock(Time(2026, 12, 31, 23, 59, 59, 500));
    plat::SetLocalClock(&clock);
    clock.AdvanceMs(600);
    const SYSTEMTIME now = plat::GetLocalTime();
    plat::SetLocalClock(nullptr);
    EXPECT_EQ(now.wYear, 2027);
    EXPECT_EQ(now.wMonth, 1);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wMilliseconds, 100);
    EXPECT_GE(plat::GetLocalTime().wYear, 2024) << "the real clock is back";
}

TEST(MessageBox, MirrorsToStderrAndCallsTheHook) {
    std::string seenCaption, seenText;
    plat::SetMessageBoxHook([&](const std::string& caption, const std::string& text) {
        seenCaption = caption;
        seenText = text;
    });
    testing::internal::CaptureStderr();
    plat::ShowMessageBox("error : 0xfffff906", "DVR");
    plat::ShowMessageBox("error : 0x00000005", nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    plat::SetMessageBoxHook(nullptr);
    EXPECT_EQ(err, "MSGBOX\tDVR\terror : 0xfffff906\nMSGBOX\tError\terror : 0x00000005\n");
    EXPECT_EQ(seenCaption, "Error");
    EXPECT_EQ(seenText, "error : 0x00000005");
}

TEST(NamedMutex, SecondCreateSeesTheFirst) {
    const std::string name = "coretest" + std::to_string(::getpid());
    plat::NamedMutex first, second;
    ASSERT_EQ(first.Create(name), plat::NamedMutex::Result::Created);
    EXPECT_EQ(second.Create(name), plat::NamedMutex::Result::AlreadyExists);
    // The second names the lock and its holder, so that a refused start can say who runs.
    EXPECT_EQ(second.Path(), (std::filesystem::temp_directory_path() / ("dvr." + name + ".lock")).string());
    EXPECT_EQ(second.HolderPid(), ::getpid());
    EXPECT_EQ(second.Error(), 0);
    first.Release();
    EXPECT_EQ(second.HolderPid(), 0) << "a released lock has no holder";
    EXPECT_EQ(second.Create(name), plat::NamedMutex::Result::Created);
    second.Release();
    // The lock file stays after a release, so that every holder locks the same file; a name of
    // the test's own must not stay behind.
    std::filesystem::remove(std::filesystem::temp_directory_path() / ("dvr." + name + ".lock"));
}

TEST(NamedEvent, SetIsSeenByAnotherHandle) {
    const std::string name = "coretest" + std::to_string(::getpid());
    plat::NamedEvent::Remove(name);
    plat::NamedEvent setter, waiter;
    ASSERT_TRUE(setter.Open(name));
    ASSERT_TRUE(waiter.Open(name));
    EXPECT_FALSE(waiter.Wait(0));
    EXPECT_TRUE(setter.Set());
    EXPECT_TRUE(setter.Set());
    EXPECT_TRUE(waiter.Wait(1000));
    EXPECT_FALSE(waiter.Wait(0)) << "one signal however often it was set";
    plat::NamedEvent::Remove(name);
}

TEST(StartProcess, ReportsExitCodesAndMissingPrograms) {
    EXPECT_EQ(plat::StartProcess("/bin/true", true), 0);
    EXPECT_EQ(plat::StartProcess("/bin/false", true), 1);
    EXPECT_EQ(plat::StartProcess("/nonexistent/program", true), -1);
}

// A cause marked by a caller that words its own report is reported once like any other: no
// event from the mark, none from a later Report, and again after it cleared.
TEST(FaultReporter, MarkedCausesAreReportedOnceUntilCleared) {
    int events = 0;
    plat::FaultReporter faults("test", [&events](int, const void*, int) { ++events; });
    const plat::FaultCause full{1504, 11, 'E'};
    const plat::FaultCause other{1504, 11, 'F'};

    EXPECT_TRUE(faults.MarkReported(full));
    EXPECT_FALSE(faults.MarkReported(full));
    EXPECT_FALSE(faults.Report(full, "write", "/x", 5, "nothing"));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(faults.IsReported(full));
    EXPECT_FALSE(faults.IsReported(other));

    EXPECT_FALSE(faults.Clear(other));
    EXPECT_TRUE(faults.Clear(full));
    EXPECT_FALSE(faults.Clear(full));
    EXPECT_TRUE(faults.Report(full, "write", "/x", 5, "nothing"));
    EXPECT_EQ(events, 1);
}

// Only an absolute XDG_CONFIG_HOME counts: a relative or empty one falls back to the home
// folder's .config, as the desktop's own programs do.
TEST(ConfigHome, FollowsTheDesktopRules) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/config", "/home/op", "/srv/config"},
        {nullptr, "/home/op", "/home/op/.config"},
        {"", "/home/op", "/home/op/.config"},
        {"relative/config", "/home/op", "/home/op/.config"},
    };
    const char* home = std::getenv("HOME");
    const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
    for (const Case& c : cases) {
        if (c.xdg) {
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(plat::ConfigHome(), std::filesystem::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    ::unsetenv("XDG_CONFIG_HOME");
    if (savedHome) {
        ::setenv("HOME", savedHome->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

}  // namespace
