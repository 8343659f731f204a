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

class AlarmController;
class PtzTour;

using SleepFunction = std::function<void(int ms)>;
void SleepMilliseconds(int ms);

// The alarm poll thread: one poll cycle after another; at its end all outputs go off.
class AlarmPollThread {
public:
    void Start(AlarmController& target, SleepFunction sleep = SleepMilliseconds);
    void Stop() { m_loop.Stop(); }
    bool Running() const { return m_loop.Running(); }

private:
    LoopThread m_loop;
};

// The preset tour thread: sleeps the tick length, then runs one tour tick.
class PtzCruiseThread {
public:
    void Start(PtzTour& tour, SleepFunction sleep = SleepMilliseconds);
    void Stop() { m_loop.Stop(); }
    bool Running() const { return m_loop.Running(); }

private:
    LoopThread m_loop;
};
