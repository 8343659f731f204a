#include "rec/LogQueue.h"

#include <algorithm>
#include <cstring>

#include "plat/Thread.h"

namespace rec {

LogQueue::~LogQueue() { Stop(); }

void LogQueue::Post(int32_t code, const void* payload, int length) {
    plat::ScopedLock guard(ringLock_);
    if (pending_ == kEntries) return;
    Entry& entry = ring_[(oldest_ + pending_) % kEntries];
    entry.code = code;
    length = std::clamp(length, 0, kMaxPayload);
    if (payload != nullptr && length > 0) std::memcpy(entry.payload, payload, static_cast<size_t>(length));
    ++pending_;
    Wake();  // the ring lock comes before the worker's own lock
}

void LogQueue::SetCallback(KvlLogCallBack fn, void* user) {
    std::lock_guard<std::mutex> guard(callbackMutex_);
    callback_ = fn;
    user_ = user;
}

int LogQueue::Pending() {
    plat::ScopedLock guard(ringLock_);
    return pending_;
}

void LogQueue::Run() {
    // Each event is copied out and delivered without the ring lock, so a slow handler in the
    // station never holds up a thread that posts (the board's frame thread among them).
    for (;;) {
        Entry entry;
        {
            plat::ScopedLock guard(ringLock_);
            if (pending_ == 0) break;
            Entry& oldest = ring_[oldest_];
            entry = oldest;
            oldest = Entry{};
            --pending_;
            oldest_ = (oldest_ + 1) % kEntries;
        }
        KvlLogCallBack fn;
        void* user;
        {
            std::lock_guard<std::mutex> guard(callbackMutex_);
            fn = callback_;
            user = user_;
        }
        if (fn != nullptr) fn(user, entry.code, entry.payload, 0);
        plat::SleepMs(1);
    }
}

}  // namespace rec
