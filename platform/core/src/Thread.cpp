/*
 * Runs one body at a time on a std::thread and maps its priority to a nice value or, if the
 * environment allows it, to real-time scheduling. The new thread publishes its kernel id in tid_
 * and applies the stored priority before running the body, so SetPriority works before Start too.
 */
#include "plat/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace plat {
namespace {

int NiceValue(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::BelowNormal: return 5;
        case ThreadPriority::Normal: return 0;
        case ThreadPriority::AboveNormal: return -5;
        case ThreadPriority::TimeCritical: return -10;
    }
    return 0;
}

bool RealtimeAllowed() {
    const char* value = std::getenv("DVR_REALTIME");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body) {
    // A finished body still leaves the thread joinable, so Join must come before the next Start.
    if (thread_.joinable()) return false;
    tid_ = 0;
    try {
        thread_ = std::thread([this, body = std::move(body)] {
            tid_ = static_cast<int>(::syscall(SYS_gettid));
            ApplyPriority(pthread_self());
            body();
        });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Thread::Join() {
    // A thread cannot join itself, so a call from the body returns at once.
    if (thread_.joinable() && !IsCurrent()) thread_.join();
}

void Thread::SetPriority(ThreadPriority priority) {
    priority_ = priority;
    if (tid_ != 0 && thread_.joinable()) ApplyPriority(thread_.native_handle());
}

void Thread::ApplyPriority(pthread_t handle) {
    const int tid = tid_;
    if (tid == 0) return;
    // If real-time scheduling is refused, the nice value below is used instead.
    if (priority_ == ThreadPriority::TimeCritical && RealtimeAllowed()) {
        sched_param param{};
        param.sched_priority = 1;
        if (pthread_setschedparam(handle, SCHED_FIFO, &param) == 0) return;
    }
    // Failure (no CAP_SYS_NICE for negative values) leaves the thread at its present priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority_));
}

void SleepMs(unsigned milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the
    // remainder.
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

void YieldSlice() { ::sched_yield(); }

}  // namespace plat
