#pragma once
// Names of the viewer's local recordings and snapshots inside a storage folder.
#include <string>

#include "plat/SystemTime.h"

namespace kvl {

// "Cam%02d--%04d-%02d-%02d-%d-%d-%d.avi": station channel + 1, date, time without leading zeros.
std::string RecordFileName(int stationChannel, const SYSTEMTIME& time);
// "Cam%02d--%04d-%02d-%02d-%02d-%02d-%02d.bmp".
std::string SnapshotFileName(int stationChannel, const SYSTEMTIME& time);

// folder + "/" + name, or empty when the result would not fit a path.
std::string JoinStoragePath(const std::string& folder, const std::string& name);
// The path itself when no file of that name exists, else the first of name_2.ext, name_3.ext ...
// that is free, so a second recording never replaces an earlier one.
std::string FreeVariant(const std::string& path);

bool FolderExists(const std::string& folder);

}  // namespace kvl
