#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace plat::fs {

// One drive letter's stand-in: a folder of the host, optionally with a capacity cap so that a
// test can make the drive look small or full without a file system of that size.
struct DriveSpec {
    std::string root;                    // native folder; relative roots are taken from the working folder
    std::optional<uint64_t> capBytes;    // reported total; free = cap - bytes stored under the root
};

// The working folder that relative paths (".\INDEX", "./drives/C") are resolved against;
// "." (the process's current folder) unless set.
void SetWorkingFolder(const std::string& folder);
std::string WorkingFolder();

// Parses "C=/path;D=other,capMB=500" (';' or new lines between entries, '#' starts a comment).
// Letters are folded to upper case; entries with anything but a letter A..Z before '=' are skipped.
std::map<char, DriveSpec> ParseDriveMap(const std::string& text);

// Loads the map from DVR_DRIVES, else from drives.conf in the working folder, else maps C to
// ./drives/C. Called on first use when no map was set.
void LoadDriveMap();
// Replaces the map (tests, or a host that knows its drives).
void SetDriveMap(const std::map<char, DriveSpec>& drives);
// Sets or clears the capacity cap of one mapped letter.
void SetDriveCapacity(char letter, std::optional<uint64_t> capBytes);

// Upper-case letter for a..z or A..Z, else 0: the only bytes that can name a drive.
char NormaliseDriveLetter(int letter);

// The native root folder of a mapped letter (case-insensitive), or none.
std::optional<std::string> DriveRoot(int letter);

// Letters whose root folder exists now, in letter order: the machine's fixed drives.
std::string PresentDrives();

struct DriveSpace {
    uint64_t freeBytes = 0;   // available to this process
    uint64_t totalBytes = 0;
};
// Space of a present drive by statvfs on its root, narrowed by its cap; false when the drive
// is not mapped or its root cannot be queried.
bool GetDriveSpace(int letter, DriveSpace& space);

}  // namespace plat::fs
