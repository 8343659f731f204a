#pragma once

#include <atomic>
#include <functional>
#include <thread>

// A loop thread: runs step until stopped, then finish once. The stop takes effect at the end of
// the running step.
class LoopThread {
public:
    ~LoopThread() { Stop(); }
    void Start(std::function<void()> step, std::function<void()> finish = {});
    void Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
