#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rec {

// Pushes what the record files hold in the page cache to the disk, on a thread of its own, so
// that a power cut costs each channel little more than the second it was recording (each second
// is asked for as it is written) and the capture threads never wait for the disk. Each tracked file has its own descriptor (a duplicate), so a flush never meets
// a descriptor its writer has closed.
class RecordFlusher {
public:
    // Makes one file's data durable; true on success. The default is fdatasync.
    using FlushFunction = std::function<bool(int fd)>;
    // A flush failed: the data of the file with this tag may not reach the disk. Called on the
    // flusher's thread.
    using FailureSink = std::function<void(int tag)>;

    struct Statistics {
        uint64_t requests = 0;     // asked for; one made while another waits joins it
        uint64_t flushes = 0;
        uint64_t failures = 0;
        uint64_t nanoseconds = 0;  // spent in the flushes themselves
        // From a request to the end of the flush that covers it: how long written data sat in
        // the page cache, what a power cut loses beyond the second being recorded.
        uint64_t waitNanoseconds = 0;  // summed over the flushes, from each one's oldest request
        uint64_t longestWaitNanoseconds = 0;
    };

    class Tracked;
    using Handle = std::shared_ptr<Tracked>;

    explicit RecordFlusher(FlushFunction flush = {}, FailureSink onFailure = {});
    ~RecordFlusher();
    RecordFlusher(const RecordFlusher&) = delete;
    RecordFlusher& operator=(const RecordFlusher&) = delete;

    // Takes over the descriptor (none for fd < 0); `tag` goes to the failure sink.
    Handle Track(int fd, int tag);
    // Asks for a flush of the file soon; returns at once. A request while one waits joins it.
    void Request(const Handle& handle);
    // The file was closed: one last flush, then the descriptor goes.
    void Release(Handle& handle);
    // Waits until every flush requested so far is done (tests and benchmarks).
    void WaitIdle();
    Statistics Totals() const;

private:
    void ThreadLoop();

    const FlushFunction flush_;
    const FailureSink onFailure_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Handle> queue_;
    bool flushing_ = false;
    bool stopping_ = false;
    Statistics totals_;
    std::thread thread_;
};

}  // namespace rec
