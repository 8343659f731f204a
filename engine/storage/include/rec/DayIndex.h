#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/fs/File.h"
#include "rec/RecordPaths.h"

// Day index files: per channel and day, the closed record files grouped by the hour they
// started in. Layout: 24 RecordIndexHour entries (hour 0 first), then RecordIndexEntry records
// in the order the files closed. All functions take the index folder in its Windows form
// (".\INDEX") and refuse it when it does not resolve inside the working folder.
namespace rec {

struct RecordIndexHour {
    int32_t used;    // 1: the hour has records
    int32_t offset;  // file offset of the hour's first RecordIndexEntry
};

struct RecordIndexEntry {
    char driveLetter;  // upper case
    uint8_t recordType;
    uint8_t startHour, startMinute, startSecond;
    uint8_t endHour, endMinute, endSecond;
};
static_assert(sizeof(RecordIndexEntry) == 8);

inline constexpr int kHoursPerDay = 24;
inline constexpr size_t kIndexHourSize = 8;
inline constexpr size_t kIndexEntrySize = sizeof(RecordIndexEntry);
inline constexpr size_t kIndexHeaderSize = kHoursPerDay * kIndexHourSize;  // 192

using IndexHeader = std::array<RecordIndexHour, kHoursPerDay>;

// The record file an entry names (drive from the entry, day and channel from the index file).
std::string RecordFilePathOf(const RecordDay& day, const RecordIndexEntry& entry, int channel);

// Makes a file's data durable through the descriptor given; true on success.
using IndexFlushFunction = std::function<bool(int fd)>;

// Appends the entry of a closed record file to the day file of its start day, creating the
// file when missing, and flushes it to the disk (with `flush` when given, else fdatasync).
// False when the file cannot be opened, written or flushed.
bool AppendDayIndexEntry(const std::string& indexFolder, int channel, const RecordDay& day,
                         const RecordIndexEntry& entry, const IndexFlushFunction& flush = {});

// Reads a day file's header; false when the file is missing or shorter than the header.
bool ReadIndexHeader(const std::string& indexFolder, int channel, const RecordDay& day, IndexHeader& header);

// Walks the entries of one hour of a day file: every entry of the hour from the hour's offset
// to the end of the file, wherever it stands among other hours' entries. The file stays open
// between calls.
class HourIterator {
public:
    bool First(const std::string& indexFolder, int channel, const RecordDay& day, int hour, RecordIndexEntry& entry);
    bool Next(RecordIndexEntry& entry);
    void Close() { file_.Close(); }

private:
    bool ReadEntry(RecordIndexEntry& entry);

    plat::fs::File file_;
    uint64_t at_ = 0;
    uint64_t length_ = 0;
    int hour_ = 0;
};

// Day index files in the folder, by name: all of them, or those of one day. Names that are not
// "YYYY-MM-DD-NN.idx" are never listed.
std::vector<IndexFileName> ListDayIndexFiles(const std::string& indexFolder,
                                             const std::optional<RecordDay>& day = std::nullopt);
// The earliest day that has a day index file.
std::optional<RecordDay> FindOldestDay(const std::string& indexFolder);

// Recycles one hour of a day: in every day file of the day whose hour is in use, the hour is
// marked unused and the record files of its entries (start hour <= hour, from the hour's offset
// to the end of the file) on the enabled drives
// are deleted; files in use stay. After hour 23 the day files go and the emptied day folders
// are removed. enabledDrives: upper-case letters. Returns the record files deleted.
int RecycleDayHour(const std::string& indexFolder, const RecordDay& day, int hour, const std::string& enabledDrives);

// Deletes every day index file of one day; returns how many went.
int DeleteDayIndexFiles(const std::string& indexFolder, const RecordDay& day);

}  // namespace rec
