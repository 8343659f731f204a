#pragma once
#include <cstdint>
#include <string>

#include "plat/AutoEvent.h"

namespace plat {

// A machine-wide single-instance mutex: an exclusively locked file named after the mutex in
// the temporary folder ($TMPDIR, else the system's). The lock goes with the process, so a
// crashed instance never blocks the next start.
class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    enum class Result { Created, AlreadyExists, Failed };
    Result Create(const std::string& name);
    // The same lock on a file of the caller's choice (created for its owner only).
    Result CreateAt(const std::string& path);
    void Release();

    // The lock file of the last Create, and the errno of its failure (0 when it did not fail).
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }
    // The process that holds the lock file of the last Create (from /proc/locks), 0 if none is known.
    int HolderPid() const;

private:
    int fd_ = -1;
    std::string path_;
    int error_ = 0;
};

// A named event between processes (a POSIX named semaphore): one process sets it, another
// waits for it.
class NamedEvent {
public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    [[nodiscard]] bool Open(const std::string& name);  // creates it when missing
    bool Set();
    bool Wait(uint32_t milliseconds = kInfinite);
    void Close();
    // Removes the name, so the next Open starts non-signalled.
    static void Remove(const std::string& name);

private:
    void* semaphore_ = nullptr;
};

// Starts a program by its full path with no arguments; with wait, returns its exit code once it
// ends, otherwise 0 as soon as it runs. Returns -1 when it cannot be started.
int StartProcess(const std::string& path, bool wait);

}  // namespace plat
