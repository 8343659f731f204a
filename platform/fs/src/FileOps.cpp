/*
 * Creates, lists, renames and deletes files and folders by native path, reporting failure through
 * return values. RemoveFile and RemoveTree both delete non-folder entries through RemoveEntryAt,
 * which asks the open-file registry by device and inode and refuses a regular file that is still
 * registered. Links are judged by lstat and removed as links, leaving their targets alone. The
 * mode helpers choose permissions for new files and folders from the set-group-ID bit of the
 * parent.
 */
#include "plat/fs/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "DirWalk.h"
#include "plat/fs/OpenFiles.h"

namespace plat::fs {
namespace {

EntryKind KindOfStat(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(info.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// Deletes one non-folder entry of an open folder unless it is a file in use.
bool RemoveEntryAt(int dirFd, const std::string& name, const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        if (IsOpenFile(info.st_dev, info.st_ino)) {
            errno = EBUSY;  // in use: refused as Windows refuses it
            return false;
        }
        // Unlinking needs write permission on the folder, not on the file, so a failure here is
        // ignored and unlinkat alone decides the result.
        if ((info.st_mode & S_IWUSR) == 0) fchmodat(dirFd, name.c_str(), info.st_mode | S_IWUSR, 0);
    }
    return unlinkat(dirFd, name.c_str(), 0) == 0;
}

}  // namespace

EntryKind KindOf(const std::string& nativePath) {
    struct stat info {};
    // lstat reports a link itself, so a link whose target is gone is still a Link and not Missing.
    if (lstat(nativePath.c_str(), &info) != 0) return EntryKind::Missing;
    return KindOfStat(info);
}

std::vector<DirEntry> ListDirectory(const std::string& nativePath) {
    std::vector<DirEntry> entries;
    const int fd = open(nativePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return entries;
    // closedir also closes the descriptor given to fdopendir, so the listing runs on a duplicate
    // and fd stays open for fstatat.
    const int listFd = dup(fd);
    if (DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat info {};
            // An entry deleted since readdir returned it is skipped and does not fail the listing.
            if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entries.push_back({name, KindOfStat(info)});
        }
        closedir(dir);
    } else if (listFd >= 0) {
        close(listFd);
    }
    close(fd);
    // readdir promises no order; sorting by name makes the result repeatable.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

namespace {

bool SharedWithGroup(const std::string& folder) {
    struct stat info {};
    // stat follows a link to the folder; a folder that cannot be examined counts as not shared,
    // which gives the narrower modes.
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISGID) != 0;
}

}  // namespace

unsigned NewFolderMode(const std::string& parentNativePath) {
    // On Linux a new entry in a set-group-ID folder takes that folder's group, so the group bits
    // of 0750 reach the group sharing it.
    return SharedWithGroup(parentNativePath) ? 0750 : 0700;
}

unsigned NewFileMode(const std::string& folderNativePath) {
    return SharedWithGroup(folderNativePath) ? 0640 : 0600;
}

std::string ParentFolder(const std::string& nativePath) {
    const auto slash = nativePath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : nativePath.substr(0, slash);
}

bool MakeDirectoryTree(const std::string& nativePath) {
    if (nativePath.empty()) {
        errno = ENOENT;
        return false;
    }
    size_t next = 0;
    while (next != std::string::npos) {
        // Searching from next + 1 steps over a leading slash: "/a/b" yields the prefix "/a", then,
        // with next at npos, the whole path, which ends the loop.
        next = nativePath.find('/', next + 1);
        const std::string prefix = nativePath.substr(0, next);
        if (prefix.empty() || prefix == "." || prefix == "..") continue;
        // EEXIST is normal for parents, but a plain file of that name gives it too, which is why
        // the finished path is checked below.
        if (mkdir(prefix.c_str(), NewFolderMode(ParentFolder(prefix))) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    if (stat(nativePath.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& nativePath) {
    struct stat info {};
    if (lstat(nativePath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    const auto slash = nativePath.rfind('/');
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b", and a bare "b" is looked up in ".".
    const std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    const bool removed = RemoveEntryAt(dirFd, name, info);
    close(dirFd);
    return removed;
}

bool RenameOver(const std::string& fromNativePath, const std::string& toNativePath) {
    // An existing target is replaced in one step; both paths must be on the same file system.
    return rename(fromNativePath.c_str(), toNativePath.c_str()) == 0;
}

std::optional<std::string> SetFileAside(const std::string& nativePath) {
    struct stat info {};
    if (lstat(nativePath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    if (S_ISREG(info.st_mode) && IsOpenFile(info.st_dev, info.st_ino)) return std::nullopt;
    // n stops at 999: "x.avi" becomes "x.avi.damaged", then "x.avi.damaged-2" up to
    // "x.avi.damaged-999", and with all of them taken the result is empty.
    constexpr int kMostCopies = 1000;
    for (int n = 1; n < kMostCopies; ++n) {
        const std::string aside = nativePath + (n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n));
        if (renameat2(AT_FDCWD, nativePath.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        // EINVAL and ENOSYS mean that the flag or the call is unsupported; for other errors a
        // different name would not help.
        if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
        // A file system without the no-replace rename: look first, then rename.
        struct stat taken {};
        if (lstat(aside.c_str(), &taken) == 0) continue;
        return rename(nativePath.c_str(), aside.c_str()) == 0 ? std::optional<std::string>(aside) : std::nullopt;
    }
    return std::nullopt;
}

bool RemoveEmptyDirectory(const std::string& nativePath) {
    return KindOf(nativePath) == EntryKind::Directory && rmdir(nativePath.c_str()) == 0;
}

bool RemoveTree(const std::string& nativePath) {
    const EntryKind kind = KindOf(nativePath);
    // A tree that is already gone counts as removed, so repeating the call succeeds.
    if (kind == EntryKind::Missing) return true;
    if (kind != EntryKind::Directory) return RemoveFile(nativePath);

    const int fd = open(nativePath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // AT_REMOVEDIR needs an empty folder, so the contents must reach this callback before the
    // folder that holds them.
    WalkBelow(fd, [](int dirFd, const std::string& name, const struct stat& info) {
        if (S_ISDIR(info.st_mode)) {
            unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);  // fails harmlessly while a file in use is left
        } else {
            RemoveEntryAt(dirFd, name, info);
        }
    });
    close(fd);
    // Results inside the walk are not collected: whatever is left below, such as a file in use,
    // makes this rmdir fail.
    return rmdir(nativePath.c_str()) == 0;
}

}  // namespace plat::fs
