/*
 * Records SIGTERM and SIGINT in a flag for the program to poll, and can call a function from the
 * handler as well.
 */
#include "plat/StopSignal.h"

#include <atomic>
#include <csignal>

namespace plat {
namespace {

std::atomic<bool> g_stopSignalled{false};
std::atomic<void (*)()> g_alsoCall{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<void (*)()>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

void OnStopSignal(int)
{
    g_stopSignalled = true;
    // Runs in signal context, so the function must be async-signal-safe.
    if (void (*call)() = g_alsoCall.load())
        call();
}

}  // namespace

void CatchStopSignals(void (*alsoCall)())
{
    // Stored before the handlers are installed, so the first signal already finds it.
    g_alsoCall = alsoCall;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // system calls the signal breaks into go on
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool StopSignalled()
{
    return g_stopSignalled;
}

}  // namespace plat
