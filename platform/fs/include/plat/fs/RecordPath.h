#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace plat::fs {

// Paths travel through the engine in the Windows forms the record formats use
// ("E:\DVR_FILES\2009-03-14\...avi", ".\INDEX\2009-03-14-01.idx") and become native paths here
// only. A path is refused (none) when it names an unmapped drive, is absolute without a drive,
// or holds a "..", empty, "/"-bearing or ':'-bearing component, so that text from outside can
// never reach a folder beyond its drive or the working folder.
std::optional<std::string> ToNativePath(std::string_view windowsPath);

// Drive letter of "X:\..." (upper case), or 0 for relative paths and anything else.
char DriveLetterOf(std::string_view windowsPath);

}  // namespace plat::fs
