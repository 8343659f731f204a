/*
 * Carries a stop request from a signal handler to ordinary code through a counting semaphore. Post
 * raises the count, and the thread started by Watch sleeps on it and runs the callback. Unwatch
 * uses the same semaphore, with g_quit set, to wake and end that thread.
 */
#include "StopRequestWake.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace stop_request_wake {
namespace {

// A semaphore, since posting one is safe in a signal handler; made before main runs.
struct Semaphore {
    Semaphore() { ok = sem_init(&sem, 0, 0) == 0; }
    sem_t sem;
    bool ok = false;
};

Semaphore g_posts;
std::atomic<bool> g_quit{false};
std::thread g_watcher;

}  // namespace

void Post()
{
    if (g_posts.ok)
        sem_post(&g_posts.sem);
}

bool Watch(std::function<void()> onPost)
{
    // A joinable g_watcher marks a watcher not yet ended by Unwatch; assigning a new thread over
    // it would terminate the program.
    if (!g_posts.ok || g_watcher.joinable())
        return false;
    g_quit = false;
    auto watch = [onPost = std::move(onPost)] {
        for (;;) {
            if (sem_wait(&g_posts.sem) != 0) {
                // A signal handled on this thread can interrupt the wait without a post, so it
                // simply waits again.
                if (errno == EINTR)
                    continue;
                return;
            }
            if (g_quit)
                return;
            onPost();
        }
    };
    try {
        g_watcher = std::thread(std::move(watch));
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "station: stop requests are polled: the watcher thread could not start (%s)\n",
                     error.what());
        return false;
    }
    return true;
}

void Unwatch()
{
    if (!g_watcher.joinable())
        return;
    // The flag goes up before the post, so the woken thread sees it and leaves without calling
    // onPost. In the other order it could take the post for a request, sleep again and leave join
    // waiting. The callback must not call Unwatch, as a thread cannot join itself.
    g_quit = true;
    sem_post(&g_posts.sem);
    g_watcher.join();
}

}  // namespace stop_request_wake
