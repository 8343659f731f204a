#include "plat/fs/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "plat/fs/FileOps.h"
#include "plat/fs/OpenFiles.h"

namespace plat::fs {

// A failed close has no one left to tell: whoever wrote the file flushed and closed it first.
File::~File() { (void)Close(); }

bool File::Open(const std::string& nativePath, Mode mode) {
    (void)Close();  // an open file is replaced; its writer closed it first where it mattered
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
        case Mode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // Recordings and indexes are the station's own: readable by their owner only, or by the
    // group a shared folder names.
    const int fd = open(nativePath.c_str(), flags, (flags & O_CREAT) ? NewFileMode(ParentFolder(nativePath)) : 0);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    fd_ = fd;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    RegisterOpenFile(device_, inode_);
    return true;
}

bool File::Close() {
    if (fd_ < 0) return true;
    UnregisterOpenFile(device_, inode_);
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return closed;
}

bool File::ReadAt(uint64_t offset, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = pread(fd_, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool File::WriteAt(uint64_t offset, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

std::optional<uint64_t> File::Size() const {
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

bool File::Truncate(uint64_t size) { return fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(size)) == 0; }

bool File::Flush() { return fd_ >= 0 && fdatasync(fd_) == 0; }

int File::DuplicateHandle() const { return fd_ >= 0 ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1; }

}  // namespace plat::fs
