#pragma once

namespace plat {

// SIGTERM and SIGINT ask a program to stop in order rather than end it on the spot. The request
// is only recorded: the program's event loop looks at StopSignalled() and ends through its
// normal path. `alsoCall`, when given, runs inside the signal handler, so it must be
// async-signal-safe (set a flag, no more). Calling it again replaces `alsoCall`.
void CatchStopSignals(void (*alsoCall)() = nullptr);

// True once SIGTERM or SIGINT came after CatchStopSignals.
bool StopSignalled();

}  // namespace plat
