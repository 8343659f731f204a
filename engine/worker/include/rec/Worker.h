#pragma once
#include <cstdint>

#include "plat/AutoEvent.h"
#include "plat/Lock.h"
#include "plat/Thread.h"

namespace rec {

enum WorkerState : int32_t {
    WORKER_RUN = 0,     // run passes back to back
    WORKER_STOP = 1,    // leave the loop
    WORKER_WAIT = 2,    // wait for a wake-up (or the wait time), then run one pass
    WORKER_PAUSED = 3,  // paused: passes run only after the worker itself is signalled
    WORKER_STEP = 4,    // run the step operation, then passes back to back
};

// The engine's one kind of active object: a thread that runs one overridable pass again and
// again, back to back or each time it is woken. Owners stop the worker (Stop) in their own
// destructor, before the parts the passes use are gone.
//
// A wake-up is never lost: one that arrives while a pass runs leaves the event signalled, so
// one more pass follows. A resume is never lost either, wherever the thread is in its loop.
class Worker {
public:
    Worker() = default;
    virtual ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread unless one runs (then true and nothing changes). A wake-driven worker
    // first waits; a continuous one runs at once. False when no thread could be created.
    [[nodiscard]] bool Start(bool waitForWake, uint32_t waitMs = plat::kInfinite);
    // Asks the thread to leave its loop and waits for it. Called from the worker's own thread it
    // only asks, since a thread cannot wait for itself.
    void Stop();
    void Wake();
    void Pause();
    void Resume(bool toWait);

    // Kept and applied at every start.
    void SetPriority(plat::ThreadPriority priority) { thread_.SetPriority(priority); }
    plat::ThreadPriority Priority() const { return thread_.Priority(); }

    bool IsRunning() const { return thread_.Running(); }
    bool IsWorkerThread() const { return thread_.IsCurrent(); }
    WorkerState State();
    // True once the thread has committed to wait for its event (it runs a pass after the wait).
    bool IsWaiting();

protected:
    virtual void Run() {}
    virtual void OnThreadStart() {}
    virtual void OnThreadExit() {}
    virtual void OnStopRequest() {}   // requester's thread, under the lock
    virtual void OnPauseRequest() {}  // requester's thread, under the lock
    virtual void OnPaused() {}        // worker's thread, under the lock, at each paused turn
    virtual void OnResume() {}        // requester's thread, under the lock
    virtual void OnStep() {}          // worker's thread, under the lock

private:
    enum Waiting : int32_t { kInPass = 0, kWaiting = 1, kFinished = 2 };

    void ThreadLoop();
    void Signal();

    plat::Thread thread_;
    plat::AutoEvent event_;
    plat::Lock lock_;
    WorkerState state_ = WORKER_WAIT;
    int32_t waiting_ = kInPass;
    uint32_t waitMs_ = plat::kInfinite;
};

}  // namespace rec
