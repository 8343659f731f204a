#pragma once

#include <string>

#include "plat/NamedObjects.h"

// The file a running station holds locked in its working folder, so that a second station never
// records into the same drives, day indexes and event log.
inline constexpr const char* kWorkFolderLockName = ".station.lock";

// Who holds a lock, for the line that says why a start stopped: "process 4242 (station)", or
// "another process" when /proc does not tell.
std::string LockHolderText(const plat::NamedMutex& lock);

// Takes the working folder's lock for the run. False when another process holds it or it cannot
// be taken; standard error then says which folder, which process and what to do.
bool TakeWorkFolderLock(plat::NamedMutex& lock, const std::string& workFolder);
