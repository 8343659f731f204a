/*
 * Walks a folder tree by descriptor instead of by path, and uses that walk to add up file sizes.
 * Each level is listed completely first, then every entry is examined relative to its folder's
 * descriptor, descended into if it is a folder, and passed to the visitor.
 */
#include "DirWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace plat::fs {

void WalkBelow(int dirFd, const EntryVisitor& visit) {
    // closedir closes the descriptor it was given, so the listing works on a duplicate and the
    // caller's dirFd stays open for the calls below.
    const int listFd = dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return;
    }
    // Names are gathered before any visit, so a visitor that removes entries cannot disturb the
    // listing.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);

    for (const std::string& name : names) {
        struct stat info {};
        // An entry that vanished since the listing is skipped.
        if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            const int childFd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                WalkBelow(childFd, visit);
                close(childFd);
            }
        }
        // Comes after the descent, so a visitor that deletes finds the folder already emptied.
        visit(dirFd, name, info);
    }
}

uint64_t BytesStoredUnder(const std::string& nativeFolder) {
    const int fd = open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint64_t total = 0;
    WalkBelow(fd, [&total](int, const std::string&, const struct stat& info) {
        if (S_ISREG(info.st_mode)) total += static_cast<uint64_t>(info.st_size);
    });
    close(fd);
    return total;
}

}  // namespace plat::fs
