#pragma once

#include <string>

#include "plat/NamedObjects.h"

// How long a start waits for the single-instance lock that another process holds before it
// refuses. A running station holds it for its whole run; the companion program (Holdwatch) only
// takes it for a moment, once a second, to see whether the station still runs.
inline constexpr unsigned kInstanceLockGraceMs = 2000;

// Takes the single-instance lock `name` for the run. A lock held throughout the grace time gives
// AlreadyExists; one let go within it is taken, so a station restarted at the moment of such a
// check still starts. Failed (the lock file cannot be made) is given at once.
plat::NamedMutex::Result TakeInstanceLock(plat::NamedMutex& lock, const std::string& name,
                                          unsigned graceMs = kInstanceLockGraceMs);

// The file a running station holds locked in its working folder, so that a second station never
// records into the same drives, day indexes and event log.
inline constexpr const char* kWorkFolderLockName = ".station.lock";

// Who holds a lock, for the line that says why a start stopped: "process 4242 (station)", or
// "another process" when /proc does not tell.
std::string LockHolderText(const plat::NamedMutex& lock);

// Takes the working folder's lock for the run. False when another process holds it or it cannot
// be taken; standard error then says which folder, which process and what to do.
bool TakeWorkFolderLock(plat::NamedMutex& lock, const std::string& workFolder);
