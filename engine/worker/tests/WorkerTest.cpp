#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "plat/testing/WaitFor.h"
#include "rec/Worker.h"

namespace {

// A worker whose passes are counted and can be held inside a pass until released, so tests can
// act while the thread is in the middle of a pass.
class ProbeWorker : public rec::Worker {
public:
    ~ProbeWorker() override {
        HoldPasses(false);  // a test that failed while a pass was held still ends
        Stop();
    }

    void HoldPasses(bool hold) {
        std::lock_guard<std::mutex> guard(mutex_);
        hold_ = hold;
        cv_.notify_all();
    }
    // Waits until at least n passes have started.
    [[nodiscard]] bool AwaitPassesStarted(int n) {
        std::unique_lock<std::mutex> guard(mutex_);
        return cv_.wait_for(guard, plat::testing::kWaitLimit, [&] { return started_ >= n; });
    }
    // Waits until at least n passes have ended and the thread is back waiting on its event.
    [[nodiscard]] bool AwaitIdleAfter(int n) {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!cv_.wait_for(guard, plat::testing::kWaitLimit, [&] { return finished_ >= n; })) return false;
        guard.unlock();
        return plat::testing::WaitFor([&] { return IsWaiting(); }, plat::testing::kWaitLimit);
    }
    int Finished() {
        std::lock_guard<std::mutex> guard(mutex_);
        return finished_;
    }

    std::atomic<int> threadStarts{0}, threadExits{0}, paused{0}, resumed{0}, stopRequests{0};

protected:
    void Run() override {
        std::unique_lock<std::mutex> guard(mutex_);
        ++started_;
        cv_.notify_all();
        cv_.wait(guard, [&] { return !hold_; });
        ++finished_;
        cv_.notify_all();
    }
    void OnThreadStart() override { ++threadStarts; }
    void OnThreadExit() override { ++threadExits; }
    void OnPaused() override { ++paused; }
    void OnResume() override { ++resumed; }
    void OnStopRequest() override { ++stopRequests; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool hold_ = false;
    int started_ = 0;
    int finished_ = 0;
};

TEST(Worker, StartTwiceMakesOneThreadAndStopWithoutThreadReturns) {
    ProbeWorker worker;
    worker.Stop();  // never started: returns at once
    EXPECT_TRUE(worker.Start(true));
    EXPECT_TRUE(worker.Start(true));
    worker.Stop();
    EXPECT_EQ(worker.threadStarts, 1);
    EXPECT_EQ(worker.threadExits, 1);
    EXPECT_EQ(worker.stopRequests, 1);
    EXPECT_FALSE(worker.IsRunning());
}

TEST(Worker, WakesDuringALongPassGiveOneMorePassThenItWaits) {
    ProbeWorker worker;
    worker.HoldPasses(true);
    ASSERT_TRUE(worker.Start(true));
    worker.Wake();
    ASSERT_TRUE(worker.AwaitPassesStarted(1));
    worker.Wake();
    worker.Wake();
    worker.Wake();
    worker.HoldPasses(false);
    ASSERT_TRUE(worker.AwaitIdleAfter(2));
    EXPECT_EQ(worker.Finished(), 2) << "three wakes during one pass coalesce into one more pass";
    worker.Stop();
}

TEST(Worker, StopOnAWaitingWorkerRunsExactlyOneMorePass) {
    ProbeWorker worker;
    ASSERT_TRUE(worker.Start(true));
    ASSERT_TRUE(worker.AwaitIdleAfter(0));
    worker.Stop();
    EXPECT_EQ(worker.Finished(), 1);
    EXPECT_EQ(worker.threadExits, 1);
}

TEST(Worker, PausedWorkerIgnoresWakesAndRunsOnePassAfterPause) {
    ProbeWorker worker;
    ASSERT_TRUE(worker.Start(true));
    worker.Pause();
    ASSERT_TRUE(worker.AwaitIdleAfter(1));
    EXPECT_EQ(worker.State(), rec::WORKER_PAUSED);
    worker.Wake();
    EXPECT_EQ(worker.State(), rec::WORKER_PAUSED);
    EXPECT_EQ(worker.Finished(), 1);
    EXPECT_GE(worker.paused, 1);
    worker.Stop();
}

TEST(Worker, ResumeDuringAPassIsNotLost) {
    ProbeWorker worker;
    ASSERT_TRUE(worker.Start(true));
    worker.Pause();
    ASSERT_TRUE(worker.AwaitIdleAfter(1));
    // Hold the next pass, get the thread into it, and resume while it is inside.
    worker.HoldPasses(true);
    worker.Pause();
    ASSERT_TRUE(worker.AwaitPassesStarted(2));
    worker.Resume(true);
    worker.HoldPasses(false);
    ASSERT_TRUE(worker.AwaitIdleAfter(2));
    EXPECT_EQ(worker.State(), rec::WORKER_WAIT);
    EXPECT_EQ(worker.resumed, 1);
    worker.Wake();
    ASSERT_TRUE(worker.AwaitIdleAfter(3));
    EXPECT_EQ(worker.Finished(), 3) << "the resumed worker is woken again";
    worker.Stop();
}

TEST(Worker, ContinuousWorkerBecomesWakeDrivenWhenWoken) {
    ProbeWorker worker;
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(worker.AwaitPassesStarted(3));
    worker.Wake();
    ASSERT_TRUE(worker.AwaitIdleAfter(1));
    EXPECT_EQ(worker.State(), rec::WORKER_WAIT);
    worker.Stop();
}

TEST(Worker, RestartsAfterStop) {
    ProbeWorker worker;
    ASSERT_TRUE(worker.Start(true));
    ASSERT_TRUE(worker.AwaitIdleAfter(0));
    worker.Stop();
    ASSERT_TRUE(worker.Start(true));
    worker.Wake();
    ASSERT_TRUE(worker.AwaitIdleAfter(2));
    worker.Stop();
    EXPECT_EQ(worker.threadStarts, 2);
}

// A worker that stops itself from inside its pass must not wait for its own thread.
class SelfStoppingWorker : public rec::Worker {
public:
    ~SelfStoppingWorker() override { Stop(); }
    std::atomic<int> passes{0};

protected:
    void Run() override {
        ++passes;
        Stop();
    }
};

TEST(Worker, StopFromItsOwnThreadDoesNotDeadlock) {
    SelfStoppingWorker worker;
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(plat::testing::WaitFor([&] { return worker.State() == rec::WORKER_STOP; }, plat::testing::kWaitLimit));
    worker.Stop();
    EXPECT_EQ(worker.passes, 1);
    EXPECT_TRUE(worker.Start(false)) << "a stopped worker can start again";
    worker.Stop();
}

}  // namespace
