// What a copy of a recording's file system taken mid-recording (what its disk had received when
// the power went) still holds: the drive is repaired as a restart repairs it, and each channel's
// last recorded instant is printed as "<channel from 1> <milliseconds since the epoch>", for
// power_cut.py to set against the instant of the cut.
//
// dvr_power_cut_probe <folder>: the folder holds INDEX and the drive C folder, as the
// recording child writes them.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "plat/fs/DriveMap.h"
#include "fmt/AviFile.h"
#include "rec/RecordPaths.h"
#include "rec/StorageManager.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dvr_power_cut_probe <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    plat::fs::SetWorkingFolder(folder);
    plat::fs::SetDriveMap({{'C', {folder + "/C", std::nullopt}}});
    {
        rec::StorageManager storage(rec::StorageSettings{}, [](int, const void*, int) {});
        storage.RecoverDrive('C');
    }
    std::map<int, long long> last;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/C")) {
        const auto name = rec::ParseRecordFileName(entry.path().filename().string());
        if (!entry.is_regular_file() || !name) continue;
        rec::AviFile avi;
        if (!avi.Open(entry.path().string(), rec::AviFile::kRead, 0, 0, 0, 0, 0, {})) continue;
        SYSTEMTIME start, end;
        avi.GetTimes(start, end);
        (void)avi.Close(end, false);  // read only: nothing to lose
        tm local{};
        local.tm_year = end.wYear - 1900;
        local.tm_mon = end.wMonth - 1;
        local.tm_mday = end.wDay;
        local.tm_hour = end.wHour;
        local.tm_min = end.wMinute;
        local.tm_sec = end.wSecond;
        local.tm_isdst = -1;
        const long long ms = static_cast<long long>(mktime(&local)) * 1000 + end.wMilliseconds;
        long long& channelLast = last[name->channel + 1];
        channelLast = std::max(channelLast, ms);
    }
    for (const auto& [channel, ms] : last) std::printf("%d %lld\n", channel, ms);
    return 0;
}
