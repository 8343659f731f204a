/*
 * Checks the log queue's order, its limit and its handling of events nobody listens to, by running
 * it on its real worker thread. Posts made on the test thread come back through a callback on the
 * worker, which stores them in a receiver under a mutex and signals a condition variable the test
 * waits on. Each receiver is declared before its queue, so it outlives the queue that holds its
 * address.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "plat/testing/WaitFor.h"
#include "rec/LogQueue.h"

namespace {

struct Delivered {
    int code;
    int32_t words[2];
};

// Collects delivered events; can block the first delivery until released.
struct Receiver {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Delivered> events;
    bool block = false;
    bool inCallback = false;

    static void Callback(void* user, int code, const void* payload, int reserved) {
        auto* self = static_cast<Receiver*>(user);
        EXPECT_EQ(reserved, 0);
        Delivered d{code, {}};
        // The callback gets no length; eight bytes can be read because the queue hands over a
        // whole 508-byte payload buffer.
        std::memcpy(d.words, payload, sizeof d.words);
        std::unique_lock<std::mutex> guard(self->mutex);
        self->inCallback = true;
        self->cv.notify_all();
        // Waiting releases the mutex, so the test can take it to clear block while the delivery is
        // held here.
        self->cv.wait(guard, [&] { return !self->block; });
        self->events.push_back(d);
        self->cv.notify_all();
    }
    [[nodiscard]] bool AwaitCount(size_t n) {
        std::unique_lock<std::mutex> guard(mutex);
        return cv.wait_for(guard, plat::testing::kWaitLimit, [&] { return events.size() >= n; });
    }
};

TEST(LogQueue, DeliversInPostingOrder) {
    Receiver receiver;
    rec::LogQueue queue;
    queue.SetCallback(&Receiver::Callback, &receiver);
    ASSERT_TRUE(queue.Start(true));
    const int32_t lost[2] = {3, 0}, back[2] = {3, 1};
    queue.Post(KVL_LOG_VIDEO_STATE, lost, sizeof lost);
    queue.Post(KVL_LOG_VIDEO_STATE, back, sizeof back);
    ASSERT_TRUE(receiver.AwaitCount(2));
    queue.Stop();
    ASSERT_EQ(receiver.events.size(), 2u);
    EXPECT_EQ(receiver.events[0].code, KVL_LOG_VIDEO_STATE);
    EXPECT_EQ(receiver.events[0].words[0], 3);
    EXPECT_EQ(receiver.events[0].words[1], 0);
    EXPECT_EQ(receiver.events[1].words[1], 1);
}

TEST(LogQueue, FullRingDropsTheNewestWithoutBlockingThePoster) {
    Receiver receiver;
    receiver.block = true;
    rec::LogQueue queue;
    queue.SetCallback(&Receiver::Callback, &receiver);
    ASSERT_TRUE(queue.Start(true));
    const int32_t first[2] = {-1, -1};
    queue.Post(1, first, sizeof first);
    {
        std::unique_lock<std::mutex> guard(receiver.mutex);
        // The first event must have left the ring before the flood starts; still pending, it would
        // take one of the 256 places.
        ASSERT_TRUE(receiver.cv.wait_for(guard, plat::testing::kWaitLimit, [&] { return receiver.inCallback; }));
    }
    // The handler is stuck in the first event; these 300 posts must all return.
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t words[2] = {i, 0};
        queue.Post(2, words, sizeof words);
    }
    // Places 0 to 255 are taken and the last 44 of the 300 posts dropped.
    EXPECT_EQ(queue.Pending(), rec::LogQueue::kEntries);
    {
        std::lock_guard<std::mutex> guard(receiver.mutex);
        receiver.block = false;
        receiver.cv.notify_all();
    }
    // The held event plus the 256 pending ones make 257 deliveries.
    ASSERT_TRUE(receiver.AwaitCount(1 + rec::LogQueue::kEntries));
    queue.Stop();
    ASSERT_EQ(receiver.events.size(), 1u + rec::LogQueue::kEntries);
    EXPECT_EQ(receiver.events[1].words[0], 0);
    EXPECT_EQ(receiver.events.back().words[0], rec::LogQueue::kEntries - 1) << "the newest are the ones lost";
}

TEST(LogQueue, EventsWithoutACallbackAreConsumed) {
    rec::LogQueue queue;
    ASSERT_TRUE(queue.Start(true));
    queue.Post(KVL_LOG_DISK_RECYCLED, nullptr, 0);
    // The worker removes an event before it looks for a callback, so the count falls to 0 without
    // one.
    ASSERT_TRUE(plat::testing::WaitFor([&] { return queue.Pending() == 0; }, plat::testing::kWaitLimit));
    queue.Stop();
}

}  // namespace
