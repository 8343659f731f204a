#pragma once
#include <cstdint>
#include <string>

namespace plat::fs {

// Files held open by this process, by device and inode so that every spelling of a path
// agrees. Windows refuses to delete a file in use; Linux would unlink it under the writer, so
// the file operations of this layer consult the registry instead.
void RegisterOpenFile(uint64_t device, uint64_t inode);
void UnregisterOpenFile(uint64_t device, uint64_t inode);
bool IsOpenFile(uint64_t device, uint64_t inode);

// True when the native path (not followed if it is a link) is a file this process holds open.
bool IsFileInUse(const std::string& nativePath);

}  // namespace plat::fs
