#pragma once

#include <functional>

// Wakes the GUI thread when a stop is asked for (SIGTERM, SIGINT), so that nothing has to poll
// for it: Post may be called from a signal handler, and the watcher's thread calls the callback
// once per post (a post before Watch is kept until then). The callback must only post to the
// GUI thread. One watcher at a time.
namespace stop_request_wake {

// Async-signal-safe.
void Post();

// Starts the watcher's thread; false when it cannot run (the caller then polls).
bool Watch(std::function<void()> onPost);
// Ends the watcher's thread; no callback runs once it returns.
void Unwatch();

}  // namespace stop_request_wake
