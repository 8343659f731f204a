/*
 * Takes the two locks a station holds for its run, in mutex objects that belong to the caller. The
 * instance lock is retried for a while and its result returned without a message, while the
 * working folder's lock is tried once and a refusal explained on standard error. LockHolderText
 * supplies the holder's description for that message.
 */
#include "StationLocks.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "plat/Thread.h"

plat::NamedMutex::Result TakeInstanceLock(plat::NamedMutex& lock, const std::string& name, unsigned graceMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    // The lock is tried before the clock is read, so a grace time of 0 still makes one attempt.
    // Only AlreadyExists is worth another try, after a 10 ms sleep.
    for (;;) {
        const plat::NamedMutex::Result result = lock.Create(name);
        if (result != plat::NamedMutex::Result::AlreadyExists || std::chrono::steady_clock::now() >= end)
            return result;
        plat::SleepMs(10);
    }
}

std::string LockHolderText(const plat::NamedMutex& lock)
{
    const int pid = lock.HolderPid();
    if (pid == 0)
        return "another process";
    std::string holder = "process " + std::to_string(pid);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // The holder may end before its comm file is read; the text then keeps the process number
    // without a name.
    if (std::getline(comm, name) && !name.empty())
        holder += " (" + name + ")";
    return holder;
}

bool TakeWorkFolderLock(plat::NamedMutex& lock, const std::string& workFolder)
{
    const std::string path = workFolder + "/" + kWorkFolderLockName;
    const plat::NamedMutex::Result result = lock.CreateAt(path);
    if (result == plat::NamedMutex::Result::Created)
        return true;
    // Failed is told apart because lock.Error() then holds the system's reason; past this test the
    // lock is held elsewhere.
    if (result == plat::NamedMutex::Result::Failed) {
        std::fprintf(stderr, "station: cannot take the working folder's lock %s: %s\n", path.c_str(),
                     std::strerror(lock.Error()));
        return false;
    }
    std::fprintf(stderr,
                 "station: another station runs in the working folder %s: %s holds its lock %s. Two stations "
                 "would record into the same drives, day indexes and event log: give the second station a working "
                 "folder of its own (--work-folder=DIR; DVR_STATION_WORK for scripts/run-station).\n",
                 workFolder.c_str(), LockHolderText(lock).c_str(), path.c_str());
    return false;
}
