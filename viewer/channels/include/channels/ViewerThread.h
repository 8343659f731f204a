#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "plat/AutoEvent.h"
#include "plat/Thread.h"

namespace kvl {

// The loop every viewer thread runs: while paused wait on the event; when stopped leave; else
// run one pass. Stop sets the stop flag, signals the event and joins without time-out. Passes
// that sleep do so on the event, so a stop ends the sleep at once.
class CViewerThread {
public:
    CViewerThread() = default;
    ~CViewerThread() { Stop(); }
    CViewerThread(const CViewerThread&) = delete;
    CViewerThread& operator=(const CViewerThread&) = delete;

    // Clears both flags and creates the thread; false when it runs already or cannot start.
    [[nodiscard]] bool Start(std::function<void()> pass);
    void Stop();
    bool Running() const { return thread_.Running(); }
    bool StopRequested() const { return stop_.load() != 0; }

    // Sleeps the pass for the time, or less when the thread is being stopped.
    void Sleep(uint32_t milliseconds);
    plat::AutoEvent& Event() { return event_; }

private:
    void Loop();

    std::atomic<int> pause_{0};
    std::atomic<int> stop_{0};
    plat::AutoEvent event_;
    std::function<void()> pass_;
    plat::Thread thread_;
};

}  // namespace kvl
