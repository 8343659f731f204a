#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Recbase.h"
#include "VideoStandard.h"
#include "plat/AutoEvent.h"
#include "plat/FaultReport.h"
#include "plat/Lock.h"
#include "fmt/AviFile.h"
#include "rec/DayIndex.h"
#include "rec/RecordFlusher.h"
#include "rec/RecordPaths.h"
#include "rec/Worker.h"

namespace rec {

class StorageRecovery;

struct StorageSettings {
    int channelCount = 32;
    int pictureWidth = KvlPictureSizeOf(KVL_STANDARD_PAL).width;  // the video standard's picture size
    int pictureHeight = KvlPictureSizeOf(KVL_STANDARD_PAL).height;
    std::string indexFolder = kDefaultIndexFolder;  // Windows form, relative to the working folder
    int failedDriveRetryMs = 60000;  // a drive whose write failed takes new files again after this
    bool flushRecordFiles = true;    // record files are pushed to the disk as they grow and at close
    RecordFlusher::FlushFunction flushFile{};  // how a record or index file is flushed; empty: fdatasync
};

// Where the storage manager reports its log events (code, payload, size); the engine passes
// its log queue's Post.
using StorageEventSink = std::function<void(int code, const void* payload, int size)>;

// The record drives and record files: the drive table with enabled flags and free space, the
// drive of each channel's next file, each channel's open AviFile with its day index entry, and
// the disk-check worker that watches free space and recycles the oldest recordings.
//
// Threads: the capture thread of a channel calls OpenRecordFile, CloseRecordFile and
// IsChannelDriveUsable for its own channel only; the API thread calls the export operations;
// the disk-check thread runs the passes. Free-space numbers are atomics written by the pass.
class StorageManager : public Worker {
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kUsableDriveMB = 128;  // a drive records while it has more than this free
    // The disk check's pause after a pass: the pass pause, then a short one while space is low
    // and a long one otherwise.
    static constexpr int kPassPauseMs = 100;
    static constexpr int kLowSpacePauseMs = 100;
    static constexpr int kIdlePauseMs = 3000;
    static constexpr int kEventDiskRecycled = KVL_LOG_DISK_RECYCLED;
    // What the storage cannot do, with {int32 reason; int32 drive letter, or free MB for
    // kFaultRecycleCannotHelp, 0 for kFaultNoUsableDrive}.
    static constexpr int kEventDiskFault = KVL_LOG_DISK_FAULT;
    enum FaultReason {
        kFaultWriteFailed = KVL_DISK_FAULT_WRITE_FAILED,  // the drive rests a while
        kFaultDriveVanished = KVL_DISK_FAULT_DRIVE_VANISHED,
        kFaultNoUsableDrive = KVL_DISK_FAULT_NO_USABLE_DRIVE,
        kFaultRecycleCannotHelp = KVL_DISK_FAULT_RECYCLE_CANNOT_HELP,
        kFaultIndexDamaged = KVL_DISK_FAULT_INDEX_DAMAGED,    // {reason; YYYYMMDDCC}
        kFaultFileSetAside = KVL_DISK_FAULT_FILE_SET_ASIDE,  // {reason; letter | files << 8}
        kFaultIndexWriteFailed = KVL_DISK_FAULT_INDEX_WRITE_FAILED,  // {reason; camera from 1}
        // A failed file operation, with its errno and path (FaultPayload): {reason; letter, or 0
        // for the index folder}.
        kFaultFolderFailed = KVL_DISK_FAULT_FOLDER_FAILED,
        kFaultDeleteFailed = KVL_DISK_FAULT_DELETE_FAILED,
        kFaultCheckNotStarted = KVL_DISK_FAULT_CHECK_NOT_STARTED,  // {reason; 0}
        // The following carry a FaultPayload whose text says why (no errno).
        kFaultDriveFull = KVL_DISK_FAULT_DRIVE_FULL,  // {reason; full letter | next letter << 8}
        kFaultRecordingResumed = KVL_DISK_FAULT_RECORDING_RESUMED,  // {reason; letter}
        // With the failed operation's path and errno (FaultPayload): {reason; letter}.
        kFaultFileDeleted = KVL_DISK_FAULT_FILE_DELETED,
    };

    struct DriveInfo {
        char letter;
        bool enabled;
        int freeMB;
    };

    StorageManager(const StorageSettings& settings, StorageEventSink events);
    ~StorageManager() override;

    // Export operations.
    int EnableDrives(const char* letters, const int* enable, int count);
    void SetClearDisk(bool recycleOn, bool wholeDay);
    // False, reported, when the thread cannot start.
    [[nodiscard]] bool StartDiskCheck();
    void StopDiskCheck();
    bool IsBusy() const { return busy_.load(); }
    int GetUsableFreeMB() const;

    // Recording.
    AviFile* OpenRecordFile(int channel, const SYSTEMTIME& start, int recordType, int frameRate);
    // Closes the channel's file and enters it in its day index; false when no file was open or
    // the file could not be written completely (it is indexed all the same, so it is recycled).
    // A file that is no longer at its path (deleted while written) is not indexed: no entry
    // names a file that does not exist.
    bool CloseRecordFile(int channel, const SYSTEMTIME& end);
    // Asks for the channel's open record file to be flushed to the disk soon, off the caller's
    // thread; a failed flush rests the drive like a failed write.
    void FlushRecordFile(int channel);
    bool IsChannelDriveUsable(int channel) const;
    // Whether the channel's open record file is still at its path: false, reported once per
    // drive, when it was deleted or its day folder removed while it was written, so that the
    // recorder closes it and goes on in a new file at once.
    bool IsChannelFileInPlace(int channel);
    bool SelectDrive(int channel);
    // The clock stepped by `seconds` while a channel recorded: one line and one
    // KVL_LOG_CLOCK_STEP for the step, however many channels see it.
    void NoteClockStep(int64_t seconds);
    // The Windows path of the channel's open record file, empty when none is open.
    std::string CurrentRecordPath(int channel) const;

    // The record file flushes done so far, and a wait until those asked for are done.
    RecordFlusher::Statistics FlushTotals() const { return flusher_->Totals(); }
    void WaitForFlushes() { flusher_->WaitIdle(); }

    // Drives.
    bool IsDriveEnabled(int letter) const;
    static int GetDriveFreeMB(char letter);
    void RefreshFreeSpace();
    std::vector<DriveInfo> Drives() const;
    int TotalFreeMB() const { return totalFreeMB_.load(); }
    // The free megabytes of the enabled drives together, held at INT_MAX: drives of a few
    // petabytes each add up past an int.
    static int TotalFreeMBOf(const std::vector<DriveInfo>& drives);
    int EnabledDriveCount() const { return enabledCount_.load(); }
    // The enabled drives whose space counts: on their own file system and not resting after a
    // failed write. A vanished drive's bare folder shows the system disk's space, and a resting
    // drive takes no files: counting either would keep recycling from freeing the drives that
    // record.
    int CountedDriveCount() const { return countedCount_.load(); }
    int LowSpaceThresholdMB() const { return (countedCount_.load() + 1) * kUsableDriveMB; }

    // Disk check and recycling. DiskCheckOnce is one pass without its pause and returns the
    // pause in milliseconds; the worker's pass is DiskCheckOnce and then the pause.
    int DiskCheckOnce();
    // Recycles the oldest day (whole, or hour by hour while deleting more can still help).
    // Returns the recordings deleted (0 when there was no day to recycle or none could go) and
    // the day they were of.
    struct Recycled {
        int recordings = 0;
        RecordDay day{};
    };
    Recycled RecycleOldest();
    // Both return the recordings deleted.
    int DeleteDay(const RecordDay& day);
    int DeleteDayHour(const RecordDay& day, int hour);
    // Finds the record files on the drive that were never closed or never entered in their day
    // index (the engine was killed or lost power), finishes them and indexes them; files with
    // nothing to read are set aside, and damaged day indexes rebuilt. Enabling a drive runs it
    // for the current day before the drive takes new files, and for the older days on a thread
    // of its own; this runs it whole, here. Returns the files indexed.
    int RecoverDrive(char letter);
    // Waits until the repair of older days has ended; false when it took longer than timeoutMs.
    bool WaitForRepair(uint32_t timeoutMs);
    // Both false with errno telling why.
    static bool CreateDirectoryTree(const std::string& windowsPath);
    static bool DeleteTree(const std::string& windowsPath);

    // Where the engine's log events go; the recorders report their faults there too.
    const StorageEventSink& Events() const { return events_; }
    const plat::FaultReporter& Faults() const { return faults_; }

protected:
    void Run() override;
    void OnStopRequest() override { pauseEnd_.Set(); }

private:
    struct Drive {
        char letter;
        std::atomic<bool> enabled{false};
        std::atomic<int> freeMB{0};
        std::atomic<uint64_t> device{0};  // of the drive folder when it was enabled
        std::atomic<uint64_t> failedUntilMs{0};  // monotonic; no new files before
    };
    // Recycling found it cannot help, at this hour, free space and count of files the repair
    // indexed: not tried again while all three stay (a later hour's predecessor may go, more
    // space or newly indexed files may change the answer).
    struct RecyclingStall {
        int64_t hourKey = 0;
        int freeMB = 0;
        uint64_t filesIndexed = 0;
        bool HoldsAt(const RecyclingStall& now) const {
            return now.hourKey == hourKey && now.freeMB <= freeMB && now.filesIndexed == filesIndexed;
        }
    };
    struct ChannelRecord {
        int drive = 0;  // index in the drive table
        RecordIndexEntry pending{};
        RecordDay day{};
        std::string path;  // Windows form, while open
        std::string nativePath;
        uint64_t fileDevice = 0;  // of the open file, to tell it from one put in its place
        uint64_t fileInode = 0;
        bool deleted = false;     // found no longer at its path while open
        std::unique_ptr<AviFile> file;
        RecordFlusher::Handle flush;  // of the open file
    };

    // The enabled drives' count, and the count and free space together of those whose space
    // counts (CountedDriveCount), from their last free-space numbers.
    void CountEnabledDrives();
    bool SpaceCounts(const Drive& drive) const;
    // Whether the open file is still the one at its path.
    static bool IsInPlace(const ChannelRecord& record);
    // The record's file was found gone: one report per drive until a file there closes whole.
    void NoteFileDeleted(ChannelRecord& record);
    bool IsUsable(int driveIndex) const;
    bool IsOnItsDevice(Drive& drive) const;
    void NoteDriveFailed(int driveIndex);
    // One line on standard error and one event; a text (why, and whether recording goes on)
    // travels in a FaultPayload's where.
    void PostFault(int reason, int32_t value, const std::string& text = {}) const;
    // A fault reported once until it clears, as the fault reporter keeps it: per drive where a
    // letter is given (vanished, full), else one for the whole storage (no usable drive, index
    // entries not written, recycling stalled).
    static plat::FaultCause Cause(FaultReason reason, char letter = 0) { return {kEventDiskFault, reason, letter}; }
    enum class DriveState { Usable, NotEnabled, Resting, Gone, Full };
    // Whether the drive takes a new record file now, and why not. No side effects.
    DriveState StateOf(const Drive& drive) const;
    // Why the drive takes no new record file now, empty when it takes them.
    std::string WhyNotUsable(const Drive& drive) const;
    // "recording goes on on drive F" or that it stops, for a line about a drive other than except.
    std::string WhetherRecordingGoesOn(int exceptIndex) const;
    // Each enabled drive with why it takes no recordings, "no drive is enabled" without one.
    std::string WhyNoDriveTakesRecordings() const;
    // Why deleting recordings cannot lift the free space, and whether recording goes on.
    std::string WhyRecyclingCannotHelp() const;
    // A channel's drive filled up (128 MB or less free) and its recording moved to next, where
    // a file opened. When no drive takes one, the row that says so names every drive's reason.
    void NoteDriveFull(int fullIndex, int nextIndex);
    // Makes a record folder of the drive (letter) or the index folder (0); a failure is reported
    // once until the folder is made.
    bool MakeFolder(char letter, const std::string& windowsPath, const char* consequence);
    // What recycling's deletions on a drive came to: a failure reported once until one succeeds.
    void NoteDeletion(char letter, const char* operation, const std::string& nativePath, int error);
    // Whether deleting the recordings that may go (on enabled drives, not in use, not of the
    // current hour) can lift the total free space above the low-space threshold, or give a
    // drive that takes no files now more than kUsableDriveMB free.
    bool RecyclingCanHelp() const;
    // Deletes the day's record files on the drive and its day folder when that empties it;
    // anything else there is not a recording and stays.
    int DeleteDayRecordings(char letter, const RecordDay& day);
    bool OpenOnDrive(ChannelRecord& record, int driveIndex, int channel, const SYSTEMTIME& start, int recordType,
                     int frameRate);
    std::string EnabledLetters() const;
    bool ValidChannel(int channel) const { return channel >= 0 && channel < channelCount_; }
    void CreateRecordFiles();
    void DestroyRecordFiles();

    const StorageSettings settings_;
    const int channelCount_;
    StorageEventSink events_;
    // Also what is reported once until it clears; const queries (IsUsable) note a drive gone.
    mutable plat::FaultReporter faults_;
    std::vector<std::unique_ptr<Drive>> drives_;
    std::vector<ChannelRecord> channels_;
    std::atomic<int> enabledCount_{0};
    std::atomic<int> countedCount_{0};
    std::atomic<int> totalFreeMB_{0};
    std::atomic<bool> recycleOn_{false};
    std::atomic<bool> wholeDay_{true};
    std::atomic<bool> busy_{false};
    RecyclingStall stall_;  // while Cause(kFaultRecycleCannotHelp) is reported
    plat::Lock busyLock_;
    std::mutex clockStepLock_;
    bool clockStepSeen_ = false;
    int64_t lastClockStep_ = 0;        // seconds
    uint64_t lastClockStepAtMs_ = 0;  // monotonic
    plat::AutoEvent pauseEnd_;
    std::unique_ptr<StorageRecovery> recovery_;
    // Last, so that it is gone before what its failure reports use.
    std::unique_ptr<RecordFlusher> flusher_;
};

}  // namespace rec
