#pragma once
// For tests: while it lives, files of this process cannot grow past `bytes`, as on a full or
// failing drive. Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace plat::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedSignal_);
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedSignal_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool Set() const { return ok_; }

private:
    struct rlimit saved_ {};
    struct sigaction savedSignal_ {};
    bool ok_ = false;
};

}  // namespace plat::testing
