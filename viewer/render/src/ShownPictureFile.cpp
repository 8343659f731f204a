/*
 * Shares a running count of shown pictures between processes: a writer maps an eight-byte file and
 * stores the count in it, and Read maps the same file elsewhere to fetch it. A writer without a
 * mapping, because no path was set or the mapping failed, ignores Store.
 */
#include "render/ShownPictureFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kvl {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the count is shared between processes");

ShownPictureFile::ShownPictureFile() {
    if (const char* path = std::getenv(kVariable); path && *path) Map(path);
}

ShownPictureFile::ShownPictureFile(const std::string& path) { Map(path); }

ShownPictureFile::~ShownPictureFile() {
    if (count_) ::munmap(count_, sizeof(uint64_t));
}

void ShownPictureFile::Map(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    void* area = MAP_FAILED;
    // The emptied file has no bytes behind a mapping, and touching one would raise SIGBUS, so the
    // size is set first.
    if (fd >= 0 && ::ftruncate(fd, sizeof(uint64_t)) == 0)
        area = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Taken before close, which may overwrite errno.
    const int error = errno;
    // The mapping outlives its descriptor.
    if (fd >= 0) ::close(fd);
    if (area == MAP_FAILED) {
        std::fprintf(stderr, "viewer: the count of shown pictures cannot be kept in %s: %s\n", path.c_str(),
                     std::strerror(error));
        return;
    }
    count_ = new (area) std::atomic<uint64_t>(0);
}

void ShownPictureFile::Store(uint64_t count) {
    if (count_) count_->store(count, std::memory_order_relaxed);
}

bool ShownPictureFile::Read(const std::string& path, uint64_t& count) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    void* area = ::mmap(nullptr, sizeof(uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (area == MAP_FAILED) return false;
    count = static_cast<const std::atomic<uint64_t>*>(area)->load(std::memory_order_relaxed);
    ::munmap(area, sizeof(uint64_t));
    return true;
}

}  // namespace kvl
