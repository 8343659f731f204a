/*
 * Runs a thread that repeats Run, steered by a state that other threads change under the lock.
 * Requests set the state and, where the thread must react, signal the event; ThreadLoop reads the
 * state once per turn, then waits or goes straight into a pass. The lock is released during the
 * wait and the pass, so requests can arrive at any point of either.
 */
#include "rec/Worker.h"

#include <cstdio>

namespace rec {

Worker::~Worker() {
    // Owners stop their workers first; this only keeps a forgotten thread from outliving us.
    if (thread_.Running()) {
        std::fprintf(stderr, "worker destroyed while its thread runs\n");
        Stop();
    }
}

bool Worker::Start(bool waitForWake, uint32_t waitMs) {
    plat::ScopedLock guard(lock_);
    if (thread_.Running()) {
        // Join runs with the lock held, so OnThreadExit must not call a method that takes it.
        if (waiting_ != kFinished) return true;
        // The thread left its loop after stopping itself: collect it and start afresh.
        thread_.Join();
    }
    // The thread itself marks when it waits, so IsWaiting tells the truth from the start.
    waiting_ = kInPass;
    state_ = waitForWake ? WORKER_WAIT : WORKER_RUN;
    waitMs_ = waitMs;
    // Clears a signal left from an earlier run, which would otherwise end the first wait at once.
    event_.Reset();
    return thread_.Start([this] { ThreadLoop(); });
}

void Worker::Stop() {
    {
        plat::ScopedLock guard(lock_);
        if (!thread_.Running()) return;
        // Repeated calls signal again but run OnStopRequest only once.
        if (state_ != WORKER_STOP) {
            OnStopRequest();
            state_ = WORKER_STOP;
        }
        Signal();
    }
    // The lock is already released here, because the thread needs it to leave its loop.
    if (thread_.IsCurrent()) return;
    thread_.Join();
}

void Worker::Wake() {
    plat::ScopedLock guard(lock_);
    if (state_ == WORKER_STOP || state_ == WORKER_PAUSED) return;
    // This also turns a continuous worker into a wake-driven one.
    state_ = WORKER_WAIT;
    Signal();
}

void Worker::Pause() {
    plat::ScopedLock guard(lock_);
    if (state_ == WORKER_STOP) return;
    state_ = WORKER_PAUSED;
    OnPauseRequest();
    Signal();
}

void Worker::Resume(bool toWait) {
    plat::ScopedLock guard(lock_);
    if (state_ != WORKER_PAUSED) return;
    OnResume();
    // No signal is needed to go on waiting: the thread reads the new state on its next turn.
    if (toWait) {
        state_ = WORKER_WAIT;
    } else {
        state_ = WORKER_RUN;
        Signal();
    }
}

bool Worker::IsWaiting() {
    plat::ScopedLock guard(lock_);
    return waiting_ == kWaiting;
}

WorkerState Worker::State() {
    plat::ScopedLock guard(lock_);
    return state_;
}

void Worker::Signal() {
    // The caller holds the lock. IsWaiting turns false at once, before the thread has actually
    // woken.
    if (waiting_ == kWaiting) waiting_ = kInPass;
    event_.Set();
}

void Worker::ThreadLoop() {
    OnThreadStart();
    lock_.Enter();
    for (;;) {
        bool wait = false;
        switch (state_) {
            case WORKER_RUN:
                waiting_ = kInPass;
                break;
            case WORKER_WAIT:
                waiting_ = kWaiting;
                wait = true;
                break;
            case WORKER_PAUSED:
                OnPaused();
                waiting_ = kWaiting;
                wait = true;
                break;
            case WORKER_STEP:
                OnStep();
                waiting_ = kInPass;
                break;
            case WORKER_STOP:
                break;
        }
        // A break inside the switch leaves only the switch, so the loop ends here.
        if (state_ == WORKER_STOP) break;
        lock_.Leave();
        // A signal set after the lock is released stays in the event and ends this wait. A timeout
        // also leads to a pass.
        if (wait) event_.Wait(waitMs_);
        Run();
        lock_.Enter();
    }
    // Set under the lock, this tells Start that the thread can be joined and replaced.
    waiting_ = kFinished;
    lock_.Leave();
    OnThreadExit();
    event_.Reset();
}

}  // namespace rec
