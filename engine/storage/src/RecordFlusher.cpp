#include "rec/RecordFlusher.h"

#include <fcntl.h>
#include <unistd.h>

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
        if (handle->queued_) return;
        handle->queued_ = true;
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
        for (const Handle& file : batch) file->queued_ = false;
        flushing_ = true;
        guard.unlock();

        // Writeback of every file starts first, so the disk works on all of them at once.
        for (const Handle& file : batch) sync_file_range(file->fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        Statistics done;
        for (const Handle& file : batch) {
            const auto start = std::chrono::steady_clock::now();
            const bool flushed = flush_(file->fd_);
            done.nanoseconds += static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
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
        flushing_ = false;
        idle_.notify_all();
    }
    flushing_ = false;
    idle_.notify_all();
}

}  // namespace rec
