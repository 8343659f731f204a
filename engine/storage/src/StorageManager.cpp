#include "rec/StorageManager.h"

#include <algorithm>
#include <climits>

#include "plat/fs/DriveMap.h"
#include "plat/fs/FileOps.h"
#include "plat/fs/RecordPath.h"

namespace rec {
namespace {

constexpr uint64_t kBytesPerMB = 1024 * 1024;
constexpr int kPassPauseMs = 100;
constexpr int kLowSpacePauseMs = 100;
constexpr int kIdlePauseMs = 3000;

}  // namespace

StorageManager::StorageManager(const StorageSettings& settings, StorageEventSink events)
    : settings_(settings),
      channelCount_(std::clamp(settings.channelCount, 0, kMaxChannels)),
      events_(std::move(events)) {
    // The table is built once: drives mapped later are not seen, as with the fixed drives of a
    // running machine.
    for (const char letter : plat::fs::PresentDrives()) {
        auto drive = std::make_unique<Drive>();
        drive->letter = letter;
        drive->freeMB = GetDriveFreeMB(letter);
        drives_.push_back(std::move(drive));
    }
    if (const auto index = plat::fs::ToNativePath(settings_.indexFolder)) plat::fs::MakeDirectoryTree(*index);
    CreateRecordFiles();
}

StorageManager::~StorageManager() {
    Stop();
    DestroyRecordFiles();
}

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
    auto apply = [](Drive& drive, bool on) {
        drive.enabled = on;
        if (on) CreateDirectoryTree(RecordRootPath(drive.letter));
    };
    if (count == 1) {
        const char letter = plat::fs::NormaliseDriveLetter(static_cast<unsigned char>(letters[0]));
        for (auto& drive : drives_) {
            if (drive->letter == letter) apply(*drive, enable[0] != 0);
        }
    } else {
        // Each drive, in table order, takes the flag of the next list position naming it; a
        // drive the list does not name keeps its flag.
        int position = 0;
        for (auto& drive : drives_) {
            for (int i = position; i < count; ++i) {
                if (plat::fs::NormaliseDriveLetter(static_cast<unsigned char>(letters[i])) == drive->letter) {
                    apply(*drive, enable[i] != 0);
                    position = i + 1;
                    break;
                }
            }
        }
    }
    int enabled = 0;
    int total = 0;
    for (const auto& drive : drives_) {
        if (drive->enabled) {
            ++enabled;
            total += drive->freeMB;
        }
    }
    enabledCount_ = enabled;
    totalFreeMB_ = total;
    return 0;
}

void StorageManager::SetClearDisk(bool recycleOn, bool wholeDay) {
    recycleOn_ = recycleOn;
    wholeDay_ = wholeDay;
}

bool StorageManager::StartDiskCheck() {
    if (!IsRunning()) pauseEnd_.Reset();
    return Start(false);
}

void StorageManager::StopDiskCheck() { Stop(); }

int StorageManager::GetUsableFreeMB() const {
    const int total = totalFreeMB_;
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
    int enabled = 0;
    int64_t total = 0;
    for (auto& drive : drives_) {
        if (!drive->enabled) continue;
        drive->freeMB = GetDriveFreeMB(drive->letter);
        ++enabled;
        total += drive->freeMB;
    }
    enabledCount_ = enabled;
    totalFreeMB_ = total > INT_MAX ? INT_MAX : static_cast<int>(total);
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
    const Drive& drive = *drives_[static_cast<size_t>(driveIndex)];
    return drive.enabled && drive.freeMB > kUsableDriveMB;
}

bool StorageManager::IsChannelDriveUsable(int channel) const {
    return ValidChannel(channel) && IsUsable(channels_[static_cast<size_t>(channel)].drive);
}

bool StorageManager::SelectDrive(int channel) {
    if (!ValidChannel(channel)) return false;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (IsUsable(record.drive)) return true;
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
    if (!CreateDirectoryTree(RecordDayPath(letter, day))) return false;
    const std::string path = RecordFilePath(letter, start, channel);
    const auto native = plat::fs::ToNativePath(path);
    if (!native || !record.file->Open(*native, AviFile::kWrite, AVI_VIDEO_HANDLER, AVI_VIDEO_COMPRESSION,
                                      settings_.pictureWidth, settings_.pictureHeight, frameRate, start)) {
        return false;
    }
    record.file->SetRecordType(static_cast<uint8_t>(recordType));
    record.pending = {letter, static_cast<uint8_t>(recordType), static_cast<uint8_t>(start.wHour),
                      static_cast<uint8_t>(start.wMinute), static_cast<uint8_t>(start.wSecond), 0, 0, 0};
    record.day = day;
    record.path = path;
    return true;
}

AviFile* StorageManager::OpenRecordFile(int channel, const SYSTEMTIME& start, int recordType, int frameRate) {
    if (!ValidChannel(channel)) return nullptr;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (record.file->IsOpen()) return record.file.get();
    if (!SelectDrive(channel)) return nullptr;
    if (OpenOnDrive(record, record.drive, channel, start, recordType, frameRate)) return record.file.get();
    // The chosen drive refuses the file (read-only, broken folder): go on with the next usable
    // drive rather than losing every second on this one.
    for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
        if (i != record.drive && IsUsable(i) && OpenOnDrive(record, i, channel, start, recordType, frameRate)) {
            record.drive = i;
            return record.file.get();
        }
    }
    return nullptr;
}

bool StorageManager::CloseRecordFile(int channel, const SYSTEMTIME& end) {
    if (!ValidChannel(channel)) return false;
    ChannelRecord& record = channels_[static_cast<size_t>(channel)];
    if (!record.file->IsOpen()) return false;
    const bool written = record.file->Close(end, false);
    RecordIndexEntry entry = record.pending;
    entry.endHour = static_cast<uint8_t>(end.wHour);
    entry.endMinute = static_cast<uint8_t>(end.wMinute);
    entry.endSecond = static_cast<uint8_t>(end.wSecond);
    // Indexed even when incomplete, so that searches find it and recycling removes it.
    const bool indexed = AppendDayIndexEntry(settings_.indexFolder, channel, record.day, entry);
    record.path.clear();
    return written && indexed;
}

std::string StorageManager::CurrentRecordPath(int channel) const {
    if (!ValidChannel(channel)) return {};
    return channels_[static_cast<size_t>(channel)].path;
}

bool StorageManager::CreateDirectoryTree(const std::string& windowsPath) {
    const auto native = plat::fs::ToNativePath(windowsPath);
    if (!native) return false;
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
    return native && plat::fs::RemoveTree(*native);
}

void StorageManager::DeleteDay(const RecordDay& day) {
    DeleteDayIndexFiles(settings_.indexFolder, day);
    for (const char letter : EnabledLetters()) DeleteTree(RecordDayPath(letter, day));
}

void StorageManager::DeleteDayHour(const RecordDay& day, int hour) {
    RecycleDayHour(settings_.indexFolder, day, hour, EnabledLetters());
}

bool StorageManager::RecycleOldest() {
    const auto oldest = FindOldestDay(settings_.indexFolder);
    if (!oldest) return false;
    if (wholeDay_) {
        DeleteDay(*oldest);
        return true;
    }
    for (int hour = 0; hour < kHoursPerDay; ++hour) {
        DeleteDayHour(*oldest, hour);
        RefreshFreeSpace();
        if (totalFreeMB_ > LowSpaceThresholdMB()) break;
    }
    return true;
}

int StorageManager::DiskCheckOnce() {
    RefreshFreeSpace();
    // Low also when the enabled drives are completely full; never with no drive enabled.
    const bool low = enabledCount_ > 0 && totalFreeMB_ < LowSpaceThresholdMB();
    if (low && recycleOn_) {
        {
            plat::ScopedLock guard(busyLock_);
            busy_ = true;
        }
        // Reported only when a day was recycled, so a full drive with nothing left to delete
        // does not fill the event log.
        if (RecycleOldest()) {
            RefreshFreeSpace();
            const int32_t payload[2] = {0, totalFreeMB_};
            if (events_) events_(kEventDiskRecycled, payload, sizeof payload);
        }
        plat::ScopedLock guard(busyLock_);
        busy_ = false;
    }
    return kPassPauseMs + (low ? kLowSpacePauseMs : kIdlePauseMs);
}

void StorageManager::Run() {
    const int pauseMs = DiskCheckOnce();
    pauseEnd_.Wait(static_cast<uint32_t>(pauseMs));  // cut short by a stop request
}

}  // namespace rec
