#pragma once
#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>

namespace plat {

enum class ThreadPriority { BelowNormal, Normal, AboveNormal, TimeCritical };

// A joinable thread with a priority. Priorities map to nice values of the thread; raising them
// needs privileges the process rarely has, so failures are ignored. Real-time scheduling is used
// only when DVR_REALTIME=1 is set, since a busy time-critical thread would starve the machine.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    [[nodiscard]] bool Start(std::function<void()> body);
    void Join();
    bool Running() const { return thread_.joinable(); }
    bool IsCurrent() const { return thread_.joinable() && std::this_thread::get_id() == thread_.get_id(); }

    // Applied at once when the thread runs, and again at every later start.
    void SetPriority(ThreadPriority priority);
    ThreadPriority Priority() const { return priority_; }

private:
    void ApplyPriority(pthread_t handle);

    std::thread thread_;
    std::atomic<int> tid_{0};
    std::atomic<ThreadPriority> priority_{ThreadPriority::Normal};
};

void SleepMs(unsigned milliseconds);
// Gives up the rest of the time slice.
void YieldSlice();

}  // namespace plat
