// A month of recordings on one drive (by default 30 days of 16 channels with 288 files a day
// each, about 140,000 small record files and their day indexes): how long enabling the drive
// takes, how long until every channel has opened its first record file, and how long the
// repair of the older days runs on beside recording.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"
#include "plat/fs/RecordPath.h"
#include "rec/DayIndex.h"
#include "rec/RecordPaths.h"
#include "rec/StorageManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so the manual clock and changes to the system time leave the figures alone.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Replaces a file that is already there. Failures are not reported, and the stream makes no
// folders, so the folder must exist before the call.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A day index as the engine leaves it: each hour pointing at its first entry, then the entries.
std::vector<uint8_t> DayIndexBytes(const std::vector<rec::RecordIndexEntry>& entries) {
    // The header starts zeroed, so a zero first byte in an hour's slot means that the hour has no
    // entry yet. The entries must come in order of start time, for the first one met in an hour is
    // the one its slot keeps.
    std::vector<uint8_t> bytes(rec::kIndexHeaderSize, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Offset of entry i from the start of the file. It holds only while kIndexEntrySize equals
        // the eight bytes appended per entry below.
        const uint32_t at = static_cast<uint32_t>(rec::kIndexHeaderSize + i * rec::kIndexEntrySize);
        // Taken anew for each entry, because the insert at the end of the pass may move the buffer
        // and leave an older pointer dangling.
        uint8_t* hour = bytes.data() + entries[i].startHour * rec::kIndexHourSize;
        if (hour[0] == 0) {
            hour[0] = 1;
            // The offset goes into bytes 4 to 7 of the slot, lowest byte first: 0x0120 is stored
            // as 20 01 00 00.
            for (int b = 0; b < 4; ++b) hour[4 + b] = static_cast<uint8_t>(at >> (8 * b));
        }
        const auto& e = entries[i];
        const uint8_t entry[] = {static_cast<uint8_t>(e.driveLetter), e.recordType, e.startHour, e.startMinute,
                                 e.startSecond, e.endHour, e.endMinute, e.endSecond};
        bytes.insert(bytes.end(), entry, entry + sizeof entry);
    }
    return bytes;
}

// A record file was last written when it closed: its modification time is its end.
void SetClosedAt(const std::string& native, const rec::RecordDay& day, int hour, int minute, int second) {
    // The fields are local time. With tm_isdst at -1, mktime works out for itself whether summer
    // time applies on that day.
    tm local{};
    local.tm_year = day.year - 1900;
    local.tm_mon = day.month - 1;
    local.tm_mday = day.day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    // utimensat takes the access time first and the modification time second; both get the same
    // instant.
    const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    utimensat(AT_FDCWD, native.c_str(), times, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int days = argc > 1 ? std::atoi(argv[1]) : 30;
    const int channels = argc > 2 ? std::atoi(argv[2]) : 16;
    // At 288 files a day each has a slot of 1440 / 288 = 5 minutes, just enough for its length of
    // 4:59. The lower bound keeps the division by filesPerDay from dividing by zero.
    const int filesPerDay = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 288) : 288;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::string folder = argc > 5 ? argv[5] : "/tmp";

    // mkdtemp writes the unique name over the X's in place, so it needs a buffer it may change.
    std::string pattern = folder + "/repair_bench_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::string base = pattern;
    std::filesystem::create_directories(base + "/INDEX");
    std::filesystem::create_directories(base + "/driveC");
    // Folder and drive map are set before the first ToNativePath call and the first
    // StorageManager, since the record paths name drive C and must land in this run's own folder.
    plat::fs::SetWorkingFolder(base);
    plat::fs::SetDriveMap({{'C', {base + "/driveC", std::nullopt}}});
    // Nothing advances this clock: it stands at noon on 31 December 2026 throughout, so the date
    // of the machine has no part in the result.
    plat::ManualClock clock(plat::MakeSystemTime(2026, 12, 31, 12, 0, 0, 0));
    plat::SetLocalClock(&clock);

    // One small closed record file, copied under every name.
    std::vector<uint8_t> recordBytes;
    {
        const std::string path = base + "/template.avi";
        rec::AviFile avi;
        std::vector<uint8_t> chunk(8 + 200, 0x5A);
        chunk[4] = 200;
        // Without its template file the bench would copy nothing and time nothing.
        const bool written =
            avi.Open(path, rec::AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, 352, 288, 25,
                     plat::MakeSystemTime(2026, 12, 1, 0, 0, 0, 0)) &&
            avi.WriteVideoChunk(chunk.data(), true) &&
            avi.Close(plat::MakeSystemTime(2026, 12, 1, 0, 4, 59, 0), false);
        if (!written) {
            std::fprintf(stderr, "the template record file %s cannot be written\n", path.c_str());
            return 1;
        }
        // The bytes are kept in memory and the template is deleted, so it is not left beside the
        // drive's folder.
        std::ifstream in(path, std::ios::binary);
        recordBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
    }
    // Making the files is timed by itself and is not part of any round.
    const auto made = Clock::now();
    size_t files = 0;
    for (int d = 0; d < days; ++d) {
        // With 30 days, d = 0 gives 1 December and d = 29 gives 30 December. More than 30 days
        // would take the day number below 1.
        const rec::RecordDay day{2026, 12, 31 - days + d};
        const bool today = d == days - 1;
        std::filesystem::create_directories(plat::fs::ToNativePath(rec::RecordDayPath('C', day)).value());
        for (int c = 0; c < channels; ++c) {
            std::vector<rec::RecordIndexEntry> entries;
            // The last day made gets half the files: 144 of 288, the last starting at 11:55.
            for (int f = 0; f < (today ? filesPerDay / 2 : filesPerDay); ++f) {
                // At 288 files a day, f = 143 gives minute 715, which is 11:55, and the file ends
                // at 11:59:59.
                const int minuteOfDay = f * (24 * 60 / filesPerDay);
                const auto h = static_cast<uint8_t>(minuteOfDay / 60);
                const auto m = static_cast<uint8_t>(minuteOfDay % 60);
                const std::string native = plat::fs::ToNativePath(rec::RecordFilePath('C', day, h, m, 0, c)).value();
                WriteFile(native, recordBytes);
                // The entry carries the same start as the file's name and the same end as its
                // modification time, so index and files agree. Appending in order of f gives
                // DayIndexBytes the time order it needs.
                entries.push_back({'C', 1, h, m, 0, h, static_cast<uint8_t>(m + 4), 59});
                // Must follow WriteFile, since writing sets the modification time to the present.
                SetClosedAt(native, day, h, m + 4, 59);
                ++files;
            }
            WriteFile(plat::fs::ToNativePath(rec::IndexFilePath(rec::kDefaultIndexFolder, day, c)).value(),
                      DayIndexBytes(entries));
        }
    }
    std::printf("%zu record files in %d days of %d channels made in %.0f ms\n", files, days, channels, MsSince(made));

    // Each round has a storage manager of its own but the same folder, so only the first meets the
    // drive as it was made; later rounds find what the earlier ones left.
    for (int round = 0; round < rounds; ++round) {
        rec::StorageManager storage(rec::StorageSettings{}, [](int, const void*, int) {});
        const int on = 1;
        const auto start = Clock::now();
        storage.EnableDrives("C", &on, 1);
        const double enabled = MsSince(start);
        for (int c = 0; c < channels; ++c) {
            // Round and channel become minute and second: channel 3 in round 0 opens at 12:00:03,
            // so no two files of a channel share a start.
            const SYSTEMTIME at = plat::MakeSystemTime(2026, 12, 31, 12, round, c, 0);
            if (storage.OpenRecordFile(c, at, 1, 25) == nullptr) std::printf("channel %d opened no file\n", c);
        }
        // All three figures count from the same start, so each includes the one before. The time
        // the repair ran on after the channels had opened is the third less the second.
        const double firstFiles = MsSince(start);
        storage.WaitForRepair(600000);
        const double repaired = MsSince(start);
        std::printf("round %d: drive enabled after %.1f ms, first file of every channel after %.1f ms, "
                    "older days repaired after %.1f ms\n",
                    round + 1, enabled, firstFiles, repaired);
    }
    // The clock is a local of main, so the global pointer to it is cleared before it goes.
    plat::SetLocalClock(nullptr);
    std::filesystem::remove_all(base);
    return 0;
}
