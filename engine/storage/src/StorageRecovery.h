#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "rec/DayIndex.h"
#include "rec/RecordPaths.h"
#include "rec/StorageManager.h"
#include "rec/Worker.h"

namespace rec {

// The repair pass run when record drives are enabled: record files a killed engine left open
// are finished, closed files missing from their day index are entered, closed files cut short
// since are cut to their last whole chunk, day indexes that are damaged are set aside and
// rebuilt from the record files, and files nothing can be read from are set aside. What
// recording may write into at once (the current day) is repaired before the drives take files;
// the rest (the older days, and the files the day indexes list) follows on a worker thread of
// its own, so that a month of recordings never delays the first file of a channel.
class StorageRecovery : public Worker {
public:
    // What one pass found; reported once, when the pass ends.
    struct Tally {
        int indexed = 0;
        struct Aside {
            int files = 0;
            int empty = 0;   // of them, files with no byte (a crash at their creation)
            int stayed = 0;  // unreadable files that could not be moved either
        };
        std::map<char, Aside> aside;
        // Files a crash or power cut left open, finished, and the last instant they recorded.
        struct Finished {
            int files = 0;
            SYSTEMTIME lastRecorded{};
        };
        std::map<char, Finished> finished;
        std::map<char, int> cutShort;  // closed files found shorter than written, mended
        std::map<char, int> unfinished;  // indexed files a write fault left open, finished
        std::set<int> unindexed;       // channels of repaired files whose day index entry could not be written
        SYSTEMTIME restart{};          // the local time the pass began: when recording resumed
    };

    // tableLetters: every drive of the table, whose files a rebuilt index may name.
    StorageRecovery(std::string indexFolder, int channelCount, std::string tableLetters, StorageEventSink events);
    ~StorageRecovery() override;

    // Repairs, in the calling thread, the days from `today` on for the drives: the days
    // recording may write into as soon as the drives are enabled.
    void RepairCurrentDays(const std::string& letters, const RecordDay& today, Tally& tally);
    // Leaves the rest to the worker thread, which reports the pass when done.
    void RepairOlderDaysLater(const std::string& letters, const RecordDay& today, Tally tally);
    // The whole pass for the drives in the calling thread, reported; returns the files indexed.
    int RepairNow(const std::string& letters);
    // Waits until no pass is left to the worker; false when that took longer than timeoutMs.
    bool WaitUntilIdle(uint32_t timeoutMs);
    // Record files indexed by the passes so far: recycling looks again once this grows, since
    // files it could not count before may now go.
    uint64_t FilesIndexed() const { return filesIndexed_.load(); }

protected:
    void Run() override;
    void OnStopRequest() override;

private:
    // FromToday: the days recording may write into, before it does; files their day indexes list
    // are left for later, since reading each one's header would hold up recording. Later: every
    // day, listed files too, while recording runs. All: every day at once.
    enum class Days { FromToday, Later, All };
    struct Job {
        std::string letters;
        RecordDay today;
        Tally tally;
        int64_t startedNs;  // files changed after this are recording's own, not leftovers
    };

    void RepairDays(const std::string& letters, const RecordDay& today, Days days, int64_t startedNs, Tally& tally);
    // checkListed: the files the day indexes list are checked for having been cut short.
    void RepairDay(const std::string& letters, const RecordDay& day, const std::vector<int>& indexedChannels,
                   bool checkListed, int64_t startedNs, Tally& tally);
    void RebuildIndex(const RecordDay& day, int channel, int64_t startedNs);
    void RepairFile(char letter, const RecordDay& day, const RecordFileName& name, const std::string& native,
                    int64_t startedNs, Tally& tally);
    // A closed file of the day index: mended when it is shorter than its header claims, or
    // finished when a write fault left its header as it was at its opening.
    void CheckListedFile(char letter, const RecordDay& day, const RecordFileName& name, const std::string& native,
                         const RecordIndexEntry& listed, int64_t startedNs, Tally& tally);
    // Cuts a closed file that lost its end to its last whole chunk and enters its new end in the
    // day index (in place of its entry when listed); a file with nothing left is set aside.
    // True when the file was mended.
    bool MendCutShort(char letter, const RecordDay& day, const RecordFileName& name, const std::string& native,
                      uint8_t recordType, bool listed, Tally& tally);
    void SetAside(char letter, const std::string& native, bool empty, Tally& tally) const;
    void Report(const Tally& tally) const;
    void PostFault(int reason, int32_t detail) const;

    std::atomic<uint64_t> filesIndexed_{0};
    bool Stopping() const;

    const std::string indexFolder_;
    const int channelCount_;
    const std::string tableLetters_;
    StorageEventSink events_;

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool running_ = false;  // the worker is in a job
    bool stopping_ = false;
};

}  // namespace rec
