/*
 * Counts the current opens of each file, keyed by device and inode so that different spellings and
 * hard links of one file share an entry. File registers after opening and unregisters on closing,
 * and the deletion code asks before it unlinks. One mutex guards the map.
 */
#include "plat/fs/OpenFiles.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

namespace plat::fs {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<uint64_t, uint64_t>, int> counts;  // (device, inode) -> opens
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterOpenFile(uint64_t device, uint64_t inode) {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.mutex);
    ++registry.counts[{device, inode}];
}

void UnregisterOpenFile(uint64_t device, uint64_t inode) {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.mutex);
    const auto found = registry.counts.find({device, inode});
    // The entry must go at zero because IsOpenFile tests only for the key; unregistering an
    // unknown file does nothing.
    if (found != registry.counts.end() && --found->second <= 0) registry.counts.erase(found);
}

bool IsOpenFile(uint64_t device, uint64_t inode) {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.mutex);
    return registry.counts.count({device, inode}) != 0;
}

bool IsFileInUse(const std::string& nativePath) {
    struct stat info {};
    if (lstat(nativePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return IsOpenFile(info.st_dev, info.st_ino);
}

}  // namespace plat::fs
