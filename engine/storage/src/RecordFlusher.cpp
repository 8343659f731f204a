#include "rec/RecordFlusher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace rec {

class RecordFlusher::Tracked {
public:
    Tracked(int fd, int tag) : fd_(fd), tag_(tag) {}
    ~Tracked() {
        if (fd_ >= 0) close(fd_);
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    const int fd_;
    const int tag_;
    bool queued_ = false;  // under the flusher's mutex
    std::chrono::steady_clock::time_point requestedAt_;  // the oldest request waiting, while queued
};

RecordFlusher::RecordFlusher(FlushFunction flush, FailureSink onFailure)
    : flush_(flush ? std::move(flush) : [](int fd) { return fdatasync(fd) == 0; }), onFailure_(std::move(onFailure)) {}

RecordFlusher::~RecordFlusher() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

RecordFlusher::Handle RecordFlusher::Track(int fd, int tag) {
    if (fd < 0) return nullptr;
    return std::make_shared<Tracked>(fd, tag);
}

void RecordFlusher::Request(const Handle& handle) {
    if (!handle) return;
    {
        std::lock_guard guard(mutex_);
        ++totals_.requests;
        if (handle->queued_) return;
        handle->queued_ = true;
        handle->requestedAt_ = std::chrono::steady_clock::now();
        queue_.push_back(handle);
        // Started with the first flush, so that an engine that never records has no such thread.
        if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { ThreadLoop(); });
    }
    wake_.notify_one();
}

void RecordFlusher::Release(Handle& handle) {
    Request(handle);
    handle.reset();  // the queue holds the descriptor until its last flush is done
}

void RecordFlusher::WaitIdle() {
    std::unique_lock guard(mutex_);
    idle_.wait(guard, [this] { return (queue_.empty() && !flushing_) || !thread_.joinable(); });
}

RecordFlusher::Statistics RecordFlusher::Totals() const {
    std::lock_guard guard(mutex_);
    return totals_;
}

void RecordFlusher::ThreadLoop() {
    std::unique_lock guard(mutex_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // Files closed just before the engine stops still get their last flush.
        if (queue_.empty()) break;
        std::vector<Handle> batch;
        batch.swap(queue_);
        // What is written from now on waits for the next flush.
        std::vector<std::chrono::steady_clock::time_point> requested;
        requested.reserve(batch.size());
        for (const Handle& file : batch) {
            file->queued_ = false;
            requested.push_back(file->requestedAt_);
        }
        flushing_ = true;
        guard.unlock();

        // Writeback of every file starts first, so the disk works on all of them at once.
        for (const Handle& file : batch) sync_file_range(file->fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        Statistics done;
        auto nanosecondsSince = [](std::chrono::steady_clock::time_point from) {
            return static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from).count());
        };
        for (size_t i = 0; i < batch.size(); ++i) {
            const Handle& file = batch[i];
            const auto start = std::chrono::steady_clock::now();
            const bool flushed = flush_(file->fd_);
            done.nanoseconds += nanosecondsSince(start);
            const uint64_t waited = nanosecondsSince(requested[i]);
            done.waitNanoseconds += waited;
            done.longestWaitNanoseconds = std::max(done.longestWaitNanoseconds, waited);
            ++done.flushes;
            if (!flushed) {
                ++done.failures;
                if (onFailure_) onFailure_(file->tag_);
            }
        }
        batch.clear();  // closes the descriptors of released files

        guard.lock();
        totals_.flushes += done.flushes;
        totals_.failures += done.failures;
        totals_.nanoseconds += done.nanoseconds;
        totals_.waitNanoseconds += done.waitNanoseconds;
        totals_.longestWaitNanoseconds = std::max(totals_.longestWaitNanoseconds, done.longestWaitNanoseconds);
        flushing_ = false;
        idle_.notify_all();
    }
    flushing_ = false;
    idle_.notify_all();
}

}  // namespace rec
