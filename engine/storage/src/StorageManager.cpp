#include "rec/StorageManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <optional>
#include <set>


#include "DiskFaultText.h"
#include "plat/fs/DriveMap.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/OpenFiles.h"
#include "plat/fs/RecordPath.h"
#include "StorageRecovery.h"

namespace rec {
namespace {

constexpr uint64_t kBytesPerMB = 1024 * 1024;

// The device of a drive's folder, none when the drive is unmapped or its folder is gone.
std::optional<uint64_t> DriveDevice(char letter) {
    const auto root = plat::fs::DriveRoot(letter);
    struct stat info {};
    if (!root || stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_dev);
}

uint64_t FileBytes(const std::string& nativePath) {
    struct stat info {};
    return lstat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
}

constexpr int kSecondsPerHour = 3600;

// The n-th second of the start's hour a record file may be named after: the start first, then
// the later seconds, then the earlier ones.
SYSTEMTIME NameCandidate(const SYSTEMTIME& start, int n) {
    const int from = start.wMinute * 60 + start.wSecond;
    const int secondOfHour = from + n < kSecondsPerHour ? from + n : kSecondsPerHour - 1 - n;
    SYSTEMTIME name = start;
    name.wMinute = static_cast<uint16_t>(secondOfHour / 60);
    name.wSecond = static_cast<uint16_t>(secondOfHour % 60);
    return name;
}

}  // namespace

StorageManager::StorageManager(const StorageSettings& settings, StorageEventSink events)
    : settings_(settings),
      channelCount_(std::clamp(settings.channelCount, 0, kMaxChannels)),
      events_(std::move(events)),
      faults_("storage", events_),
      flusher_(std::make_unique<RecordFlusher>(settings.flushFile,
                                               [this](int driveIndex) { NoteDriveFailed(driveIndex); })) {
    // The table is built once: drives mapped later are not seen, as with the fixed drives of a
    // running machine.
    for (const char letter : plat::fs::PresentDrives()) {
        auto drive = std::make_unique<Drive>();
        drive->letter = letter;
        drive->freeMB = GetDriveFreeMB(letter);
        drives_.push_back(std::move(drive));
    }
    MakeFolder(0, settings_.indexFolder, "no day index entry can be written, searches miss the recordings");
    std::string tableLetters;
    for (const auto& drive : drives_) tableLetters += drive->letter;
    recovery_ = std::make_unique<StorageRecovery>(settings_.indexFolder, channelCount_, tableLetters, events_);
    CreateRecordFiles();
}

StorageManager::~StorageManager() {
    recovery_.reset();
    Stop();
    DestroyRecordFiles();
}

int StorageManager::RecoverDrive(char letter) { return recovery_->RepairNow(std::string(1, letter)); }

bool StorageManager::WaitForRepair(uint32_t timeoutMs) { return recovery_->WaitUntilIdle(timeoutMs); }

void StorageManager::CreateRecordFiles() {
    channels_.resize(static_cast<size_t>(channelCount_));
    for (ChannelRecord& record : channels_) record.file = std::make_unique<AviFile>();
}

void StorageManager::DestroyRecordFiles() {
    const SYSTEMTIME now = plat::GetLocalTime();
    for (int channel = 0; channel < channelCount_; ++channel) CloseRecordFile(channel, now);
    channels_.clear();
}

int StorageManager::EnableDrives(const char* letters, const int* enable, int count) {
    if (letters == nullptr || enable == nullptr || count <= 0) return 0;
    plat::ScopedLock guard(busyLock_);
    // The flag each drive takes, none for a drive the call leaves as it is.
    std::vector<std::optional<bool>> flags(drives_.size());
    if (count == 1) {
        const char letter = plat::fs::NormaliseDriveLetter(static_cast<unsigned char>(letters[0]));
        for (size_t d = 0; d < drives_.size(); ++d) {
            if (drives_[d]->letter == letter) flags[d] = enable[0] != 0;
        }
    } else {
        // Each drive, in table order, takes the flag of the next list position naming it; a
        // drive the list does not name keeps its flag.
        int position = 0;
        for (size_t d = 0; d < drives_.size(); ++d) {
            for (int i = position; i < count; ++i) {
                if (plat::fs::NormaliseDriveLetter(static_cast<unsigned char>(letters[i])) == drives_[d]->letter) {
                    flags[d] = enable[i] != 0;
                    position = i + 1;
                    break;
                }
            }
        }
    }
    std::string newlyEnabled;
    for (size_t d = 0; d < drives_.size(); ++d) {
        Drive& drive = *drives_[d];
        if (!flags[d].value_or(false)) continue;
        MakeFolder(drive.letter, RecordRootPath(drive.letter), "the drive takes no recordings");
        // A drive that is unmounted later shows another device (or none) at its folder.
        drive.device = DriveDevice(drive.letter).value_or(0);
        faults_.Clear(Cause(kFaultDriveVanished, drive.letter));
        if (!drive.enabled) newlyEnabled += drive.letter;
    }
    if (!newlyEnabled.empty()) {
        // What recording may write into is repaired before any channel can open a file there;
        // the older days follow while the drives record.
        const RecordDay today = RecordDay::Of(plat::GetLocalTime());
        StorageRecovery::Tally tally;
        recovery_->RepairCurrentDays(newlyEnabled, today, tally);
        recovery_->RepairOlderDaysLater(newlyEnabled, today, std::move(tally));
    }
    for (size_t d = 0; d < drives_.size(); ++d) {
        if (flags[d]) drives_[d]->enabled = *flags[d];
    }
    CountEnabledDrives();
    return 0;
}

void StorageManager::SetClearDisk(bool recycleOn, bool wholeDay) {
    recycleOn_ = recycleOn;
    wholeDay_ = wholeDay;
}

bool StorageManager::StartDiskCheck() {
    if (!IsRunning()) pauseEnd_.Reset();
    if (Start(false)) return true;
    PostFault(kFaultCheckNotStarted, 0);
    return false;
}

void StorageManager::StopDiskCheck() { Stop(); }

int StorageManager::GetUsableFreeMB() const {
    // A drive whose file system went away shows the space of the disk under its bare folder,
    // which recording will not use: it counts as holding nothing, also before the next pass
    // leaves it out of the total.
    int64_t onTheirDevices = 0;
    for (const auto& drive : drives_) {
        if (!drive->enabled) continue;
        const auto device = DriveDevice(drive->letter);
        if (device && *device == drive->device) onTheirDevices += drive->freeMB;
    }
    const int total = static_cast<int>(std::min<int64_t>(onTheirDevices, totalFreeMB_));
    const int reserve = LowSpaceThresholdMB();
    return total > reserve ? total - reserve : 0;
}

int StorageManager::GetDriveFreeMB(char letter) {
    plat::fs::DriveSpace space;
    if (!plat::fs::GetDriveSpace(letter, space)) return 0;
    const uint64_t mb = space.freeBytes / kBytesPerMB;
    return mb > INT_MAX ? INT_MAX : static_cast<int>(mb);
}

void StorageManager::RefreshFreeSpace() {
    for (auto& drive : drives_) {
        if (!drive->enabled) continue;
        drive->freeMB = GetDriveFreeMB(drive->letter);
        if (drive->freeMB > kUsableDriveMB) faults_.Clear(Cause(kFaultDriveFull, drive->letter));
    }
    CountEnabledDrives();
}

int StorageManager::TotalFreeMBOf(const std::vector<DriveInfo>& drives) {
    int64_t total = 0;
    for (const DriveInfo& drive : drives) {
        if (drive.enabled) total += drive.freeMB;
    }
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void StorageManager::CountEnabledDrives() {
    const std::vector<DriveInfo> table = Drives();
    enabledCount_ = static_cast<int>(std::count_if(table.begin(), table.end(), [](const DriveInfo& drive) {
        return drive.enabled;
    }));
    // Only the drives that can record or be freed for recording count: a full drive does, as
    // recycling is there to give it room again.
    std::vector<DriveInfo> counted;
    for (size_t d = 0; d < drives_.size(); ++d) {
        if (SpaceCounts(*drives_[d])) counted.push_back(table[d]);
    }
    countedCount_ = static_cast<int>(counted.size());
    totalFreeMB_ = TotalFreeMBOf(counted);
}

bool StorageManager::SpaceCounts(const Drive& drive) const {
    const DriveState state = StateOf(drive);
    return state == DriveState::Usable || state == DriveState::Full;
}

std::vector<StorageManager::DriveInfo> StorageManager::Drives() const {
    std::vector<DriveInfo> table;
    for (const auto& drive : drives_) table.push_back({drive->letter, drive->enabled.load(), drive->freeMB.load()});
    return table;
}

bool StorageManager::IsDriveEnabled(int letter) const {
    const char upper = plat::fs::NormaliseDriveLetter(letter);
    for (const auto& drive : drives_) {
        if (drive->letter == upper) return drive->enabled;
    }
    return false;
}

std::string StorageManager::EnabledLetters() const {
    std::string letters;
    for (const auto& drive : drives_) {
        if (drive->enabled) letters += drive->letter;
    }
    return letters;
}

bool StorageManager::IsUsable(int driveIndex) const {
    if (driveIndex < 0 || driveIndex >= static_cast<int>(drives_.size())) return false;
    Drive& drive = *drives_[static_cast<size_t>(driveIndex)];
    return drive.enabled && drive.freeMB > kUsableDriveMB && plat::MonotonicMs() >= drive.failedUntilMs &&
           IsOnItsDevice(drive);
}

bool StorageManager::IsOnItsDevice(Drive& drive) const {
    const auto device = DriveDevice(drive.letter);
    if (device && *device == drive.device) {
        faults_.Clear(Cause(kFaultDriveVanished, drive.letter));
        return true;
    }
    // Writing on would fill a detached file system, or the bare mount point on the system disk.
    if (faults_.MarkReported(Cause(kFaultDriveVanished, drive.letter))) {
        int index = 0;
        while (drives_[static_cast<size_t>(index)].get() != &drive) ++index;
        PostFault(kFaultDriveVanished, drive.letter, WhetherRecordingGoesOn(index));
    }
    return false;
}

StorageManager::DriveState StorageManager::StateOf(const Drive& drive) const {
    if (!drive.enabled) return DriveState::NotEnabled;
    if (plat::MonotonicMs() < drive.failedUntilMs) return DriveState::Resting;
    const auto device = DriveDevice(drive.letter);
    if (!device || *device != drive.device) return DriveState::Gone;
    return drive.freeMB <= kUsableDriveMB ? DriveState::Full : DriveState::Usable;
}

std::string StorageManager::WhyNotUsable(const Drive& drive) const {
    char text[96];
    switch (StateOf(drive)) {
        case DriveState::NotEnabled:
            return "not enabled";
        case DriveState::Resting:
            return "rests after a failed write";
        case DriveState::Gone:
            return "its folder is gone";
        case DriveState::Full:
            std::snprintf(text, sizeof text, "%d MB free, a drive needs more than %d MB", drive.freeMB.load(),
                          kUsableDriveMB);
            return text;
        case DriveState::Usable:
            break;
    }
    return {};
}

std::string StorageManager::WhetherRecordingGoesOn(int exceptIndex) const {
    for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
        if (i != exceptIndex && WhyNotUsable(*drives_[static_cast<size_t>(i)]).empty()) {
            return std::string("recording goes on on drive ") + drives_[static_cast<size_t>(i)]->letter;
        }
    }
    return "no other drive takes recordings: recording stops";
}

std::string StorageManager::WhyNoDriveTakesRecordings() const {
    std::string text;
    for (const auto& drive : drives_) {
        if (!drive->enabled) continue;
        std::string why = WhyNotUsable(*drive);
        if (why.empty()) why = "refuses new files";  // the folder or file could not be made
        text += (text.empty() ? "drive " : "; drive ") + std::string(1, drive->letter) + ": " + why;
    }
    return text.empty() ? "no drive is enabled" : text;
}

std::string StorageManager::WhyRecyclingCannotHelp() const {
    char part[160];
    std::string text;
    uint64_t wholeMB = 0;  // of the drives whose space counts, together
    for (const auto& drive : drives_) {
        plat::fs::DriveSpace space;
        if (!SpaceCounts(*drive) || !plat::fs::GetDriveSpace(drive->letter, space)) continue;
        const uint64_t totalMB = space.totalBytes / kBytesPerMB;
        wholeMB += totalMB;
        if (totalMB > static_cast<uint64_t>(kUsableDriveMB)) continue;
        std::snprintf(part, sizeof part, "%sdrive %c holds %llu MB in all, a drive needs more than %d MB free",
                      text.empty() ? "" : "; ", drive->letter, static_cast<unsigned long long>(totalMB), kUsableDriveMB);
        text += part;
    }
    if (text.empty() && wholeMB <= static_cast<uint64_t>(LowSpaceThresholdMB())) {
        // However empty they are, the drives together can never hold what recycling keeps free.
        std::snprintf(part, sizeof part, "the enabled drives hold %llu MB in all, no more than the %d MB kept free for %d drive%s",
                      static_cast<unsigned long long>(wholeMB), LowSpaceThresholdMB(), countedCount_.load(),
                      countedCount_ == 1 ? "" : "s");
        text = part;
    }
    if (text.empty()) {
        std::snprintf(part, sizeof part,
                      "the recordings that may go would not lift it above the %d MB kept for %d drive%s; other files "
                      "or this hour's recordings take the rest",
                      LowSpaceThresholdMB(), countedCount_.load(), countedCount_ == 1 ? "" : "s");
        text = part;
    }
    for (const auto& drive : drives_) {
        if (WhyNotUsable(*drive).empty()) return text + "; recording goes on on drive " + drive->letter;
    }
    return text + "; no drive takes recordings: recording stops";
}

void StorageManager::NoteDriveFull(int fullIndex, int nextIndex) {
    if (fullIndex < 0 || fullIndex >= static_cast<int>(drives_.size()) || nextIndex < 0 || fullIndex == nextIndex) {
        return;
    }
    Drive& full = *drives_[static_cast<size_t>(fullIndex)];
    // Only a drive that filled up: one resting or gone is reported as that already.
    if (StateOf(full) != DriveState::Full) return;
    if (!faults_.MarkReported(Cause(kFaultDriveFull, full.letter))) return;
    const char next = drives_[static_cast<size_t>(nextIndex)]->letter;
    PostFault(kFaultDriveFull, full.letter | next << 8,
              "drive " + std::string(1, full.letter) + ": " + WhyNotUsable(full) + "; recording moves to drive " + next);
}

void StorageManager::NoteDriveFailed(int driveIndex) {
    if (driveIndex < 0 || driveIndex >= static_cast<int>(drives_.size())) return;
    Drive& drive = *drives_[static_cast<size_t>(driveIndex)];
    const uint64_t now = plat::MonotonicMs();
    const uint64_t restingUntil =
        drive.failedUntilMs.exchange(now + static_cast<uint64_t>(std::max(0, settings_.failedDriveRetryMs)));
    // Every channel writing there fails at about the same moment: the drive is reported once.
    if (restingUntil <= now) PostFault(kFaultWriteFailed, drive.letter, WhetherRecordingGoesOn(driveIndex));
}

void StorageManager::PostFault(int reason, int32_t value, const std::string& text) const {
    // The line in the words of the reason's row; the detail goes first as in its event-log row.
    if (const DiskFaultText* words = FindDiskFaultText(reason); words && words->line) {
        const auto say = [format = words->line](auto... arguments) {
            const int size = std::snprintf(nullptr, 0, format, arguments...);
            std::string line(static_cast<size_t>(std::max(size, 0)), '\0');
            std::snprintf(line.data(), line.size() + 1, format, arguments...);
            std::fprintf(stderr, "storage: %s\n", line.c_str());
        };
        if (words->detail == DiskFaultDetail::kLetter) {
            const char letter[2] = {value > ' ' && value < 127 ? static_cast<char>(value) : '?', 0};
            say(letter, text.c_str());
        } else if (words->detail == DiskFaultDetail::kMegabytes || words->detail == DiskFaultDetail::kCamera) {
            say(static_cast<int>(value), text.c_str());
        } else {
            say(text.c_str());
        }
    }
    if (!events_) return;
    if (text.empty()) {
        const int32_t payload[2] = {reason, value};
        events_(kEventDiskFault, payload, sizeof payload);
        return;
    }
    plat::FaultPayload payload{};
    payload.reason = reason;
    payload.detail = value;
    std::snprintf(payload.where, sizeof payload.where, "%s", text.c_str());
    events_(kEventDiskFault, &payload, static_cast<int>(sizeof payload));
}

void StorageManager::FlushRecordFile(int channel) {
    if (!ValidChannel(channel) || !settings_.flushRecordFiles) return;
    flusher_->Request(channels_[static_cast<size_t>(channel)].flush);
}

bool StorageManager::IsChannelDriveUsable(int channel) const {
    return ValidChannel(channel) && IsUsable(channels_[static_cast<size_t>(channel)].drive);
}

bool StorageManager::IsInPlace(const ChannelRecord& record) {
    struct stat info {};
    return stat(record.nativePath.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_dev) == record.fileDevice &&
           static_cast<uint64_t>(info.st_ino) == record.fileInode;
}

bool StorageManager::IsChannelFileInPlace(int channel) {
    if (!ValidChannel(channel)) return false;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (!record.file->IsOpen() || record.deleted) return false;
    // A drive whose file system went away as a whole is reported as gone: its files are still
    // on it, and are indexed as they close.
    if (IsInPlace(record) || StateOf(*drives_[static_cast<size_t>(record.drive)]) == DriveState::Gone) return true;
    NoteFileDeleted(record);
    return false;
}

void StorageManager::NoteFileDeleted(ChannelRecord& record) {
    record.deleted = true;
    struct stat info {};
    const int error = stat(record.nativePath.c_str(), &info) == 0 ? EEXIST : errno;  // EEXIST: another file is there
    // Every channel recording into the removed day folder finds it within the same second.
    faults_.Report(Cause(kFaultFileDeleted, record.pending.driveLetter), "stat", record.nativePath, error,
                   "the record file was deleted while recorded: what it held is lost, it is not indexed, and "
                   "recording goes on in a new file");
}

bool StorageManager::SelectDrive(int channel) {
    if (!ValidChannel(channel)) return false;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (IsUsable(record.drive)) return true;
    // The move off a full drive is said by OpenRecordFile once a file opened on the new drive.
    for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
        if (IsUsable(i)) {
            record.drive = i;
            return true;
        }
    }
    return false;
}

bool StorageManager::OpenOnDrive(ChannelRecord& record, int driveIndex, int channel, const SYSTEMTIME& start,
                                 int recordType, int frameRate) {
    const char letter = drives_[static_cast<size_t>(driveIndex)]->letter;
    const RecordDay day = RecordDay::Of(start);
    if (!MakeFolder(letter, RecordDayPath(letter, day), "the drive takes no recordings")) return false;
    // An existing file is never replaced: after the clock stepped back, or with two files of
    // the channel in one second, the file is named after the nearest free second of its hour,
    // and its index entry says that second, so searches and playback find it by that name.
    for (int n = 0; n < kSecondsPerHour; ++n) {
        const SYSTEMTIME name = NameCandidate(start, n);
        const std::string path = RecordFilePath(letter, name, channel);
        const auto native = plat::fs::ToNativePath(path);
        if (!native) return false;
        if (!record.file->Open(*native, AviFile::kWriteNew, AVI_VIDEO_HANDLER, AVI_VIDEO_COMPRESSION,
                               settings_.pictureWidth, settings_.pictureHeight, frameRate, start)) {
            // Only a record file takes a name; anything else there means the drive refuses it.
            if (plat::fs::KindOf(*native) != plat::fs::EntryKind::File) return false;
            continue;
        }
        record.file->SetRecordType(static_cast<uint8_t>(recordType));
        record.pending = {letter, static_cast<uint8_t>(recordType), static_cast<uint8_t>(name.wHour),
                          static_cast<uint8_t>(name.wMinute), static_cast<uint8_t>(name.wSecond), 0, 0, 0};
        record.day = day;
        record.path = path;
        record.nativePath = *native;
        record.deleted = false;
        struct stat info {};
        const bool known = stat(native->c_str(), &info) == 0;
        record.fileDevice = known ? static_cast<uint64_t>(info.st_dev) : 0;
        record.fileInode = known ? static_cast<uint64_t>(info.st_ino) : 0;
        record.flush = flusher_->Track(record.file->DuplicateHandle(), driveIndex);
        return true;
    }
    return false;
}

AviFile* StorageManager::OpenRecordFile(int channel, const SYSTEMTIME& start, int recordType, int frameRate) {
    if (!ValidChannel(channel)) return nullptr;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (record.file->IsOpen()) return record.file.get();
    const int previous = record.drive;
    auto opened = [this, &record, previous] {
        NoteDriveFull(previous, record.drive);
        if (faults_.Clear(Cause(kFaultNoUsableDrive))) {
            const char letter = drives_[static_cast<size_t>(record.drive)]->letter;
            PostFault(kFaultRecordingResumed, letter,
                      "drive " + std::string(1, letter) + " takes recordings again: recording goes on");
        }
        return true;
    };
    if (SelectDrive(channel) && OpenOnDrive(record, record.drive, channel, start, recordType, frameRate) && opened()) {
        return record.file.get();
    }
    // The chosen drive refuses the file (read-only, broken folder): go on with the next usable
    // drive rather than losing every second on this one.
    for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
        if (i != record.drive && IsUsable(i) && OpenOnDrive(record, i, channel, start, recordType, frameRate)) {
            record.drive = i;
            opened();
            return record.file.get();
        }
    }
    // Reported once until a file opens again, however many channels and seconds are refused.
    if (faults_.MarkReported(Cause(kFaultNoUsableDrive))) PostFault(kFaultNoUsableDrive, 0, WhyNoDriveTakesRecordings());
    return nullptr;
}

bool StorageManager::CloseRecordFile(int channel, const SYSTEMTIME& end) {
    if (!ValidChannel(channel)) return false;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (!record.file->IsOpen()) return false;
    // Also looked at here, for a file deleted in its last second.
    const bool deleted = !IsChannelFileInPlace(channel);
    const bool written = record.file->Close(end, false);
    // The file's last seconds go to the disk on the flusher thread; the index entry below is
    // flushed as it is appended.
    if (settings_.flushRecordFiles) {
        flusher_->Release(record.flush);
    } else {
        record.flush.reset();
    }
    record.path.clear();
    if (deleted) return false;
    RecordIndexEntry entry = record.pending;
    entry.endHour = static_cast<uint8_t>(end.wHour);
    entry.endMinute = static_cast<uint8_t>(end.wMinute);
    entry.endSecond = static_cast<uint8_t>(end.wSecond);
    // Indexed even when incomplete, so that searches find it and recycling removes it.
    const bool indexed = AppendDayIndexEntry(settings_.indexFolder, channel, record.day, entry, settings_.flushFile);
    // An index folder that takes no entry hides every file closed since: said once, and again
    // after an entry was written.
    if (!indexed) {
        if (faults_.MarkReported(Cause(kFaultIndexWriteFailed))) PostFault(kFaultIndexWriteFailed, channel + 1);
    } else {
        faults_.Clear(Cause(kFaultIndexWriteFailed));
    }
    // A drive that failed a write takes no new file for a while: recording moves on at once.
    if (!written) NoteDriveFailed(record.drive);
    // A file closed whole ends a deletion's report: another deletion is reported again.
    if (written) faults_.Clear(Cause(kFaultFileDeleted, record.pending.driveLetter));
    return written && indexed;
}

void StorageManager::NoteClockStep(int64_t seconds) {
    // Every recording channel sees the same step at its next picture.
    constexpr uint64_t kSameStepMs = 10000;
    constexpr int64_t kSameStepSeconds = 5;
    {
        std::lock_guard guard(clockStepLock_);
        const uint64_t now = plat::MonotonicMs();
        if (clockStepSeen_ && now - lastClockStepAtMs_ < kSameStepMs &&
            std::llabs(seconds - lastClockStep_) <= kSameStepSeconds) {
            return;
        }
        clockStepSeen_ = true;
        lastClockStep_ = seconds;
        lastClockStepAtMs_ = now;
    }
    std::fprintf(stderr,
                 "recording: the clock stepped %s by %lld s; each camera's file ends at the old time and recording "
                 "goes on under the new one\n",
                 seconds < 0 ? "back" : "forward", static_cast<long long>(std::llabs(seconds)));
    const int32_t payload[2] = {static_cast<int32_t>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX)), 0};
    if (events_) events_(KVL_LOG_CLOCK_STEP, payload, sizeof payload);
}

std::string StorageManager::CurrentRecordPath(int channel) const {
    if (!ValidChannel(channel)) return {};
    return channels_[static_cast<size_t>(channel)].path;
}

bool StorageManager::MakeFolder(char letter, const std::string& windowsPath, const char* consequence) {
    const plat::FaultCause cause{kEventDiskFault, kFaultFolderFailed, letter};
    if (CreateDirectoryTree(windowsPath)) {
        faults_.Clear(cause);
        return true;
    }
    const int error = errno;
    const auto native = plat::fs::ToNativePath(windowsPath);
    faults_.Report(cause, "mkdir", native.value_or(windowsPath), error, consequence);
    return false;
}

void StorageManager::NoteDeletion(char letter, const char* operation, const std::string& nativePath, int error) {
    const plat::FaultCause cause{kEventDiskFault, kFaultDeleteFailed, letter};
    if (error == 0) {
        faults_.Clear(cause);
    } else {
        faults_.Report(cause, operation, nativePath, error, "recycling cannot free the space of this drive's recordings");
    }
}

bool StorageManager::CreateDirectoryTree(const std::string& windowsPath) {
    const auto native = plat::fs::ToNativePath(windowsPath);
    if (!native) {
        errno = EINVAL;
        return false;
    }
    switch (plat::fs::KindOf(*native)) {
        case plat::fs::EntryKind::Directory:
            return true;
        case plat::fs::EntryKind::File:
            // A file in the folder's place goes, so that recording can go on.
            if (!plat::fs::RemoveFile(*native)) return false;
            break;
        default:
            break;
    }
    return plat::fs::MakeDirectoryTree(*native);
}

bool StorageManager::DeleteTree(const std::string& windowsPath) {
    const auto native = plat::fs::ToNativePath(windowsPath);
    if (!native) {
        errno = EINVAL;
        return false;
    }
    return plat::fs::RemoveTree(*native);
}

int StorageManager::DeleteDay(const RecordDay& day) {
    DeleteDayIndexFiles(settings_.indexFolder, day);
    int deleted = 0;
    for (const char letter : EnabledLetters()) deleted += DeleteDayRecordings(letter, day);
    return deleted;
}

int StorageManager::DeleteDayHour(const RecordDay& day, int hour) {
    return RecycleDayHour(settings_.indexFolder, day, hour, EnabledLetters(),
                          [this](char letter, const char* operation, const std::string& path, int error) {
                              NoteDeletion(letter, operation, path, error);
                          });
}

bool StorageManager::RecyclingCanHelp() const {
    const int64_t threshold = LowSpaceThresholdMB();
    const int64_t totalFree = totalFreeMB_;
    if (countedCount_ <= 0 || totalFree > threshold) return false;
    // Free MB are whole megabytes rounded down: a goal counts as reached only with a whole
    // megabyte to spare.
    const uint64_t totalGoal = static_cast<uint64_t>(threshold + 1 - totalFree) * kBytesPerMB;
    struct FullDrive {
        char letter;
        uint64_t goal;  // bytes to free until it takes files again
        uint64_t freed = 0;
    };
    std::vector<FullDrive> full;
    for (const auto& drive : drives_) {
        if (SpaceCounts(*drive) && drive->freeMB <= kUsableDriveMB) {
            full.push_back({drive->letter, static_cast<uint64_t>(kUsableDriveMB + 1 - drive->freeMB) * kBytesPerMB});
        }
    }

    const SYSTEMTIME now = plat::GetLocalTime();
    const RecordDay today = RecordDay::Of(now);
    // Deleting on a drive whose space does not count lifts neither the total nor a full drive.
    std::string counted;
    for (const auto& drive : drives_) {
        if (SpaceCounts(*drive)) counted += drive->letter;
    }
    std::set<RecordDay> days;
    for (const auto& name : ListDayIndexFiles(settings_.indexFolder)) days.insert(name.day);
    uint64_t freed = 0;
    for (const RecordDay& day : days) {
        if (today < day) break;
        const int hours = day == today ? now.wHour : kHoursPerDay;
        for (const auto& name : ListDayIndexFiles(settings_.indexFolder, day)) {
            for (int hour = 0; hour < hours; ++hour) {
                HourIterator entries;
                RecordIndexEntry entry;
                for (bool more = entries.First(settings_.indexFolder, name.channel, day, hour, entry); more;
                     more = entries.Next(entry)) {
                    if (counted.find(entry.driveLetter) == std::string::npos) continue;
                    const auto native = plat::fs::ToNativePath(RecordFilePathOf(day, entry, name.channel));
                    if (!native || plat::fs::IsFileInUse(*native)) continue;
                    const uint64_t bytes = FileBytes(*native);
                    freed += bytes;
                    if (freed >= totalGoal) return true;
                    for (FullDrive& drive : full) {
                        if (drive.letter != entry.driveLetter) continue;
                        drive.freed += bytes;
                        if (drive.freed >= drive.goal) return true;
                    }
                }
            }
        }
    }
    return false;
}

int StorageManager::DeleteDayRecordings(char letter, const RecordDay& day) {
    const auto folder = plat::fs::ToNativePath(RecordDayPath(letter, day));
    if (!folder) return 0;
    int deleted = 0;
    for (const auto& file : plat::fs::ListDirectory(*folder)) {
        auto name = ParseRecordFileName(file.name);
        if (!name) name = ParseSetAsideRecordFileName(file.name);
        // Files in use (being written or played back) are refused by RemoveFile and stay.
        if (file.kind == plat::fs::EntryKind::File && name && name->day == day) {
            const std::string path = *folder + "/" + file.name;
            const int error = plat::fs::RemoveFile(path) ? 0 : errno;
            if (error == 0) ++deleted;
            if (error != EBUSY && error != ENOENT) NoteDeletion(letter, "unlink", path, error);
        }
    }
    RemoveDayFolder(letter, *folder, [this](char drive, const char* operation, const std::string& path, int error) {
        NoteDeletion(drive, operation, path, error);
    });
    return deleted;
}

StorageManager::Recycled StorageManager::RecycleOldest() {
    // The current day goes hour by hour, and never its current hour, whose files are being
    // written or are the newest there are.
    const SYSTEMTIME now = plat::GetLocalTime();
    const RecordDay today = RecordDay::Of(now);
    const auto oldest = FindOldestDay(settings_.indexFolder);
    if (!oldest || today < *oldest || (*oldest == today && now.wHour == 0)) return {};
    Recycled recycled{0, *oldest};
    if (wholeDay_ && *oldest < today) {
        recycled.recordings = DeleteDay(*oldest);
        return recycled;
    }
    const int hours = *oldest == today ? now.wHour : kHoursPerDay;
    for (int hour = 0; hour < hours; ++hour) {
        recycled.recordings += DeleteDayHour(*oldest, hour);
        RefreshFreeSpace();
        if (!RecyclingCanHelp()) break;
    }
    return recycled;
}

int StorageManager::DiskCheckOnce() {
    RefreshFreeSpace();
    // Low also when the enabled drives are completely full; never with no drive enabled.
    const bool low = countedCount_ > 0 && totalFreeMB_ < LowSpaceThresholdMB();
    if (low && recycleOn_) {
        {
            plat::ScopedLock guard(busyLock_);
            busy_ = true;
        }
        // Recycling deletes recordings only while that brings a full drive back to taking files
        // or the total above the threshold; when it can do neither (other files fill the drives,
        // or they are too small), nothing goes, and that is reported once. It is looked at again
        // in a later hour, whose predecessor's files may then go, when space grew meanwhile, or
        // when the repair pass indexed files it could not count before.
        const SYSTEMTIME now = plat::GetLocalTime();
        const int64_t hourKey = ((now.wYear * 13 + now.wMonth) * 32 + now.wDay) * 24 + now.wHour;
        const RecyclingStall seen{hourKey, totalFreeMB_, recovery_->FilesIndexed()};
        const plat::FaultCause stalled = Cause(kFaultRecycleCannotHelp);
        const bool stillStalled = faults_.IsReported(stalled) && stall_.HoldsAt(seen);
        if (!stillStalled && !RecyclingCanHelp()) {
            if (faults_.MarkReported(stalled)) PostFault(kFaultRecycleCannotHelp, seen.freeMB, WhyRecyclingCannotHelp());
            stall_ = seen;
        } else if (!stillStalled) {
            faults_.Clear(stalled);
            // Reported only when recordings were deleted, and as many as were: deletions that
            // failed are disk faults of their own, and a full drive with nothing left to delete
            // does not fill the event log.
            const Recycled recycled = RecycleOldest();
            if (recycled.recordings > 0) {
                RefreshFreeSpace();
                const int32_t payload[4] = {0, totalFreeMB_, recycled.recordings,
                                            recycled.day.year * 10000 + recycled.day.month * 100 + recycled.day.day};
                if (events_) events_(kEventDiskRecycled, payload, sizeof payload);
            }
        }
        plat::ScopedLock guard(busyLock_);
        busy_ = false;
    }
    if (!low) faults_.Clear(Cause(kFaultRecycleCannotHelp));
    return kPassPauseMs + (low ? kLowSpacePauseMs : kIdlePauseMs);
}

void StorageManager::Run() {
    const int pauseMs = DiskCheckOnce();
    pauseEnd_.Wait(static_cast<uint32_t>(pauseMs));  // cut short by a stop request
}

}  // namespace rec
