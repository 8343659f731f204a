#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace plat::fs {

// Calls visit for every entry below the folder open at dirFd (depth first, children before the
// folder that holds them), with stat data taken without following links. Only real folders are
// entered, each opened with O_NOFOLLOW so that a folder swapped for a link is not entered either.
// visit gets the folder's descriptor and the entry's name; it may remove the entry.
using EntryVisitor = std::function<void(int dirFd, const std::string& name, const struct stat& info)>;
void WalkBelow(int dirFd, const EntryVisitor& visit);

// Sum of the sizes of the regular files below a folder (links not followed): the bytes a
// capped drive counts as used.
uint64_t BytesStoredUnder(const std::string& nativeFolder);

}  // namespace plat::fs
