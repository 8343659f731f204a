#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat::fs {

enum class EntryKind { Missing, File, Directory, Link, Other };

// Kind of a native path, never following a link at the path itself.
EntryKind KindOf(const std::string& nativePath);

struct DirEntry {
    std::string name;
    EntryKind kind;
};
// Entries of a folder except "." and "..", sorted by name; links are reported as links.
// Empty when the folder cannot be read.
std::vector<DirEntry> ListDirectory(const std::string& nativePath);

// The modes of the folders and files the recorder creates: for their owner only (0700, 0600),
// except below a folder with the set-group-ID bit, which is how an operator shares recordings
// with a group: there the group may read them too (0750, 0640), and new folders inherit the bit.
unsigned NewFolderMode(const std::string& parentNativePath);
unsigned NewFileMode(const std::string& folderNativePath);
// The folder a native path is in ("." for a bare name).
std::string ParentFolder(const std::string& nativePath);

// Creates the folder and its missing parents (with NewFolderMode); true when it exists as a
// folder afterwards. On failure errno tells why.
[[nodiscard]] bool MakeDirectoryTree(const std::string& nativePath);
// Makes the file writable and deletes it; a link is deleted as a link. Refused for a folder and
// for a file this process holds open (errno EBUSY); errno tells why otherwise.
[[nodiscard]] bool RemoveFile(const std::string& nativePath);
// Renames a file over another name (replacing what is there); false when it could not.
[[nodiscard]] bool RenameOver(const std::string& fromNativePath, const std::string& toNativePath);
// Moves a damaged file aside, beside its place, as "<name>.damaged", or "<name>.damaged-2",
// "-3"... when that name is taken: an earlier damaged copy is never replaced. Refused for a
// folder and for a file this process holds open. The new native path, none when not moved.
[[nodiscard]] std::optional<std::string> SetFileAside(const std::string& nativePath);
// Removes an empty folder (fails harmlessly when something is left in it).
bool RemoveEmptyDirectory(const std::string& nativePath);
// Deletes a folder with everything below it without following links: links are removed as
// links, files in use stay (and so does their folder). Nothing to do for a missing path.
// Returns true when the path is gone.
[[nodiscard]] bool RemoveTree(const std::string& nativePath);

}  // namespace plat::fs
