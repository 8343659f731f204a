#pragma once
// For tests: while it lives, a folder refuses new entries and deletions, as a drive mounted
// read-only does. For an ordinary user its mode does it; root, whom modes do not stop, gets a
// read-only bind mount of the folder over itself (EROFS). Nothing is refused when neither works.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace plat::testing {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        struct stat info {};
        if (::stat(path_.c_str(), &info) != 0) return;
        savedMode_ = info.st_mode & 07777;
        if (::geteuid() != 0) {
            byMode_ = ok_ = ::chmod(path_.c_str(), savedMode_ & ~07222u) == 0;
            return;
        }
        if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
        mounted_ = true;
        ok_ = ::mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder() { Release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when the folder could not be made read-only (the test should skip).
    bool Set() const { return ok_; }
    // Writable again.
    void Release() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (byMode_) ::chmod(path_.c_str(), savedMode_);
        mounted_ = byMode_ = ok_ = false;
    }

private:
    std::string path_;
    unsigned savedMode_ = 0;
    bool mounted_ = false;
    bool byMode_ = false;
    bool ok_ = false;
};

}  // namespace plat::testing
