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
[[nodiscard]] bool AppendDayIndexEntry(const std::string& indexFolder, int channel, const RecordDay& day,
                         const RecordIndexEntry& entry, const IndexFlushFunction& flush = {});

// What a day file holds once it has been read and checked.
enum class DayIndexState {
    Missing,  // no file
    Short,    // shorter than its header: a crash cut it while it was created
    Sound,
    Damaged,  // not a day file as this engine writes them; nothing in it can be trusted
};

// A day file read whole: its header and its entries in file order (entry i stands at offset
// kIndexHeaderSize + i * kIndexEntrySize).
struct DayIndexContents {
    IndexHeader header{};
    std::vector<RecordIndexEntry> entries;

    // True when an entry names the record file that starts at the time on the drive.
    bool Lists(char drive, int hour, int minute, int second) const;
};

// Checks the bytes of a day file: whole entries after the header, every hour flag 0 or 1, an
// hour's offset at a whole entry inside the file (an hour in use may point at the end, where a
// crash left its first entry unwritten), and every entry with a drive letter, a record type and
// start and end times a record file can have. Fills contents when sound.
DayIndexState CheckDayIndex(const uint8_t* bytes, size_t size, DayIndexContents& contents);

// Reads and checks a day file with one read; contents are filled when it is sound.
DayIndexState ReadDayIndex(const std::string& indexFolder, int channel, const RecordDay& day,
                           DayIndexContents& contents);

// Reads a day file's header; false when the file is missing, shorter than the header or damaged.
bool ReadIndexHeader(const std::string& indexFolder, int channel, const RecordDay& day, IndexHeader& header);

// Moves a day file aside, beside its place, as "<name>.damaged" (or "-2", "-3"... when taken);
// the next entry of the day then starts a new file. The native path it went to, none when it
// could not be moved.
[[nodiscard]] std::optional<std::string> SetDayIndexAside(const std::string& indexFolder, int channel,
                                                         const RecordDay& day);

// Writes the day file anew with the entries it holds and the given ones, each record file once,
// in start order, each hour pointing at its first entry. The file is replaced whole (written
// beside it, then renamed), so a reader sees the old file or the new one. False when it could
// not be written.
[[nodiscard]] bool MergeDayIndexEntries(const std::string& indexFolder, int channel, const RecordDay& day,
                          const std::vector<RecordIndexEntry>& entries);

// Appends the entry unless the day file already names its record file, in one step with
// respect to the other writers of this process. False when it could not be written, or the file
// is damaged.
[[nodiscard]] bool AppendDayIndexEntryUnlessListed(const std::string& indexFolder, int channel, const RecordDay& day,
                                     const RecordIndexEntry& entry);

// Writes the entry over the one naming the same record file (drive and start), in place, and
// flushes it: a record file mended shorter keeps its place in the day. False when the day file
// names no such file, is damaged or cannot be written.
[[nodiscard]] bool ReplaceDayIndexEntry(const std::string& indexFolder, int channel, const RecordDay& day,
                          const RecordIndexEntry& entry);

// Walks the entries of one hour of a day file: every entry of the hour from the hour's offset
// to the end of the file, wherever it stands among other hours' entries. The file is read once,
// at First; a damaged file has no entries.
class HourIterator {
public:
    bool First(const std::string& indexFolder, int channel, const RecordDay& day, int hour, RecordIndexEntry& entry);
    bool Next(RecordIndexEntry& entry);
    void Close() { contents_.entries.clear(); }

private:
    DayIndexContents contents_;
    size_t next_ = 0;
    int hour_ = 0;
};

// Day index files in the folder, by name: all of them, or those of one day. Names that are not
// "YYYY-MM-DD-NN.idx" are never listed.
std::vector<IndexFileName> ListDayIndexFiles(const std::string& indexFolder,
                                             const std::optional<RecordDay>& day = std::nullopt);
// The earliest day that has a day index file.
std::optional<RecordDay> FindOldestDay(const std::string& indexFolder);

// Told of each deletion of a recording or day folder recycling tries: the drive, the operation,
// the path and errno (0 when it succeeded). Files in use are skipped and not told of.
using DeletionNote = std::function<void(char drive, const char* operation, const std::string& path, int error)>;

// Recycles one hour of a day: in every day file of the day whose hour is in use, the hour is
// marked unused and the record files of its entries (start hour <= hour, from the hour's offset
// to the end of the file) on the enabled drives
// are deleted; files in use stay. After hour 23 the day files go and the emptied day folders
// are removed. enabledDrives: upper-case letters. Returns the record files deleted.
int RecycleDayHour(const std::string& indexFolder, const RecordDay& day, int hour, const std::string& enabledDrives,
                   const DeletionNote& note = {});
// Removes a day folder once it is empty; a failure other than what is left in it goes to the note.
void RemoveDayFolder(char drive, const std::string& nativeFolder, const DeletionNote& note);

// Deletes every day index file of one day; returns how many went.
int DeleteDayIndexFiles(const std::string& indexFolder, const RecordDay& day);

}  // namespace rec
