#include "rec/DayIndex.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <tuple>

#include "plat/fs/FileOps.h"
#include "plat/fs/RecordPath.h"
#include "fmt/RiffIo.h"

namespace rec {
namespace {

using plat::fs::File;

constexpr int32_t kHourUsed = 1;

// Capture threads append while the disk-check thread clears hours of the same files; one lock
// keeps each read-modify-write of a header whole, and lets a reader see whole entries only. It
// is re-entrant so that a check and the append it allows are one step.
std::recursive_mutex& IndexWriteLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::optional<std::string> NativeIndexPath(const std::string& indexFolder, const RecordDay& day, int channel) {
    return plat::fs::ToNativePath(IndexFilePath(indexFolder, day, channel));
}

void PutHour(uint8_t* at, const RecordIndexHour& hour) {
    riff::Put32(at, static_cast<uint32_t>(hour.used));
    riff::Put32(at + 4, static_cast<uint32_t>(hour.offset));
}

RecordIndexHour GetHour(const uint8_t* at) {
    return {static_cast<int32_t>(riff::Get32(at)), static_cast<int32_t>(riff::Get32(at + 4))};
}

void PutEntry(uint8_t* at, const RecordIndexEntry& entry) {
    const uint8_t bytes[kIndexEntrySize] = {static_cast<uint8_t>(entry.driveLetter), entry.recordType,
                                            entry.startHour, entry.startMinute, entry.startSecond,
                                            entry.endHour, entry.endMinute, entry.endSecond};
    std::copy(bytes, bytes + kIndexEntrySize, at);
}

RecordIndexEntry GetEntry(const uint8_t* at) {
    return {static_cast<char>(at[0]), at[1], at[2], at[3], at[4], at[5], at[6], at[7]};
}

bool ReadHeaderFrom(File& file, IndexHeader& header) {
    uint8_t bytes[kIndexHeaderSize];
    if (!file.ReadAt(0, bytes, sizeof bytes)) return false;
    for (int h = 0; h < kHoursPerDay; ++h) header[h] = GetHour(bytes + h * kIndexHourSize);
    return true;
}

// An hour offset is trusted only when it points at a whole entry inside the file.
bool IsEntryOffset(int64_t offset, uint64_t length) {
    return offset >= static_cast<int64_t>(kIndexHeaderSize) &&
           (offset - static_cast<int64_t>(kIndexHeaderSize)) % static_cast<int64_t>(kIndexEntrySize) == 0 &&
           static_cast<uint64_t>(offset) + kIndexEntrySize <= length;
}

constexpr uint8_t kHighestRecordType = 3;  // KVL_RECORD_ALARM

bool IsDriveLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

bool IsClockTime(int hour, int minute, int second) { return hour < kHoursPerDay && minute < 60 && second < 60; }

bool IsSoundEntry(const RecordIndexEntry& entry) {
    return IsDriveLetter(entry.driveLetter) && entry.recordType <= kHighestRecordType &&
           IsClockTime(entry.startHour, entry.startMinute, entry.startSecond) &&
           IsClockTime(entry.endHour, entry.endMinute, entry.endSecond);
}

bool SameRecordFile(const RecordIndexEntry& a, const RecordIndexEntry& b) {
    return a.driveLetter == b.driveLetter && a.startHour == b.startHour && a.startMinute == b.startMinute &&
           a.startSecond == b.startSecond;
}

// The whole file, read under the index lock so that no half-written entry is seen.
DayIndexState ReadDayIndexAt(const std::string& nativePath, DayIndexContents& contents) {
    File file;
    if (!file.Open(nativePath, File::Mode::Read)) {
        return plat::fs::KindOf(nativePath) == plat::fs::EntryKind::Missing ? DayIndexState::Missing
                                                                            : DayIndexState::Damaged;
    }
    const auto length = file.Size();
    if (!length) return DayIndexState::Damaged;
    // A day holds at most one file per second on each drive; anything far larger is not a day file.
    constexpr uint64_t kLargestDayFile = kIndexHeaderSize + 26ull * 86400 * kIndexEntrySize;
    if (*length > kLargestDayFile) return DayIndexState::Damaged;
    std::vector<uint8_t> bytes(static_cast<size_t>(*length));
    if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size())) return DayIndexState::Damaged;
    return CheckDayIndex(bytes.data(), bytes.size(), contents);
}

bool WriteWholeFile(const std::string& nativePath, const std::vector<uint8_t>& bytes) {
    const std::string temporary = nativePath + ".new";
    File file;
    if (!file.Open(temporary, File::Mode::CreateTruncate)) return false;
    const bool written = file.WriteAt(0, bytes.data(), bytes.size()) && file.Flush();
    const bool closed = file.Close();
    if (!written || !closed || !plat::fs::RenameOver(temporary, nativePath)) {
        (void)plat::fs::RemoveFile(temporary);  // the failure is returned; a stale copy is rewritten next time
        return false;
    }
    return true;
}

// Deletes a recording and tells the note how it went; one already gone or in use is not told of.
bool RemoveRecording(char drive, const std::string& native, const DeletionNote& note) {
    const bool removed = plat::fs::RemoveFile(native);
    const int error = removed ? 0 : errno;
    if (note && error != ENOENT && error != EBUSY) note(drive, "unlink", native, error);
    return removed;
}

}  // namespace

void RemoveDayFolder(char drive, const std::string& native, const DeletionNote& note) {
    if (plat::fs::RemoveEmptyDirectory(native) || !note) return;
    // What is not a recording keeps the folder; a folder gone already needs nothing.
    if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT && errno != EBUSY) note(drive, "rmdir", native, errno);
}

namespace {

bool DeleteRecordFile(const RecordDay& day, const RecordIndexEntry& entry, int channel, const DeletionNote& note) {
    const auto native = plat::fs::ToNativePath(RecordFilePathOf(day, entry, channel));
    return native && RemoveRecording(entry.driveLetter, *native, note);
}

// Once a day's last hour is recycled, the record files the repair pass set aside as unreadable
// go with it; what is not a recording stays, and keeps the folder.
void RemoveDayFolderIfEmpty(char drive, const RecordDay& day, const DeletionNote& note) {
    const auto native = plat::fs::ToNativePath(RecordDayPath(drive, day));
    if (!native) return;
    for (const auto& file : plat::fs::ListDirectory(*native)) {
        const auto name = ParseSetAsideRecordFileName(file.name);
        if (file.kind == plat::fs::EntryKind::File && name && name->day == day)
            RemoveRecording(drive, *native + "/" + file.name, note);
    }
    RemoveDayFolder(drive, *native, note);
}

}  // namespace

std::string RecordFilePathOf(const RecordDay& day, const RecordIndexEntry& entry, int channel) {
    return RecordFilePath(entry.driveLetter, day, entry.startHour, entry.startMinute, entry.startSecond, channel);
}

bool AppendDayIndexEntry(const std::string& indexFolder, int channel, const RecordDay& day,
                         const RecordIndexEntry& entry, const IndexFlushFunction& flush) {
    const auto path = NativeIndexPath(indexFolder, day, channel);
    if (!path || entry.startHour >= kHoursPerDay) return false;
    std::unique_lock guard(IndexWriteLock());
    File file;
    if (!file.Open(*path, File::Mode::ReadWrite)) return false;
    const auto length = file.Size();
    if (!length) return false;

    uint64_t appendAt = *length;
    const size_t hourAt = entry.startHour * kIndexHourSize;
    if (*length < kIndexHeaderSize) {
        // New (or cut short) file: a fresh header with only this hour in use.
        uint8_t header[kIndexHeaderSize] = {};
        PutHour(header + hourAt, {kHourUsed, static_cast<int32_t>(kIndexHeaderSize)});
        if (!file.WriteAt(0, header, sizeof header)) return false;
        appendAt = kIndexHeaderSize;
    } else {
        IndexHeader header;
        if (!ReadHeaderFrom(file, header)) return false;
        if (header[entry.startHour].used == 0) {
            uint8_t hour[kIndexHourSize];
            PutHour(hour, {kHourUsed, static_cast<int32_t>(appendAt)});
            if (!file.WriteAt(hourAt, hour, sizeof hour)) return false;
        }
    }
    uint8_t bytes[kIndexEntrySize];
    PutEntry(bytes, entry);
    if (!file.WriteAt(appendAt, bytes, sizeof bytes)) return false;
    // On the disk at once, so that a power cut cannot lose the entries of files already closed;
    // other channels' appends need not wait for it.
    guard.unlock();
    if (!flush) return file.Flush();
    const int fd = file.DuplicateHandle();
    const bool flushed = fd >= 0 && flush(fd);
    if (fd >= 0) close(fd);
    return flushed;
}

bool DayIndexContents::Lists(char drive, int hour, int minute, int second) const {
    return std::any_of(entries.begin(), entries.end(), [&](const RecordIndexEntry& entry) {
        return entry.driveLetter == drive && entry.startHour == hour && entry.startMinute == minute &&
               entry.startSecond == second;
    });
}

DayIndexState CheckDayIndex(const uint8_t* bytes, size_t size, DayIndexContents& contents) {
    if (size < kIndexHeaderSize) {
        // A file cut short keeps whole hour slots as they were written: a flag of 0 or 1 and an
        // offset at an entry (0 for an hour never used). Anything else was never a day file.
        for (size_t at = 0; at + kIndexHourSize <= size; at += kIndexHourSize) {
            const RecordIndexHour hour = GetHour(bytes + at);
            const bool atEntry = hour.offset >= static_cast<int32_t>(kIndexHeaderSize) &&
                                 (hour.offset - static_cast<int32_t>(kIndexHeaderSize)) % static_cast<int32_t>(kIndexEntrySize) == 0;
            const bool free = hour.used == 0 && (hour.offset == 0 || atEntry);
            if (!free && !(hour.used == kHourUsed && atEntry)) return DayIndexState::Damaged;
        }
        return DayIndexState::Short;
    }
    if ((size - kIndexHeaderSize) % kIndexEntrySize != 0) return DayIndexState::Damaged;
    DayIndexContents read;
    for (int h = 0; h < kHoursPerDay; ++h) {
        const RecordIndexHour hour = GetHour(bytes + h * kIndexHourSize);
        // Recycling clears the flag and keeps the offset; a fresh header has 0 there.
        const bool offsetFits = IsEntryOffset(hour.offset, size) || (hour.used == 0 && hour.offset == 0) ||
                                (hour.used == kHourUsed && static_cast<uint64_t>(hour.offset) == size &&
                                 IsEntryOffset(hour.offset, size + kIndexEntrySize));
        if ((hour.used != 0 && hour.used != kHourUsed) || !offsetFits) return DayIndexState::Damaged;
        read.header[h] = hour;
    }
    read.entries.reserve((size - kIndexHeaderSize) / kIndexEntrySize);
    for (size_t at = kIndexHeaderSize; at < size; at += kIndexEntrySize) {
        const RecordIndexEntry entry = GetEntry(bytes + at);
        if (!IsSoundEntry(entry)) return DayIndexState::Damaged;
        read.entries.push_back(entry);
    }
    contents = std::move(read);
    return DayIndexState::Sound;
}

DayIndexState ReadDayIndex(const std::string& indexFolder, int channel, const RecordDay& day,
                           DayIndexContents& contents) {
    const auto path = NativeIndexPath(indexFolder, day, channel);
    if (!path) return DayIndexState::Missing;
    std::lock_guard guard(IndexWriteLock());
    return ReadDayIndexAt(*path, contents);
}

bool ReadIndexHeader(const std::string& indexFolder, int channel, const RecordDay& day, IndexHeader& header) {
    DayIndexContents contents;
    if (ReadDayIndex(indexFolder, channel, day, contents) != DayIndexState::Sound) return false;
    header = contents.header;
    return true;
}

std::optional<std::string> SetDayIndexAside(const std::string& indexFolder, int channel, const RecordDay& day) {
    const auto path = NativeIndexPath(indexFolder, day, channel);
    if (!path) return std::nullopt;
    std::lock_guard guard(IndexWriteLock());
    return plat::fs::SetFileAside(*path);
}

namespace {

// Calls change(path, state, contents) with the day file read under the write lock, so that
// nothing comes between the read and the write; false, with nothing written, when the file has
// no path or is damaged.
template <typename Change>
bool ChangeDayIndex(const std::string& indexFolder, int channel, const RecordDay& day, Change change) {
    const auto path = NativeIndexPath(indexFolder, day, channel);
    if (!path) return false;
    std::lock_guard guard(IndexWriteLock());
    DayIndexContents current;
    const DayIndexState state = ReadDayIndexAt(*path, current);
    if (state == DayIndexState::Damaged) return false;
    return change(*path, state, current);
}

}  // namespace

bool MergeDayIndexEntries(const std::string& indexFolder, int channel, const RecordDay& day,
                          const std::vector<RecordIndexEntry>& entries) {
    auto merge = [&](const std::string& path, DayIndexState, const DayIndexContents& current) {
        std::vector<RecordIndexEntry> merged = current.entries;
        for (const RecordIndexEntry& entry : entries) {
            if (!IsSoundEntry(entry)) continue;
            const bool known = std::any_of(merged.begin(), merged.end(),
                                           [&](const RecordIndexEntry& m) { return SameRecordFile(m, entry); });
            if (!known) merged.push_back(entry);
        }
        if (merged.empty()) return true;
        std::stable_sort(merged.begin(), merged.end(), [](const RecordIndexEntry& a, const RecordIndexEntry& b) {
            return std::tie(a.startHour, a.startMinute, a.startSecond) < std::tie(b.startHour, b.startMinute, b.startSecond);
        });
        std::vector<uint8_t> bytes(kIndexHeaderSize + merged.size() * kIndexEntrySize, 0);
        for (size_t i = 0; i < merged.size(); ++i) {
            const size_t at = kIndexHeaderSize + i * kIndexEntrySize;
            PutEntry(bytes.data() + at, merged[i]);
            uint8_t* hour = bytes.data() + merged[i].startHour * kIndexHourSize;
            if (GetHour(hour).used == 0) PutHour(hour, {kHourUsed, static_cast<int32_t>(at)});
        }
        return WriteWholeFile(path, bytes);
    };
    return ChangeDayIndex(indexFolder, channel, day, merge);
}

bool AppendDayIndexEntryUnlessListed(const std::string& indexFolder, int channel, const RecordDay& day,
                                     const RecordIndexEntry& entry) {
    return ChangeDayIndex(indexFolder, channel, day,
                          [&](const std::string&, DayIndexState state, const DayIndexContents& current) {
                              if (state == DayIndexState::Sound &&
                                  current.Lists(entry.driveLetter, entry.startHour, entry.startMinute,
                                                entry.startSecond)) {
                                  return true;
                              }
                              return AppendDayIndexEntry(indexFolder, channel, day, entry);
                          });
}

bool ReplaceDayIndexEntry(const std::string& indexFolder, int channel, const RecordDay& day,
                          const RecordIndexEntry& entry) {
    if (!IsSoundEntry(entry)) return false;
    return ChangeDayIndex(indexFolder, channel, day,
                          [&](const std::string& path, DayIndexState state, const DayIndexContents& current) {
                              if (state != DayIndexState::Sound) return false;
                              bool written = false;
                              File file;
                              for (size_t i = 0; i < current.entries.size(); ++i) {
                                  if (!SameRecordFile(current.entries[i], entry)) continue;
                                  if (!file.IsOpen() && !file.Open(path, File::Mode::ReadWrite)) return false;
                                  uint8_t bytes[kIndexEntrySize];
                                  PutEntry(bytes, entry);
                                  if (!file.WriteAt(kIndexHeaderSize + i * kIndexEntrySize, bytes, sizeof bytes)) {
                                      return false;
                                  }
                                  written = true;
                              }
                              return written && file.Flush();
                          });
}

bool HourIterator::First(const std::string& indexFolder, int channel, const RecordDay& day, int hour,
                         RecordIndexEntry& entry) {
    Close();
    next_ = 0;
    hour_ = hour;
    if (hour < 0 || hour >= kHoursPerDay ||
        ReadDayIndex(indexFolder, channel, day, contents_) != DayIndexState::Sound) {
        Close();
        return false;
    }
    const RecordIndexHour& header = contents_.header[hour];
    if (header.used == 0 || static_cast<size_t>(header.offset) >= kIndexHeaderSize + contents_.entries.size() * kIndexEntrySize) {
        Close();
        return false;
    }
    next_ = (static_cast<size_t>(header.offset) - kIndexHeaderSize) / kIndexEntrySize;
    return Next(entry);
}

bool HourIterator::Next(RecordIndexEntry& entry) {
    // Entries of an hour follow each other while the clock runs forward; after a step back, or
    // when a crashed file is indexed at start, more of them come after other hours' entries.
    while (next_ < contents_.entries.size()) {
        const RecordIndexEntry& read = contents_.entries[next_++];
        if (read.startHour == hour_) {
            entry = read;
            return true;
        }
    }
    Close();
    return false;
}

std::vector<IndexFileName> ListDayIndexFiles(const std::string& indexFolder, const std::optional<RecordDay>& day) {
    std::vector<IndexFileName> files;
    const auto folder = plat::fs::ToNativePath(indexFolder);
    if (!folder) return files;
    for (const auto& entry : plat::fs::ListDirectory(*folder)) {
        if (entry.kind != plat::fs::EntryKind::File) continue;
        const auto name = ParseIndexFileName(entry.name);
        if (name && (!day || name->day == *day)) files.push_back(*name);
    }
    return files;
}

std::optional<RecordDay> FindOldestDay(const std::string& indexFolder) {
    std::optional<RecordDay> oldest;
    for (const auto& file : ListDayIndexFiles(indexFolder)) {
        if (!oldest || file.day < *oldest) oldest = file.day;
    }
    return oldest;
}

int RecycleDayHour(const std::string& indexFolder, const RecordDay& day, int hour, const std::string& enabledDrives,
                   const DeletionNote& note) {
    if (hour < 0 || hour >= kHoursPerDay) return 0;
    int deleted = 0;
    char lastDrive = 0;
    for (const auto& name : ListDayIndexFiles(indexFolder, day)) {
        const auto path = NativeIndexPath(indexFolder, day, name.channel);
        if (!path) continue;
        std::lock_guard guard(IndexWriteLock());
        File file;
        IndexHeader header;
        if (!file.Open(*path, File::Mode::ReadWrite) || !ReadHeaderFrom(file, header)) continue;
        if (header[hour].used != kHourUsed) continue;
        uint8_t cleared[kIndexHourSize];
        PutHour(cleared, {0, header[hour].offset});
        if (!file.WriteAt(hour * kIndexHourSize, cleared, sizeof cleared)) continue;

        const uint64_t length = file.Size().value_or(0);
        if (!IsEntryOffset(header[hour].offset, length)) continue;
        uint8_t bytes[kIndexEntrySize];
        for (uint64_t at = static_cast<uint64_t>(header[hour].offset);
             at + kIndexEntrySize <= length && file.ReadAt(at, bytes, sizeof bytes); at += kIndexEntrySize) {
            const RecordIndexEntry entry = GetEntry(bytes);
            if (entry.startHour > hour) continue;  // later hours' entries can precede more of this one
            lastDrive = entry.driveLetter;
            // Only drives of the table, enabled: a letter read from the file reaches no other folder.
            if (enabledDrives.find(entry.driveLetter) == std::string::npos) continue;
            if (DeleteRecordFile(day, entry, name.channel, note)) ++deleted;
        }
    }
    if (hour == kHoursPerDay - 1) {
        DeleteDayIndexFiles(indexFolder, day);
        if (lastDrive != 0 && enabledDrives.find(lastDrive) != std::string::npos) {
            RemoveDayFolderIfEmpty(lastDrive, day, note);
        } else {
            for (const char drive : enabledDrives) RemoveDayFolderIfEmpty(drive, day, note);
        }
    }
    return deleted;
}

int DeleteDayIndexFiles(const std::string& indexFolder, const RecordDay& day) {
    int deleted = 0;
    for (const auto& name : ListDayIndexFiles(indexFolder, day)) {
        const auto path = NativeIndexPath(indexFolder, day, name.channel);
        std::lock_guard guard(IndexWriteLock());
        if (path && plat::fs::RemoveFile(*path)) ++deleted;
    }
    // The damaged copies kept of this day's files go with them, and those of older days, whose
    // recordings went before: nothing is left that no search or recycling looks at.
    if (const auto folder = plat::fs::ToNativePath(indexFolder)) {
        for (const auto& entry : plat::fs::ListDirectory(*folder)) {
            const auto name = ParseSetAsideIndexFileName(entry.name);
            if (entry.kind == plat::fs::EntryKind::File && name && !(day < name->day)) {
                (void)plat::fs::RemoveFile(*folder + "/" + entry.name);  // tried again at the next day's pass
            }
        }
    }
    return deleted;
}

}  // namespace rec
