// The exports when memory runs out. This executable replaces the global allocation functions so
// that every large allocation an export makes fails from a chosen one on, as in a process near
// its address-space limit; each allocating export is run with its first, second, ... large
// allocation failing. Only the calling thread's allocations fail: the virtual board's own thread
// stands for hardware, which does not draw on the process's memory.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "EngineContext.h"
#include "EngineFixture.h"
#include "plat/HeadlessVideoWindow.h"

namespace {

// Allocations at least this large can fail; smaller ones (strings, queue nodes, thread states)
// are left alone, so the failure lands in the buffers and objects that matter.
constexpr size_t kLargeAllocation = 16 * 1024;
// Large allocations still granted to the limited thread; -1 grants all.
std::atomic<long> largeAllocationsLeft{-1};
thread_local bool limitedThread = false;

void* Allocate(size_t size) noexcept {
    if (limitedThread && size >= kLargeAllocation) {
        long left = largeAllocationsLeft.load();
        while (left >= 0) {
            if (left == 0) return nullptr;
            if (largeAllocationsLeft.compare_exchange_weak(left, left - 1)) break;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// These replacements are the allocator: every operator new above takes its memory from malloc, so
// free is the matching release. The compiler cannot see that once it inlines the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using enginetest::Board;
using enginetest::EngineTest;
using enginetest::ThreadCount;
using enginetest::UseBoards;

// Runs call with its first, second, ... large allocation failing until it succeeds; every failed
// run must return `failure` and leave the thread count as it found it (undo, when given, is what
// the caller would do after such a failure). Returns how many runs failed.
int FailEachLargeAllocation(const std::function<int()>& call, int failure, const std::function<void()>& undo = {}) {
    const int threadsBefore = ThreadCount();
    for (long granted = 0; granted < 10000; ++granted) {
        largeAllocationsLeft = granted;
        limitedThread = true;
        const int result = call();
        limitedThread = false;
        largeAllocationsLeft = -1;
        if (result == 0) return static_cast<int>(granted);
        EXPECT_EQ(result, failure) << "with " << granted << " large allocations granted";
        if (undo) undo();
        EXPECT_EQ(ThreadCount(), threadsBefore) << "with " << granted << " large allocations granted";
        if (result != failure) return -1;
    }
    ADD_FAILURE() << "never succeeded";
    return -1;
}

TEST_F(EngineTest, InitialisationWithoutMemoryReturnsItsCodeSilentlyAndLeavesNothing) {
    UseBoards({Board(1, 2, 4)});
    testing::internal::CaptureStderr();
    const int failures = FailEachLargeAllocation([] { return KvlInitGlobal(KVL_STANDARD_PAL, nullptr, nullptr); },
                                                 KVL_ERR_NO_MEMORY, [] {
                                                     int count = -1;
                                                     EXPECT_EQ(KvlGetChannels(&count), 0);
                                                     EXPECT_EQ(count, 0) << "no engine is left";
                                                 });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no message box for want of memory";
    // Boards, rings, pictures and two encoders for each of 4 channels.
    EXPECT_GT(failures, 4 * 4);

    // Every channel that was built can code: none went on with an encoder short of its buffers.
    ASSERT_EQ(KvlGetChannels(&channels), 0);
    ASSERT_EQ(channels, 4);
    for (int c = 0; c < channels; ++c) {
        rec::ChannelRecorder* recorder = rec::Context()->Recorders().At(c);
        ASSERT_NE(recorder, nullptr);
        EXPECT_TRUE(recorder->MainStream().Valid()) << c;
        EXPECT_TRUE(recorder->NetworkStream().Valid()) << c;
    }
}

TEST_F(EngineTest, ExportsThatBuildReturnTheirCodesWithoutMemory) {
    Init({Board(1, 2, 4)});
    plat::HeadlessVideoWindow window(plat::Size{704, 576});
    for (int mode : {KVL_DISPLAY_RGB, KVL_DISPLAY_OVERLAY1}) {
        SCOPED_TRACE(testing::Message() << "display mode " << mode);
        FailEachLargeAllocation([&] { return KvlInitDisplay(&window, mode); }, KVL_ERR_INIT_DISPLAY);
        ASSERT_EQ(KvlStartVideoPreview(), 0);
        ASSERT_EQ(KvlStopVideoPreview(), 0);
        ASSERT_EQ(KvlUninitDisplay(), 0);
    }
    ASSERT_EQ(KvlNetSetPort(0, 0), 0);  // free ports
    FailEachLargeAllocation([] { return KvlNetServerStart(); }, KVL_ERR_NO_MEMORY);
    ASSERT_EQ(KvlNetServerStop(), 0);
    ASSERT_EQ(KvlStartCapture(), 0);
    for (int c = 0; c < channels; ++c) {
        FailEachLargeAllocation([c] { return KvlOpenChannel(c, 1); }, KVL_ERR_OPEN_CHANNEL);
        ASSERT_EQ(KvlCloseChannel(c), 0);
    }
    ASSERT_EQ(KvlStopCapture(), 0);
}

}  // namespace
