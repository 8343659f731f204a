// The stop request's wake-up: posted from a signal handler, it reaches the watcher's callback
// once per post, also when posted before the watcher started, and never after the watcher ended.
#include <csignal>

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "StopRequestWake.h"
#include "plat/testing/ThreadsCannotStart.h"
#include "plat/testing/WaitFor.h"

namespace {

std::atomic<int> g_calls{0};

void PostFromHandler(int)
{
    stop_request_wake::Post();
}

bool WaitForCalls(int calls)
{
    return plat::testing::WaitFor([calls] { return g_calls.load() >= calls; }, plat::testing::kWaitLimit);
}

TEST(StopRequestWake, EachPostFromASignalHandlerWakesTheWatcherOnce)
{
    stop_request_wake::Post();  // before anyone watches: kept until the watcher starts
    ASSERT_TRUE(stop_request_wake::Watch([] { ++g_calls; }));
    EXPECT_FALSE(stop_request_wake::Watch([] {}));  // one watcher at a time
    EXPECT_TRUE(WaitForCalls(1));

    struct sigaction action{}, previous{};
    action.sa_handler = PostFromHandler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    std::raise(SIGUSR1);
    std::raise(SIGUSR1);
    EXPECT_TRUE(WaitForCalls(3));
    sigaction(SIGUSR1, &previous, nullptr);

    stop_request_wake::Unwatch();
    const int calls = g_calls.load();
    stop_request_wake::Post();
    // The post is kept for the next watcher: once that one has it, the old one never got it.
    static std::atomic<int> laterCalls{0};
    ASSERT_TRUE(stop_request_wake::Watch([] { ++laterCalls; }));
    EXPECT_TRUE(plat::testing::WaitFor([] { return laterCalls.load() == 1; }, plat::testing::kWaitLimit));
    stop_request_wake::Unwatch();
    EXPECT_EQ(g_calls.load(), calls);
    EXPECT_EQ(calls, 3);
}

// A watcher thread that cannot start leaves the station to poll for stop requests, and says so.
TEST(StopRequestWake, AWatcherThatCannotStartIsRefusedWithALineOnStandardError)
{
    if (plat::testing::kSanitized)
        GTEST_SKIP() << "the sanitizers reserve the address space themselves";
    ::testing::internal::CaptureStderr();
    bool watching = true;
    {
        plat::testing::ThreadsCannotStart cap;
        ASSERT_TRUE(cap.Capped());
        bool probeStarted = false;
        try {
            std::thread([] {}).join();
            probeStarted = true;
        } catch (const std::system_error&) {
        }
        if (probeStarted) {
            ::testing::internal::GetCapturedStderr();
            GTEST_SKIP() << "a stack of an earlier thread of this process is reused";
        }
        watching = stop_request_wake::Watch([] {});
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(watching);
    EXPECT_NE(said.find("the watcher thread could not start"), std::string::npos) << said;
    // Once threads can start again, watching works.
    ASSERT_TRUE(stop_request_wake::Watch([] {}));
    stop_request_wake::Unwatch();
}

}  // namespace
