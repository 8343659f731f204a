// Finishing and indexing the record files a killed engine left behind, and rebuilding the day
// indexes that were damaged.
#include "StorageRecovery.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>

#include "codec/PictureHeader.h"
#include "plat/fs/File.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/OpenFiles.h"
#include "plat/fs/RecordPath.h"
#include "fmt/AviLayout.h"
#include "fmt/RiffIo.h"

namespace rec {
namespace {

constexpr uint8_t kRecoveredRecordType = 1;  // normal: a killed writer leaves no trailer to tell
constexpr uint32_t kLargestChunk = 524288;   // a picture never exceeds its one-second packet

std::optional<SYSTEMTIME> PictureTime(const uint8_t* picture, uint32_t size) {
    constexpr uint32_t kTimeEnd = 16;
    if (size < kTimeEnd) return std::nullopt;
    return codec::ReadPictureTime(picture);
}

// The time file changes are stamped with. A file written before a pass began never shows a
// later time; one written after it may show a time up to a clock tick earlier, where only the
// index's own check keeps it from being entered twice.
int64_t FileClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

struct FileFacts {
    uint64_t size = 0;
    int64_t changedNs = 0;
};

std::optional<FileFacts> RegularFileFacts(const std::string& native) {
    struct stat info {};
    if (lstat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileFacts{static_cast<uint64_t>(info.st_size),
                     int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// True when the file has the record file's header and at least one whole chunk after it: what
// finishing the file can keep. Read only, so that a file with nothing to keep stays as it is.
bool HasWholeChunk(const std::string& native) {
    using riff::Get32;
    plat::fs::File file;
    if (!file.Open(native, plat::fs::File::Mode::Read)) return false;
    const auto size = file.Size();
    uint8_t header[avi::kHeaderSize];
    uint8_t head[riff::kChunkHeadSize];
    if (!size || *size < avi::kHeaderSize + sizeof head || !file.ReadAt(0, header, sizeof header) ||
        !file.ReadAt(avi::kHeaderSize, head, sizeof head)) {
        return false;
    }
    if (Get32(header) != avi::kRiff || Get32(header + 8) != avi::kAvi || Get32(header + avi::kMoviListAt) != avi::kList ||
        Get32(header + avi::kMoviFourCCAt) != avi::kMovi) {
        return false;
    }
    const uint32_t fourCC = Get32(head);
    const uint32_t chunkSize = Get32(head + 4);
    return (fourCC == avi::kVideoChunk || fourCC == avi::kAudioChunk) && chunkSize <= kLargestChunk &&
           avi::kHeaderSize + sizeof head + chunkSize <= *size;
}

// What a record file's header tells of its writer: the final sizes are written only at close.
enum class HeaderShape {
    None,      // no record file header
    LeftOpen,  // its writer never closed it
    Closed,    // as long as the header claims, or longer
    CutShort,  // closed, and shorter now than the header claims
};

HeaderShape ShapeOf(const std::string& native, uint64_t size) {
    using riff::Get32;
    plat::fs::File file;
    uint8_t header[avi::kHeaderSize];
    if (size < avi::kHeaderSize || !file.Open(native, plat::fs::File::Mode::Read) ||
        !file.ReadAt(0, header, sizeof header) || Get32(header) != avi::kRiff || Get32(header + 8) != avi::kAvi ||
        Get32(header + avi::kMoviListAt) != avi::kList || Get32(header + avi::kMoviFourCCAt) != avi::kMovi) {
        return HeaderShape::None;
    }
    const uint32_t riffSize = Get32(header + avi::kRiffSizeAt);
    if (riffSize == 0) return HeaderShape::LeftOpen;
    return uint64_t{riffSize} + riff::kChunkHeadSize > size ? HeaderShape::CutShort : HeaderShape::Closed;
}

// A mended file goes to the disk before its day index entry says what it holds.
void FlushFile(const std::string& native) {
    plat::fs::File file;
    // Best effort: a drive that cannot flush fails the writes that follow, and those are reported.
    if (file.Open(native, plat::fs::File::Mode::Read)) (void)file.Flush();
}

// True when the file was last changed as it closed: its change time, in local time, is its day
// and within a couple of minutes of the end its day index entry gives. Such a file has not been
// cut since, and its header need not be read; a cut, a copy or a repair changes the time.
bool UnchangedSinceClose(const RecordDay& day, const RecordIndexEntry& entry, int64_t changedNs) {
    constexpr int kCloseSlackSeconds = 120;
    const time_t changed = static_cast<time_t>(changedNs / 1000000000);
    tm local{};
    if (localtime_r(&changed, &local) == nullptr || local.tm_year + 1900 != day.year || local.tm_mon + 1 != day.month ||
        local.tm_mday != day.day) {
        return false;
    }
    const int changedSecond = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    const int endSecond = (entry.endHour * 60 + entry.endMinute) * 60 + entry.endSecond;
    return changedSecond >= endSecond - kCloseSlackSeconds && changedSecond <= endSecond + kCloseSlackSeconds;
}

int64_t Ticks(const SYSTEMTIME& time) { return static_cast<int64_t>(plat::SystemTimeToFileTime(time)); }

RecordIndexEntry EntryOf(char letter, uint8_t recordType, const RecordFileName& name, const SYSTEMTIME& end) {
    return {letter,
            recordType,
            static_cast<uint8_t>(name.hour),
            static_cast<uint8_t>(name.minute),
            static_cast<uint8_t>(name.second),
            static_cast<uint8_t>(end.wHour),
            static_cast<uint8_t>(end.wMinute),
            static_cast<uint8_t>(end.wSecond)};
}

// The entry of a record file that was closed in order, none when it was not.
std::optional<RecordIndexEntry> ClosedFileEntry(char letter, const RecordFileName& name, const std::string& native) {
    AviFile avi;
    if (!avi.Open(native, AviFile::kRead, 0, 0, 0, 0, 0, {})) return std::nullopt;
    SYSTEMTIME start, end;
    avi.GetTimes(start, end);
    const uint8_t recordType = avi.RecordType();
    (void)avi.Close(end, false);  // read only: nothing to lose
    return EntryOf(letter, recordType, name, end);
}

std::string FileNameOf(const std::string& native) {
    const auto slash = native.rfind('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

// The day files of each day, by channel.
std::map<RecordDay, std::vector<int>> IndexedChannels(const std::string& indexFolder, int channelCount) {
    std::map<RecordDay, std::vector<int>> days;
    for (const auto& name : ListDayIndexFiles(indexFolder)) {
        if (name.channel < channelCount) days[name.day].push_back(name.channel);
    }
    return days;
}

}  // namespace

StorageRecovery::StorageRecovery(std::string indexFolder, int channelCount, std::string tableLetters,
                                 StorageEventSink events)
    : indexFolder_(std::move(indexFolder)),
      channelCount_(channelCount),
      tableLetters_(std::move(tableLetters)),
      events_(std::move(events)) {
    // Reading a month of day folders gives way to the capture threads.
    SetPriority(plat::ThreadPriority::BelowNormal);
}

StorageRecovery::~StorageRecovery() {
    Stop();
    // Passes cut short by the engine's end still say what they found.
    std::deque<Job> left;
    {
        std::lock_guard guard(lock_);
        left.swap(jobs_);
    }
    for (const Job& job : left) Report(job.tally);
}

void StorageRecovery::RepairCurrentDays(const std::string& letters, const RecordDay& today, Tally& tally) {
    tally.restart = plat::GetLocalTime();
    RepairDays(letters, today, Days::FromToday, FileClockNs(), tally);
}

void StorageRecovery::RepairOlderDaysLater(const std::string& letters, const RecordDay& today, Tally tally) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back({letters, today, std::move(tally), FileClockNs()});
    }
    if (!Start(true)) {
        // No thread to be had: the pass runs here, late rather than never.
        Run();
        return;
    }
    Wake();
}

int StorageRecovery::RepairNow(const std::string& letters) {
    Tally tally;
    tally.restart = plat::GetLocalTime();
    RepairDays(letters, {}, Days::All, FileClockNs(), tally);
    Report(tally);
    filesIndexed_ += static_cast<uint64_t>(tally.indexed);
    return tally.indexed;
}

bool StorageRecovery::WaitUntilIdle(uint32_t timeoutMs) {
    std::unique_lock guard(lock_);
    return idle_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return jobs_.empty() && !running_; });
}

void StorageRecovery::Run() {
    for (;;) {
        Job job;
        {
            std::lock_guard guard(lock_);
            if (jobs_.empty() || stopping_) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
        }
        RepairDays(job.letters, job.today, Days::Later, job.startedNs, job.tally);
        Report(job.tally);
        filesIndexed_ += static_cast<uint64_t>(job.tally.indexed);
        std::lock_guard guard(lock_);
        running_ = false;
    }
    std::lock_guard guard(lock_);
    idle_.notify_all();
}

void StorageRecovery::OnStopRequest() {
    std::lock_guard guard(lock_);
    stopping_ = true;
}

bool StorageRecovery::Stopping() const {
    std::lock_guard guard(lock_);
    return stopping_;
}

void StorageRecovery::RepairDays(const std::string& letters, const RecordDay& today, Days days, int64_t startedNs,
                                 Tally& tally) {
    auto wanted = [&](const RecordDay& day) {
        switch (days) {
            case Days::FromToday: return !(day < today);
            case Days::Later:
            case Days::All: return true;
        }
        return false;
    };
    // Each day file is looked at once per pass, with or without record files of its day on
    // these drives: recording appends to it whatever the drive.
    const auto indexed = IndexedChannels(indexFolder_, channelCount_);
    std::set<RecordDay> all;
    for (const auto& [day, channels] : indexed) {
        if (wanted(day)) all.insert(day);
    }
    for (const char letter : letters) {
        const auto root = plat::fs::ToNativePath(RecordRootPath(letter));
        if (!root) continue;
        for (const auto& folder : plat::fs::ListDirectory(*root)) {
            const auto day = RecordDay::Parse(folder.name);
            if (folder.kind == plat::fs::EntryKind::Directory && day && wanted(*day)) all.insert(*day);
        }
    }
    static const std::vector<int> kNone;
    for (const RecordDay& day : all) {
        if (Stopping()) return;
        const auto found = indexed.find(day);
        RepairDay(letters, day, found == indexed.end() ? kNone : found->second, days != Days::FromToday, startedNs,
                  tally);
    }
}

void StorageRecovery::RepairDay(const std::string& letters, const RecordDay& day,
                                const std::vector<int>& indexedChannels, bool checkListed, int64_t startedNs,
                                Tally& tally) {
    // Every day file of the day is read once; what it lists is looked up in memory.
    std::vector<DayIndexContents> listed(static_cast<size_t>(channelCount_));
    std::vector<bool> writable(static_cast<size_t>(channelCount_), true);
    for (const int channel : indexedChannels) {
        auto& contents = listed[static_cast<size_t>(channel)];
        if (ReadDayIndex(indexFolder_, channel, day, contents) != DayIndexState::Damaged) continue;
        RebuildIndex(day, channel, startedNs);
        writable[static_cast<size_t>(channel)] =
            ReadDayIndex(indexFolder_, channel, day, contents) != DayIndexState::Damaged;
    }
    for (const char letter : letters) {
        const auto dayFolder = plat::fs::ToNativePath(RecordDayPath(letter, day));
        if (!dayFolder) continue;
        for (const auto& file : plat::fs::ListDirectory(*dayFolder)) {
            if (Stopping()) return;
            const auto name = ParseRecordFileName(file.name);
            if (file.kind != plat::fs::EntryKind::File || !name || name->day != day || name->channel >= channelCount_ ||
                !writable[static_cast<size_t>(name->channel)]) {
                continue;
            }
            const auto& entries = listed[static_cast<size_t>(name->channel)].entries;
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const RecordIndexEntry& e) {
                return e.driveLetter == letter && e.startHour == name->hour && e.startMinute == name->minute &&
                       e.startSecond == name->second;
            });
            const std::string native = *dayFolder + "/" + file.name;
            if (entry != entries.end()) {
                if (checkListed) CheckListedFile(letter, day, *name, native, *entry, startedNs, tally);
            } else {
                RepairFile(letter, day, *name, native, startedNs, tally);
            }
        }
    }
}

void StorageRecovery::RebuildIndex(const RecordDay& day, int channel, int64_t startedNs) {
    const std::string shown = FileNameOf(plat::fs::ToNativePath(IndexFilePath(indexFolder_, day, channel)).value_or(""));
    const auto aside = SetDayIndexAside(indexFolder_, channel, day);
    if (!aside) {
        std::fprintf(stderr, "day index %s is damaged and cannot be set aside; its day reads as unrecorded\n",
                     shown.c_str());
        return;
    }
    // Every closed record file of the day and channel, on any drive of the table; files that
    // were left open are finished by the drive's own repair right after.
    std::vector<RecordIndexEntry> entries;
    for (const char letter : tableLetters_) {
        const auto dayFolder = plat::fs::ToNativePath(RecordDayPath(letter, day));
        if (!dayFolder) continue;
        for (const auto& file : plat::fs::ListDirectory(*dayFolder)) {
            const auto name = ParseRecordFileName(file.name);
            if (file.kind != plat::fs::EntryKind::File || !name || name->day != day || name->channel != channel) continue;
            const std::string native = *dayFolder + "/" + file.name;
            const auto facts = RegularFileFacts(native);
            if (!facts || facts->changedNs > startedNs || plat::fs::IsFileInUse(native)) continue;
            if (const auto entry = ClosedFileEntry(letter, *name, native)) entries.push_back(*entry);
        }
    }
    const bool rebuilt = MergeDayIndexEntries(indexFolder_, channel, day, entries);
    std::fprintf(stderr, "day index %s was damaged: kept as %s, %s from %zu record files\n", shown.c_str(),
                 aside->c_str(), rebuilt ? "rebuilt" : "could not be rebuilt", entries.size());
    // The day and camera as one decimal word: YYYYMMDDCC.
    const int32_t detail = ((day.year * 100 + day.month) * 100 + day.day) * 100 + (channel + 1);
    PostFault(KVL_DISK_FAULT_INDEX_DAMAGED, detail);
}

void StorageRecovery::RepairFile(char letter, const RecordDay& day, const RecordFileName& name,
                                 const std::string& native, int64_t startedNs, Tally& tally) {
    const auto facts = RegularFileFacts(native);
    // A file changed since the pass began is one recording wrote: its own close indexes it.
    if (!facts || facts->changedNs > startedNs || plat::fs::IsFileInUse(native)) return;
    std::optional<RecordIndexEntry> entry;
    if (facts->size > 0) entry = ClosedFileEntry(letter, name, native);
    if (entry) {
        if (AppendDayIndexEntryUnlessListed(indexFolder_, name.channel, day, *entry))
            ++tally.indexed;
        else
            tally.unindexed.insert(name.channel);
        return;
    }
    const HeaderShape shape = ShapeOf(native, facts->size);
    if (shape == HeaderShape::Closed || shape == HeaderShape::CutShort) {
        // Closed once, and unreadable or shorter now: not a crash's leftover but a damaged file.
        if (MendCutShort(letter, day, name, native, kRecoveredRecordType, false, tally)) ++tally.cutShort[letter];
        return;
    }
    if (shape == HeaderShape::LeftOpen && HasWholeChunk(native)) {
        // Left open by a killed engine: finished in place, keeping every whole chunk.
        const SYSTEMTIME start = plat::MakeSystemTime(day.year, day.month, day.day, name.hour, name.minute, name.second, 0);
        SYSTEMTIME end = start;
        uint32_t chunks = 0;
        AviFile avi;
        if (!avi.Recover(native, start, kRecoveredRecordType, PictureTime, end, chunks) || chunks == 0) {
            ++tally.aside[letter].stayed;  // cannot be written: it stays as it is for the next start
            return;
        }
        FlushFile(native);
        Tally::Finished& finished = tally.finished[letter];
        ++finished.files;
        if (finished.files == 1 || Ticks(end) > Ticks(finished.lastRecorded)) finished.lastRecorded = end;
        if (AppendDayIndexEntryUnlessListed(indexFolder_, name.channel, day, EntryOf(letter, kRecoveredRecordType, name, end))) {
            ++tally.indexed;
        } else {
            tally.unindexed.insert(name.channel);
        }
        return;
    }
    // Nothing to keep: set aside, never deleted, so that what is in it can still be looked at.
    SetAside(letter, native, facts->size == 0, tally);
}

void StorageRecovery::CheckListedFile(char letter, const RecordDay& day, const RecordFileName& name,
                                      const std::string& native, const RecordIndexEntry& listed, int64_t startedNs,
                                      Tally& tally) {
    const auto facts = RegularFileFacts(native);
    if (!facts || facts->changedNs > startedNs || UnchangedSinceClose(day, listed, facts->changedNs) ||
        plat::fs::IsFileInUse(native)) {
        return;
    }
    // One header read: the size the close wrote against the size the file has.
    const HeaderShape shape = ShapeOf(native, facts->size);
    if (shape == HeaderShape::CutShort || shape == HeaderShape::None) {
        if (MendCutShort(letter, day, name, native, listed.recordType, true, tally)) ++tally.cutShort[letter];
    } else if (shape == HeaderShape::LeftOpen) {
        // Indexed at its close, but a write fault kept the close from finishing it: finished in
        // place as a crash's open file is, with its entry's end rewritten.
        if (MendCutShort(letter, day, name, native, listed.recordType, true, tally)) ++tally.unfinished[letter];
    }
}

bool StorageRecovery::MendCutShort(char letter, const RecordDay& day, const RecordFileName& name,
                                   const std::string& native, uint8_t recordType, bool listed, Tally& tally) {
    const SYSTEMTIME start = plat::MakeSystemTime(day.year, day.month, day.day, name.hour, name.minute, name.second, 0);
    SYSTEMTIME end = start;
    uint32_t chunks = 0;
    // A file with nothing to keep goes aside as it is, so that what is in it can be looked at.
    if (!HasWholeChunk(native)) {
        const auto facts = RegularFileFacts(native);
        SetAside(letter, native, facts && facts->size == 0, tally);
        return false;
    }
    AviFile avi;
    if (!avi.Recover(native, start, recordType, PictureTime, end, chunks) || chunks == 0) {
        ++tally.aside[letter].stayed;
        return false;
    }
    FlushFile(native);
    const RecordIndexEntry entry = EntryOf(letter, recordType, name, end);
    const bool indexed = listed ? ReplaceDayIndexEntry(indexFolder_, name.channel, day, entry)
                                : AppendDayIndexEntryUnlessListed(indexFolder_, name.channel, day, entry);
    if (indexed && !listed) ++tally.indexed;
    if (!indexed) tally.unindexed.insert(name.channel);
    return true;
}

void StorageRecovery::SetAside(char letter, const std::string& native, bool empty, Tally& tally) const {
    Tally::Aside& aside = tally.aside[letter];
    if (plat::fs::SetFileAside(native)) {
        ++aside.files;
        if (empty) ++aside.empty;
    } else {
        ++aside.stayed;
    }
}

void StorageRecovery::Report(const Tally& tally) const {
    for (const auto& [letter, finished] : tally.finished) {
        const SYSTEMTIME& last = finished.lastRecorded;
        const int64_t gap = std::max<int64_t>(0, (Ticks(tally.restart) - Ticks(last)) / 10000000);
        std::fprintf(stderr,
                     "drive %c: recording stopped at %04d-%02d-%02d %02d:%02d:%02d (a crash or power cut), %lld s "
                     "before this start; %d record files left open were finished and indexed\n",
                     letter, last.wYear, last.wMonth, last.wDay, last.wHour, last.wMinute, last.wSecond,
                     static_cast<long long>(gap), finished.files);
        const int32_t payload[5] = {KVL_DISK_FAULT_CRASH_REPAIRED,
                                    static_cast<int32_t>(letter) | std::min(finished.files, 0x7FFFFF) << 8,
                                    static_cast<int32_t>(std::min<int64_t>(gap, INT32_MAX)),
                                    (last.wYear * 100 + last.wMonth) * 100 + last.wDay,
                                    (last.wHour * 100 + last.wMinute) * 100 + last.wSecond};
        if (events_) events_(KVL_LOG_DISK_FAULT, payload, sizeof payload);
    }
    std::map<char, int> mended;  // one row per drive for both kinds
    for (const auto& [letter, files] : tally.cutShort) {
        std::fprintf(stderr,
                     "drive %c: %d closed record files were shorter than written: cut to their last whole chunk, "
                     "their ends rewritten in their headers and day indexes\n",
                     letter, files);
        mended[letter] += files;
    }
    for (const auto& [letter, files] : tally.unfinished) {
        std::fprintf(stderr,
                     "drive %c: %d indexed record files a write fault left unfinished were finished: cut to their last "
                     "whole chunk, their ends written in their headers and day indexes\n",
                     letter, files);
        mended[letter] += files;
    }
    for (const auto& [letter, files] : mended) {
        PostFault(KVL_DISK_FAULT_FILE_CUT_SHORT, static_cast<int32_t>(letter) | std::min(files, 0x7FFFFF) << 8);
    }
    // Searches miss a repaired file whose day index entry could not be written: said apart from
    // the drive's lines above, which count every file repaired.
    for (const int channel : tally.unindexed) {
        std::fprintf(stderr,
                     "camera %d: repaired record files could not be entered in the day index (folder %s): "
                     "searches miss them\n",
                     channel + 1, indexFolder_.c_str());
        PostFault(KVL_DISK_FAULT_INDEX_WRITE_FAILED, channel + 1);
    }
    for (const auto& [letter, aside] : tally.aside) {
        if (aside.files > 0) {
            std::fprintf(stderr,
                         "drive %c: %d unreadable record files set aside as .damaged (%d of them empty)\n", letter,
                         aside.files, aside.empty);
            // The drive letter in the low byte, the number of files above it.
            PostFault(KVL_DISK_FAULT_FILE_SET_ASIDE, static_cast<int32_t>(letter) | std::min(aside.files, 0x7FFFFF) << 8);
        }
        if (aside.stayed > 0) {
            std::fprintf(stderr, "drive %c: %d damaged record files could be neither repaired nor set aside\n", letter,
                         aside.stayed);
        }
    }
}

void StorageRecovery::PostFault(int reason, int32_t detail) const {
    const int32_t payload[2] = {reason, detail};
    if (events_) events_(KVL_LOG_DISK_FAULT, payload, sizeof payload);
}

}  // namespace rec
