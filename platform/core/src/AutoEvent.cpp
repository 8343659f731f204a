#include "plat/AutoEvent.h"

#include <chrono>

namespace plat {

void AutoEvent::Set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void AutoEvent::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
}

bool AutoEvent::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (milliseconds == kInfinite) {
        cv_.wait(guard, [this] { return signalled_; });
    } else if (!cv_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return signalled_; })) {
        return false;
    }
    signalled_ = false;
    return true;
}

}  // namespace plat
