/*
 * Builds names and paths for recordings and snapshots and checks the disk for them. A name is
 * joined to its folder, then FreeVariant can pick an unused path; both path steps return an empty
 * string on failure.
 */
#include "channels/LocalFiles.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

namespace kvl {

// Time parts are unpadded here, unlike in the snapshot name: 10:20:01 ends the name with
// 10-20-1.avi.
std::string RecordFileName(int stationChannel, const SYSTEMTIME& t) {
    char name[64];
    std::snprintf(name, sizeof name, "Cam%02d--%04d-%02d-%02d-%d-%d-%d.avi", stationChannel + 1, t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond);
    return name;
}

std::string SnapshotFileName(int stationChannel, const SYSTEMTIME& t) {
    char name[64];
    std::snprintf(name, sizeof name, "Cam%02d--%04d-%02d-%02d-%02d-%02d-%02d.bmp", stationChannel + 1, t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return name;
}

std::string JoinStoragePath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    // PATH_MAX counts the terminating null, so a path of exactly that length is refused too.
    if (path.size() >= PATH_MAX) return {};
    return path;
}

// A taken a.bmp gives a_2.bmp, then a_3.bmp, up to a_9999.bmp. Nothing is reserved, so another
// process can still take the name before the file is created.
std::string FreeVariant(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return path;
    const size_t dot = path.rfind('.');
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    for (int n = 2; n < 10000; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (::stat(candidate.c_str(), &st) != 0) return candidate;
    }
    return {};
}

bool FolderExists(const std::string& folder) {
    struct stat st;
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kvl
