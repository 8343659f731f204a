#pragma once
// For tests: while it lives, the process's address space is capped just above what it uses, so
// that no thread stack fits: the way a program short of memory or threads fails to create one.
// The sanitizers reserve the address space themselves, so under them the cap is not set.
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace plat::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class ThreadsCannotStart {
public:
    ThreadsCannotStart() {
        ::getrlimit(RLIMIT_AS, &saved_);
        std::ifstream status("/proc/self/status");
        std::string line;
        std::uint64_t usedKb = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) usedKb = std::stoull(line.substr(7));
        }
        rlimit cap = saved_;
        cap.rlim_cur = (usedKb + 1024) * 1024;  // one megabyte of room: less than a thread stack
        capped_ = !kSanitized && usedKb > 0 && ::setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~ThreadsCannotStart() { ::setrlimit(RLIMIT_AS, &saved_); }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;
    bool Capped() const { return capped_; }

private:
    rlimit saved_{};
    bool capped_ = false;
};

}  // namespace plat::testing
