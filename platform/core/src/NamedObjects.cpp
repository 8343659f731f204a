/*
 * Builds objects that processes share by name, and starts other programs. The mutex is a flock on
 * a file in the temporary folder, and the event is a POSIX named semaphore kept to one signal.
 * Both release what they hold before they open anything new, and again when destroyed.
 */
#include "plat/NamedObjects.h"

#include <fcntl.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Deadline.h"

extern char** environ;

namespace plat {
namespace {

std::string SemaphoreName(const std::string& name) { return "/dvr." + name; }

}  // namespace

NamedMutex::~NamedMutex() { Release(); }

NamedMutex::Result NamedMutex::Create(const std::string& name) {
    Release();
    error_ = 0;
    path_.clear();
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error) {
        error_ = error.value();
        return Result::Failed;
    }
    return CreateAt((folder / ("dvr." + name + ".lock")).string());
}

NamedMutex::Result NamedMutex::CreateAt(const std::string& path) {
    Release();
    error_ = 0;
    path_ = path;
    // The flock belongs to the open file description, so a child that inherited the descriptor
    // would keep the lock after Release; O_CLOEXEC closes it on exec.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return Result::Failed;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Held elsewhere is an answer, not an error, so error_ stays 0. errno is read before close
        // can change it, and path_ stays set so that HolderPid can look up the holder.
        const bool busy = errno == EWOULDBLOCK;
        error_ = busy ? 0 : errno;
        ::close(fd_);
        fd_ = -1;
        return busy ? Result::AlreadyExists : Result::Failed;
    }
    return Result::Created;
}

// Finds the holder by matching the file's device and inode against the kernel's lock table.
// Returns 0 when there is no path, no file or no matching lock.
int NamedMutex::HolderPid() const {
    struct stat st{};
    if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return 0;
    // Lines such as "3: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"; waiters ("3: -> FLOCK")
    // hold nothing.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        int pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // Device numbers are hex and the inode is decimal: 08:01:1234567 gives major 8, minor 1,
        // inode 1234567.
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 && major == ::major(st.st_dev) &&
            minor == ::minor(st.st_dev) && inode == st.st_ino)
            return pid;
    }
    return 0;
}

void NamedMutex::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

NamedEvent::~NamedEvent() { Close(); }

bool NamedEvent::Open(const std::string& name) {
    Close();
    // The initial count of 0 applies only when this call creates the semaphore; an existing one
    // keeps its count, so a signal set earlier is still there to take.
    sem_t* sem = ::sem_open(SemaphoreName(name).c_str(), O_CREAT, 0600, 0);
    if (sem == SEM_FAILED) return false;
    semaphore_ = sem;
    return true;
}

bool NamedEvent::Set() {
    if (semaphore_ == nullptr) return false;
    auto* sem = static_cast<sem_t*>(semaphore_);
    int value = 0;
    // An event holds at most one signal, however often it is set.
    if (::sem_getvalue(sem, &value) == 0 && value > 0) return true;
    return ::sem_post(sem) == 0;
}

// With 0 milliseconds this is a poll: sem_timedwait takes a pending signal whatever the deadline,
// and otherwise times out at once.
bool NamedEvent::Wait(uint32_t milliseconds) {
    if (semaphore_ == nullptr) return false;
    auto* sem = static_cast<sem_t*>(semaphore_);
    // A named semaphore's timed wait keeps the wall clock.
    const bool forEver = milliseconds == kInfinite;
    const timespec deadline = forEver ? timespec{} : DeadlineAfter(CLOCK_REALTIME, milliseconds);
    // A signal goes round again; the deadline stays where it was.
    while ((forEver ? ::sem_wait(sem) : ::sem_timedwait(sem, &deadline)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void NamedEvent::Close() {
    if (semaphore_ != nullptr) {
        ::sem_close(static_cast<sem_t*>(semaphore_));
        semaphore_ = nullptr;
    }
}

// Removes only the name. Handles already open go on sharing the old semaphore, while a later Open
// creates a new one.
void NamedEvent::Remove(const std::string& name) { ::sem_unlink(SemaphoreName(name).c_str()); }

// Runs the program at this path, without a PATH search or arguments. Returns its exit code when
// waiting and 0 when not; -1 means that it could not be started or waited for, or was ended by a
// signal.
int StartProcess(const std::string& path, bool wait) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    if (!wait) {
        // Reap it when it ends, so no zombie is left behind.
        std::thread([pid] {
            int ignored = 0;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return 0;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plat
