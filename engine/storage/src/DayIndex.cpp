#include "rec/DayIndex.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "plat/fs/FileOps.h"
#include "plat/fs/RecordPath.h"
#include "rec/RiffIo.h"

namespace rec {
namespace {

using plat::fs::File;

constexpr int32_t kHourUsed = 1;

// Capture threads append while the disk-check thread clears hours of the same files; one lock
// keeps each read-modify-write of a header whole.
std::mutex& IndexWriteLock() {
    static std::mutex lock;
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

bool DeleteRecordFile(const RecordDay& day, const RecordIndexEntry& entry, int channel) {
    const auto native = plat::fs::ToNativePath(RecordFilePathOf(day, entry, channel));
    return native && plat::fs::RemoveFile(*native);
}

void RemoveDayFolderIfEmpty(char drive, const RecordDay& day) {
    if (const auto native = plat::fs::ToNativePath(RecordDayPath(drive, day))) plat::fs::RemoveEmptyDirectory(*native);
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

bool ReadIndexHeader(const std::string& indexFolder, int channel, const RecordDay& day, IndexHeader& header) {
    const auto path = NativeIndexPath(indexFolder, day, channel);
    File file;
    return path && file.Open(*path, File::Mode::Read) && ReadHeaderFrom(file, header);
}

bool HourIterator::First(const std::string& indexFolder, int channel, const RecordDay& day, int hour,
                         RecordIndexEntry& entry) {
    Close();
    const auto path = NativeIndexPath(indexFolder, day, channel);
    IndexHeader header;
    if (hour < 0 || hour >= kHoursPerDay || !path || !file_.Open(*path, File::Mode::Read) ||
        !ReadHeaderFrom(file_, header)) {
        Close();
        return false;
    }
    length_ = file_.Size().value_or(0);
    hour_ = hour;
    if (header[hour].used == 0 || !IsEntryOffset(header[hour].offset, length_)) {
        Close();
        return false;
    }
    at_ = static_cast<uint64_t>(header[hour].offset);
    return ReadEntry(entry);
}

bool HourIterator::Next(RecordIndexEntry& entry) { return file_.IsOpen() && ReadEntry(entry); }

bool HourIterator::ReadEntry(RecordIndexEntry& entry) {
    // Entries of an hour follow each other while the clock runs forward; after a step back, or
    // when a crashed file is indexed at start, more of them come after other hours' entries.
    uint8_t bytes[kIndexEntrySize];
    while (at_ + kIndexEntrySize <= length_ && file_.ReadAt(at_, bytes, sizeof bytes)) {
        at_ += kIndexEntrySize;
        const RecordIndexEntry read = GetEntry(bytes);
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

int RecycleDayHour(const std::string& indexFolder, const RecordDay& day, int hour, const std::string& enabledDrives) {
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
            if (DeleteRecordFile(day, entry, name.channel)) ++deleted;
        }
    }
    if (hour == kHoursPerDay - 1) {
        DeleteDayIndexFiles(indexFolder, day);
        if (lastDrive != 0 && enabledDrives.find(lastDrive) != std::string::npos) {
            RemoveDayFolderIfEmpty(lastDrive, day);
        } else {
            for (const char drive : enabledDrives) RemoveDayFolderIfEmpty(drive, day);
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
    return deleted;
}

}  // namespace rec
