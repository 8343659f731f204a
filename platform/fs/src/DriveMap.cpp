/*
 * Keeps the process-wide table from drive letters to host folders and answers questions about the
 * drives from it. The table is filled on first use from the environment, a file or a default,
 * unless a caller set it before. Lookups go through SpecOf, which hands out a copy with the root
 * already resolved, so file system queries run without the mutex. Roots are stored as written and
 * resolved at each lookup, so a later change of working folder moves the relative ones.
 */
#include "plat/fs/DriveMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "DirWalk.h"

namespace plat::fs {
namespace {

constexpr const char* kDrivesVariable = "DVR_DRIVES";
constexpr const char* kDrivesFile = "drives.conf";
constexpr const char* kDefaultDriveRoot = "./drives/C";
constexpr uint64_t kBytesPerMB = 1024 * 1024;

// The mutex guards all other members. loaded tells an empty table that was set on purpose from one
// that still has to be read.
struct State {
    std::mutex mutex;
    std::string workingFolder = ".";
    bool loaded = false;
    std::map<char, DriveSpec> drives;
};

State& GetState() {
    static State state;
    return state;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An absolute path is returned unchanged; with folder "/srv", "./drives/C" becomes
// "/srv/./drives/C".
std::string ResolveAgainst(const std::string& folder, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return folder + "/" + path;
}

// Parses one "X=root[,capMB=N]" entry into drives.
void ParseEntry(const std::string& entry, std::map<char, DriveSpec>& drives) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) return;
    const std::string key = Trim(entry.substr(0, equals));
    if (key.size() != 1) return;
    // The cast keeps bytes above 0x7F positive, so they reach the range checks as ordinary values
    // that match no letter.
    const char letter = NormaliseDriveLetter(static_cast<unsigned char>(key[0]));
    if (letter == 0) return;

    std::string value = entry.substr(equals + 1);
    DriveSpec spec;
    const auto comma = value.find(',');
    // The first comma ends the root, so a folder name containing a comma cannot be written in this
    // form.
    if (comma != std::string::npos) {
        const std::string option = Trim(value.substr(comma + 1));
        value = value.substr(0, comma);
        const std::string capKey = "capMB=";
        if (option.rfind(capKey, 0) == 0) {
            // capMB=500 gives 500 * 1048576 = 524288000 bytes.
            spec.capBytes = std::strtoull(option.c_str() + capKey.size(), nullptr, 10) * kBytesPerMB;
        }
    }
    spec.root = Trim(value);
    if (spec.root.empty()) return;
    // When a letter occurs twice, the later entry replaces the earlier one, including its cap.
    drives[letter] = spec;
}

// The caller must hold state.mutex. The variable wins whenever it exists, even if it is empty or
// has no usable entry: the file is then not read and the default for C applies.
void LoadLocked(State& state) {
    std::string text;
    if (const char* fromEnvironment = std::getenv(kDrivesVariable)) {
        text = fromEnvironment;
    } else {
        std::ifstream file(ResolveAgainst(state.workingFolder, kDrivesFile));
        if (file) {
            std::ostringstream contents;
            contents << file.rdbuf();
            text = contents.str();
        }
    }
    state.drives = ParseDriveMap(text);
    if (state.drives.empty()) state.drives['C'] = DriveSpec{kDefaultDriveRoot, std::nullopt};
    state.loaded = true;
}

// Returns none for a byte that is no letter and for an unmapped one. The result is a copy, so
// callers may use it after the lock is gone, but changing it does not alter the table.
std::optional<DriveSpec> SpecOf(int letter) {
    const char upper = NormaliseDriveLetter(letter);
    if (upper == 0) return std::nullopt;
    State& state = GetState();
    std::lock_guard guard(state.mutex);
    if (!state.loaded) LoadLocked(state);
    const auto found = state.drives.find(upper);
    if (found == state.drives.end()) return std::nullopt;
    DriveSpec spec = found->second;
    spec.root = ResolveAgainst(state.workingFolder, spec.root);
    return spec;
}

}  // namespace

void SetWorkingFolder(const std::string& folder) {
    State& state = GetState();
    std::lock_guard guard(state.mutex);
    // Leaves a loaded table as it is: drives.conf in the new folder is read only by a later load.
    state.workingFolder = folder.empty() ? "." : folder;
}

std::string WorkingFolder() {
    State& state = GetState();
    std::lock_guard guard(state.mutex);
    return state.workingFolder;
}

std::map<char, DriveSpec> ParseDriveMap(const std::string& text) {
    std::map<char, DriveSpec> drives;
    std::string entry;
    bool inComment = false;
    // The added newline closes the last entry, so text without a final separator is parsed in
    // full. A comment ends at ';' as well as at a line end: "C=/a #x;D=/b" still maps both
    // letters.
    for (const char c : text + "\n") {
        if (c == ';' || c == '\n') {
            ParseEntry(entry, drives);
            entry.clear();
            inComment = false;
        } else if (c == '#') {
            inComment = true;
        } else if (!inComment) {
            entry += c;
        }
    }
    return drives;
}

void LoadDriveMap() {
    State& state = GetState();
    std::lock_guard guard(state.mutex);
    LoadLocked(state);
}

void SetDriveMap(const std::map<char, DriveSpec>& drives) {
    State& state = GetState();
    std::lock_guard guard(state.mutex);
    state.drives.clear();
    // The keys come in ascending order, so if both 'C' and 'c' are given, the lower-case entry is
    // stored last and wins.
    for (const auto& [letter, spec] : drives) {
        const char upper = NormaliseDriveLetter(static_cast<unsigned char>(letter));
        if (upper != 0) state.drives[upper] = spec;
    }
    // Set even for an empty map, so that the next lookup does not load one over it.
    state.loaded = true;
}

void SetDriveCapacity(char letter, std::optional<uint64_t> capBytes) {
    const char upper = NormaliseDriveLetter(static_cast<unsigned char>(letter));
    State& state = GetState();
    std::lock_guard guard(state.mutex);
    if (!state.loaded) LoadLocked(state);
    // A byte that is no letter was folded to 0, which is never a key, so it is ignored like an
    // unmapped letter.
    const auto found = state.drives.find(upper);
    if (found != state.drives.end()) found->second.capBytes = capBytes;
}

char NormaliseDriveLetter(int letter) {
    if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') return static_cast<char>(letter);
    return 0;
}

std::optional<std::string> DriveRoot(int letter) {
    const auto spec = SpecOf(letter);
    if (!spec) return std::nullopt;
    return spec->root;
}

std::string PresentDrives() {
    std::string letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto root = DriveRoot(letter);
        struct stat info {};
        // stat follows links, so a root that is a link to a folder counts as present.
        if (root && stat(root->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) letters += letter;
    }
    return letters;
}

bool GetDriveSpace(int letter, DriveSpace& space) {
    const auto spec = SpecOf(letter);
    if (!spec) return false;
    struct statvfs info {};
    if (statvfs(spec->root.c_str(), &info) != 0) return false;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize.
    space.freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    space.totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    if (spec->capBytes) {
        const uint64_t cap = *spec->capBytes;
        // Walks the whole tree on each query of a capped drive, so the cost grows with the number
        // of files stored.
        const uint64_t used = BytesStoredUnder(spec->root);
        // The comparison prevents unsigned wrap-around: a cap of 500 MB with 120 MB stored leaves
        // 380 MB, while 600 MB stored leaves 0.
        const uint64_t capFree = used >= cap ? 0 : cap - used;
        // Taking the smaller value means a cap can shrink what the host reports but never promise
        // more than it has.
        space.freeBytes = std::min(space.freeBytes, capFree);
        space.totalBytes = std::min(space.totalBytes, cap);
    }
    return true;
}

}  // namespace plat::fs
