// The repair run when a drive is enabled, through real files: damaged day indexes, record files
// nothing can be read from, and a month of recordings that must not hold up recording.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "StorageFixture.h"
#include "plat/testing/ToolInstalled.h"
#include "codec/PictureHeader.h"
#include "rec/DayIndex.h"

using namespace storage_test;
using namespace rec;

namespace {

// Fills a buffer with the low byte of each draw. mt19937 has a sequence fixed by the standard, so
// a seed gives the same bytes on each run, and different seeds keep the damaged files of one test
// apart.
std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// Seconds of 25 time-code pictures and 8000 audio bytes each, from `start` on.
void WriteSeconds(AviFile& avi, const SYSTEMTIME& start, int seconds) {
    // One chunk is reused for all pictures: four bytes of tag, four of size, then the picture.
    // Only the lowest size byte is set and the other three stay zero, so the picture size has to
    // stay below 256.
    std::vector<uint8_t> chunk(8 + codec::kTimeCodePictureSize);
    std::memcpy(chunk.data(), "00dc", 4);
    chunk[4] = static_cast<uint8_t>(codec::kTimeCodePictureSize);
    const std::vector<uint8_t> audio(8000, 0x80);
    for (int s = 0; s < seconds; ++s) {
        SYSTEMTIME second = start;
        // Nothing carries into the minute, so the start second plus `seconds` must stay within 60.
        // The longest run here is 20 seconds from second 0.
        second.wSecond = static_cast<uint16_t>(start.wSecond + s);
        for (int p = 0; p < 25; ++p) {
            // Pictures stand 40 ms apart, from 0 to 960 ms, which is why RecordSeconds closes its
            // files at 960 ms of the last second.
            second.wMilliseconds = static_cast<uint16_t>(40 * p);
            codec::WriteTimeCodePicture(chunk.data() + 8, second);
            // Only the first picture of each second is written with the flag set. A failed ASSERT
            // leaves just this helper, and the calling test runs on.
            ASSERT_TRUE(avi.WriteVideoChunk(chunk.data(), p == 0));
        }
        // The audio follows the 25 pictures, so each second makes 26 chunks; 6 seconds give the
        // 150 video and 6 audio packets that a later test expects from ffprobe.
        ASSERT_TRUE(avi.WriteAudioChunk(audio.data(), static_cast<uint32_t>(audio.size())));
    }
}

// What ffprobe makes of a file: "<codec type>,<packets read>" per stream, and any error.
std::string Probe(const std::string& path) {
    // Errors are merged into the output, so a complaint about the file shows up as extra text
    // beside the one line per stream. Callers rely on this to tell a whole file from a torn one.
    const std::string command = "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
                                "-of csv=p=0 '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "no ffprobe";
    std::string output;
    char line[256];
    while (fgets(line, sizeof line, pipe)) output += line;
    // The exit status is dropped; callers judge by the text alone.
    pclose(pipe);
    return output;
}

// Cuts a file to `size`, as a disk fault or a copy long after its close would.
void CutLongAfterItsClose(const std::string& path, uintmax_t size) {
    // Resizing refreshes the modification time, so the time has to be set back 400 days after it,
    // not before. Passing the present size changes nothing but the time.
    fsys::resize_file(path, size);
    fsys::last_write_time(path, fsys::file_time_type::clock::now() - std::chrono::hours(24 * 400));
}

// Helpers that make record files in a known state and read back the index entries and fault
// events. Tests play a restart by destroying one manager and enabling the drive in a second one
// over the same folders.
class StorageRepairTest : public StorageManagerTest {
protected:
    // A record file with `seconds` seconds from `start`, closed as recording closes it.
    std::string RecordSeconds(StorageManager& storage, int channel, const SYSTEMTIME& start, int seconds) {
        // The 2 is the record type, which the tests read back later from the mended file and from
        // its index entry.
        AviFile* avi = storage.OpenRecordFile(channel, start, 2, 25);
        EXPECT_NE(avi, nullptr);
        if (avi == nullptr) return {};
        // Asked for while the file is still open, since it is the path of the channel's current
        // file.
        const std::string path = Native(storage.CurrentRecordPath(channel));
        WriteSeconds(*avi, start, seconds);
        SYSTEMTIME end = start;
        // The end is the time of the last picture, not the moment after it: 20 seconds from
        // 09:10:00 close at 09:10:19.960, so the entry's end second is 19.
        end.wSecond = static_cast<uint16_t>(start.wSecond + seconds - 1);
        end.wMilliseconds = 960;
        EXPECT_TRUE(storage.CloseRecordFile(channel, end));
        return path;
    }
    // The bytes a killed writer leaves: `seconds` seconds written and never closed.
    static std::vector<uint8_t> LeftOpen(const std::string& scratch, const SYSTEMTIME& start, int seconds) {
        // A bare AviFile is used instead of a manager, so no day index entry is made for these
        // bytes.
        AviFile avi;
        EXPECT_TRUE(avi.Open(scratch, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, 352, 288,
                             25, start));
        WriteSeconds(avi, start, seconds);
        // The bytes must be read before Close, which would finish the file. The close that follows
        // only releases the scratch file so it can be removed.
        auto bytes = ReadAll(scratch);
        EXPECT_TRUE(avi.Close(start, false));
        fsys::remove(scratch);
        return bytes;
    }

    // Channels count from 0 and file names from 1, so channel 0 has the index ending in "-01.idx".
    std::string IndexFile(const RecordDay& day, int channel) const {
        char name[32];
        std::snprintf(name, sizeof name, "%s-%02d.idx", day.Text().c_str(), channel + 1);
        return base_ + "/INDEX/" + name;
    }
    // Start minutes in the order of the index, so a comparison with a list also catches doubled
    // and misplaced entries.
    std::vector<int> Starts(int channel, const RecordDay& day, int hour) {
        std::vector<int> minutes;
        for (const auto& entry : HourEntries(channel, day, hour)) minutes.push_back(entry.startMinute);
        return minutes;
    }
    // The reason is the first word of a disk fault event; what the second word holds depends on
    // the reason.
    std::vector<Event> FaultsOf(int reason) const {
        std::vector<Event> found;
        for (const Event& event : EventsOf(StorageManager::kEventDiskFault)) {
            if (event.first == reason) found.push_back(event);
        }
        return found;
    }
    const RecordDay yesterday_{2026, 12, 15};
    const RecordDay today_{2026, 12, 16};
};

// The first manager lives in its own block so that it is gone before the files are damaged.
// Channel 0 loses the indexes of both days, while channel 1 keeps a sound one as the control.
TEST_F(StorageRepairTest, ADamagedDayIndexIsSetAsideRebuiltFromTheRecordFilesAndReported) {
    {
        auto storage = Make();
        Enable(*storage, "E");
        for (int minute : {0, 10}) Record(*storage, 0, Time(2026, 12, 15, 9, minute, 0));
        Record(*storage, 0, Time(2026, 12, 15, 10, 0, 0));
        Record(*storage, 0, Time(2026, 12, 16, 11, 0, 0));
        Record(*storage, 1, Time(2026, 12, 15, 9, 0, 0));
    }
    const auto damaged = RandomBytes(300, 7);
    WriteAll(IndexFile(yesterday_, 0), damaged);
    WriteAll(IndexFile(today_, 0), RandomBytes(300, 8));
    const auto soundIndex = ReadAll(IndexFile(yesterday_, 1));
    // Drops what the first manager reported, so the counts below belong to the second start.
    events_.clear();

    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_EQ(ReadAll(IndexFile(yesterday_, 0) + ".damaged"), damaged) << "kept beside its place as it was";
    EXPECT_EQ(Starts(0, yesterday_, 9), (std::vector<int>{0, 10}));
    EXPECT_EQ(Starts(0, yesterday_, 10), (std::vector<int>{0}));
    EXPECT_EQ(Starts(0, today_, 11), (std::vector<int>{0}));
    ASSERT_EQ(HourEntries(0, yesterday_, 9).size(), 2u);
    EXPECT_EQ(HourEntries(0, yesterday_, 9)[1].endSecond, 59) << "the end comes from the record file";
    // Three entries of 8 bytes behind 192 fixed bytes make 216. An entry added twice by the
    // rebuild would show in the size.
    EXPECT_EQ(fsys::file_size(IndexFile(yesterday_, 0)), 192u + 3 * 8);
    EXPECT_EQ(ReadAll(IndexFile(yesterday_, 1)), soundIndex) << "a sound index is left as it is";
    const auto faults = FaultsOf(StorageManager::kFaultIndexDamaged);
    ASSERT_EQ(faults.size(), 2u);
    // A set, because the order of the two reports does not matter here. Each detail is the date
    // followed by the two-digit camera number: 2026121501 is camera 1 on 2026-12-15, and still
    // fits 32 bits.
    std::set<int32_t> details;
    for (const Event& fault : faults) details.insert(fault.freeMB);
    EXPECT_EQ(details, (std::set<int32_t>{2026121501, 2026121601}));

    // New entries land where a search finds them, and a restart changes nothing.
    Record(*storage, 0, Time(2026, 12, 16, 11, 30, 0));
    EXPECT_EQ(Starts(0, today_, 11), (std::vector<int>{0, 30}));
    const auto rebuilt = ReadAll(IndexFile(today_, 0));
    // Reset first: assigning Make() directly would build the new manager while the old one still
    // exists.
    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "E");
    EXPECT_EQ(ReadAll(IndexFile(today_, 0)), rebuilt);
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(fsys::exists(IndexFile(yesterday_, 0) + ".damaged-2"));
}

TEST_F(StorageRepairTest, ADamagedIndexOfADayWithoutRecordFilesIsSetAsideAndStartsAgain) {
    // There is an index but no recording of that day, so the rebuild has nothing to enter. The
    // test expects no file in its place until the first new recording makes one.
    WriteAll(IndexFile(today_, 2), RandomBytes(300, 9));
    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_FALSE(fsys::exists(IndexFile(today_, 2)));
    EXPECT_TRUE(fsys::exists(IndexFile(today_, 2) + ".damaged"));
    ASSERT_EQ(FaultsOf(StorageManager::kFaultIndexDamaged).size(), 1u);
    Record(*storage, 2, Time(2026, 12, 16, 8, 0, 0));
    EXPECT_EQ(Starts(2, today_, 8), (std::vector<int>{0}));
}

TEST_F(StorageRepairTest, UnreadableRecordFilesAreSetAsideNotDeletedAndReportedOncePerDrive) {
    {
        auto storage = Make();
        Enable(*storage, "E");
        Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0));
    }
    // The bad files are spread over an older day and the current one, to show that both parts of
    // the repair add to one report.
    const std::string oldDay = Drive('E') + "/DVR_FILES/2026-12-15/";
    const std::string newDay = Drive('E') + "/DVR_FILES/2026-12-16/";
    fsys::create_directories(newDay);
    const auto garbage = RandomBytes(50 * 1024, 3);
    const std::string damagedFile = oldDay + "2026-12-15-09-10-00-01.avi";
    const std::string emptyFile = newDay + "2026-12-16-09-00-00-02.avi";
    WriteAll(damagedFile, garbage);
    WriteAll(emptyFile, {});
    // A header and then nothing whole: a kill right after the file was created.
    auto headerOnly = ReadAll(oldDay + "2026-12-15-09-00-00-01.avi");
    // Short enough that no whole chunk is left behind the header.
    headerOnly.resize(340);
    WriteAll(oldDay + "2026-12-15-09-20-00-01.avi", headerOnly);

    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_FALSE(fsys::exists(damagedFile));
    EXPECT_EQ(ReadAll(damagedFile + ".damaged"), garbage);
    EXPECT_FALSE(fsys::exists(emptyFile));
    EXPECT_TRUE(fsys::exists(emptyFile + ".damaged"));
    // Compared byte for byte, since setting a file aside must not trim or mend it.
    EXPECT_EQ(ReadAll(oldDay + "2026-12-15-09-20-00-01.avi.damaged"), headerOnly);
    EXPECT_EQ(Starts(0, yesterday_, 9), (std::vector<int>{0})) << "the good file stays indexed";
    const auto faults = FaultsOf(StorageManager::kFaultFileSetAside);
    ASSERT_EQ(faults.size(), 1u) << "one report for the drive, the current and the older days together";
    // The low byte is the drive letter and the bits above it the number of files: 3 << 8 | 'E' is
    // 837.
    EXPECT_EQ(faults[0].freeMB & 0xFF, 'E');
    EXPECT_EQ(faults[0].freeMB >> 8, 3);

    // The set-aside files are not looked at again.
    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "E");
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(fsys::exists(damagedFile + ".damaged"));
    // A second name would mean that the restart had taken up the same file again.
    EXPECT_FALSE(fsys::exists(damagedFile + ".damaged-2"));
}

TEST_F(StorageRepairTest, RecordFilesSetAsideGoWithTheirDayWhenItIsRecycled) {
    auto storage = Make();
    Enable(*storage, "E");
    const std::string old = Native(Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0)));
    Record(*storage, 0, Time(2026, 12, 16, 9, 0, 0));
    // The old recording itself takes up the space, so deleting it with its day is what brings the
    // drive back above the usable limit at the end.
    fsys::resize_file(old, 120 * kMB);  // E: too full to take files
    const std::string day = Drive('E') + "/DVR_FILES/2026-12-15/";
    const std::vector<std::string> setAside = {day + "2026-12-15-09-10-00-01.avi.damaged",
                                               day + "2026-12-15-09-10-00-01.avi.damaged-2"};
    // Each name misses one condition: the first is no record file name, the second has a suffix
    // that is not a number, the third belongs to the day before.
    const std::vector<std::string> kept = {day + "notes.txt", day + "2026-12-15-09-10-00-01.avi.damaged-x",
                                           day + "2026-12-14-09-10-00-01.avi.damaged"};
    for (const auto& file : setAside) WriteAll(file, {1});
    for (const auto& file : kept) WriteAll(file, {2});
    storage->SetClearDisk(true, true);
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(old));
    for (const auto& file : setAside) EXPECT_FALSE(fsys::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fsys::exists(file)) << file << " is not a recording of that day";
    EXPECT_GT(storage->Drives()[0].freeMB, StorageManager::kUsableDriveMB);
}

TEST_F(StorageRepairTest, RecordFilesAndDayIndexesAreForTheirOwnerOnly) {
    auto storage = Make();
    Enable(*storage, "E");
    const std::string file = Native(Record(*storage, 0, Time(2026, 12, 16, 9, 0, 0)));
    for (const std::string& path : {file, IndexFile(today_, 0)}) {
        // The mask removes the set-id and sticky bits. The comparison is exact, so a missing owner
        // right fails as well as an extra one for group or others.
        EXPECT_EQ(fsys::status(path).permissions() & fsys::perms::all, fsys::perms::owner_read | fsys::perms::owner_write)
            << path;
    }
}

TEST_F(StorageRepairTest, RecordingStartsWhileTheOlderDaysAreStillBeingRepaired) {
    // The repair of an old day is held inside its report until the channel has recorded.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    bool reportedOnEnablingThread = false;
    const auto enablingThread = std::this_thread::get_id();
    // The manager is declared after the locals its callback captures by reference, so it is
    // destroyed before them and no late report can reach a dead mutex.
    auto storage = std::make_unique<StorageManager>(StorageSettings{}, [&](int code, const void* payload, int) {
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        if (code != StorageManager::kEventDiskFault || words[0] != StorageManager::kFaultIndexDamaged) return;
        std::unique_lock guard(lock);
        // Waiting here would block EnableDrives itself, so this case is only noted and fails the
        // test below.
        if (std::this_thread::get_id() == enablingThread) {
            reportedOnEnablingThread = true;
            return;
        }
        held = true;
        changed.notify_all();
        // The wait gives up the mutex, which lets the test thread see `held` and later set
        // `released`. The time limit keeps a failing run from hanging.
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return released; });
    });
    // Fourteen older day folders, 2026-12-01 to 2026-12-14. Only the 10th gets a damaged index, so
    // the repair stops at that one report.
    for (int day = 1; day <= 14; ++day) {
        const std::string folder = Drive('E') + "/DVR_FILES/2026-12-" + (day < 10 ? "0" : "") + std::to_string(day);
        fsys::create_directories(folder);
    }
    WriteAll(IndexFile({2026, 12, 10}, 1), RandomBytes(300, 11));

    const int on = 1;
    // Called directly, so that the test has control while the repair is still held; WaitForRepair
    // comes only after the release.
    storage->EnableDrives("E", &on, 1);
    {
        std::unique_lock guard(lock);
        // Either flag ends the wait, so a report on the wrong thread fails at once and not after
        // two minutes.
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return held || reportedOnEnablingThread; });
        EXPECT_TRUE(held) << "the old day is repaired while the drive already records";
        EXPECT_FALSE(reportedOnEnablingThread);
    }
    // The repair thread is still inside its callback here. Any lock it held that recording also
    // needs would stall this call.
    AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, 16, 12, 0, 0), KvlNormal, 25);
    ASSERT_NE(avi, nullptr);
    EXPECT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 16, 12, 0, 5)));
    EXPECT_EQ(Starts(0, today_, 12), (std::vector<int>{0}));
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    // Must come after the release, as the repair cannot finish while its report is held.
    EXPECT_TRUE(storage->WaitForRepair(120000));
    EXPECT_TRUE(fsys::exists(IndexFile({2026, 12, 10}, 1) + ".damaged"));
}

TEST_F(StorageRepairTest, FilesLeftOpenByACrashAreReportedPerDriveWithTheGapTheStopCost) {
    const std::string day = "/DVR_FILES/2026-12-16/";
    for (const char* drive : {"E", "F"}) fsys::create_directories(Drive(drive[0]) + day);
    // Camera 1 recorded on E until 11:58:19, camera 2 until 11:58:09; camera 3 on F until 11:40:04.
    WriteAll(Drive('E') + day + "2026-12-16-11-58-00-01.avi", LeftOpen(base_ + "/a", Time(2026, 12, 16, 11, 58, 0), 20));
    // Ten seconds from 11:58:00 end at 11:58:09, earlier than camera 1 on the same drive, so this
    // file must not decide the reported stop.
    WriteAll(Drive('E') + day + "2026-12-16-11-58-00-02.avi", LeftOpen(base_ + "/b", Time(2026, 12, 16, 11, 58, 0), 10));
    WriteAll(Drive('F') + day + "2026-12-16-11-40-00-03.avi", LeftOpen(base_ + "/c", Time(2026, 12, 16, 11, 40, 0), 5));

    // Capturing starts before the manager is made and must be ended by GetCapturedStderr before
    // another capture can begin.
    testing::internal::CaptureStderr();
    auto storage = Make();
    Enable(*storage, "EF");
    const std::string said = testing::internal::GetCapturedStderr();

    std::vector<std::vector<int32_t>> reports;
    for (const Event& event : FaultsOf(KVL_DISK_FAULT_CRASH_REPAIRED)) reports.push_back(event.words);
    // The words are reason, drive letter with the file count above it, gap in seconds, date and
    // time of the stop. E takes the later of its two cameras, 11:58:19. Both gaps lead to the same
    // start: 11:58:19 plus 100 s and 11:40:04 plus 1195 s are each 11:59:59.
    EXPECT_EQ(reports, (std::vector<std::vector<int32_t>>{
                           {KVL_DISK_FAULT_CRASH_REPAIRED, 'E' | 2 << 8, 100, 20261216, 115819},
                           {KVL_DISK_FAULT_CRASH_REPAIRED, 'F' | 1 << 8, 1195, 20261216, 114004}}));
    EXPECT_NE(said.find("drive E: recording stopped at 2026-12-16 11:58:19 (a crash or power cut), 100 s before this "
                        "start; 2 record files left open were finished and indexed\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("drive F: recording stopped at 2026-12-16 11:40:04"), std::string::npos) << said;
    // These files had no entry at all, so this one was made by the repair.
    ASSERT_EQ(HourEntries(0, today_, 11).size(), 1u);
    EXPECT_EQ(HourEntries(0, today_, 11)[0].endSecond, 19);
    EXPECT_TRUE(FaultsOf(KVL_DISK_FAULT_FILE_CUT_SHORT).empty());

    // Files closed in order cost nothing and say nothing.
    RecordSeconds(*storage, 3, Time(2026, 12, 16, 12, 0, 0), 3);
    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "EF");
    EXPECT_TRUE(events_.empty());
}

// A repaired file whose day index entry cannot be written (a file stands where the index folder
// was) is still repaired, and said once per camera, since searches miss it.
TEST_F(StorageRepairTest, ARepairedFileThatCannotBeIndexedIsSaidPerCamera) {
    const std::string day = "/DVR_FILES/2026-12-16/";
    fsys::create_directories(Drive('E') + day);
    WriteAll(Drive('E') + day + "2026-12-16-11-58-00-02.avi", LeftOpen(base_ + "/b", Time(2026, 12, 16, 11, 58, 0), 10));
    testing::internal::CaptureStderr();
    auto storage = Make();
    // Swapped after Make and before Enable, so it is the repair that meets it. A plain file of
    // that name prevents both creating the folder and opening an index below it.
    fsys::remove_all(base_ + "/INDEX");
    WriteAll(base_ + "/INDEX", {1, 2, 3});
    Enable(*storage, "E");
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(FaultsOf(KVL_DISK_FAULT_CRASH_REPAIRED).size(), 1u);
    const std::vector<Event> unindexed = FaultsOf(KVL_DISK_FAULT_INDEX_WRITE_FAILED);
    ASSERT_EQ(unindexed.size(), 1u) << said;
    // The second word is the camera number counted from 1, as in the file name, not the channel.
    EXPECT_EQ(unindexed[0].words, (std::vector<int32_t>{KVL_DISK_FAULT_INDEX_WRITE_FAILED, 2}));
    EXPECT_NE(said.find("camera 2: repaired record files could not be entered in the day index"), std::string::npos)
        << said;
}

TEST_F(StorageRepairTest, AClosedFileCutShortIsCutToItsLastWholeChunkReindexedAndReported) {
    std::string cut, other, tiny;
    {
        auto storage = Make();
        Enable(*storage, "E");
        // `cut` and `other` share one day index, so the test can see that rewriting one entry
        // leaves its neighbour alone. `tiny` is on another channel and day.
        cut = RecordSeconds(*storage, 0, Time(2026, 12, 15, 9, 10, 0), 20);
        other = RecordSeconds(*storage, 0, Time(2026, 12, 15, 9, 30, 0), 4);
        tiny = RecordSeconds(*storage, 1, Time(2026, 12, 16, 8, 0, 0), 4);
    }
    const auto whole = fsys::file_size(cut);
    CutLongAfterItsClose(cut, whole / 2);
    CutLongAfterItsClose(tiny, 200);  // not even its header is left
    const auto otherBytes = ReadAll(other);
    // The index still gives the old end at this point, so the later end can only come from the
    // repair.
    ASSERT_EQ(HourEntries(0, yesterday_, 9)[0].endSecond, 19);

    testing::internal::CaptureStderr();
    auto storage = Make();
    Enable(*storage, "E");
    const std::string said = testing::internal::GetCapturedStderr();

    // The header and index match what is left, up to its last whole chunk.
    AviFile avi;
    ASSERT_TRUE(avi.Open(cut, AviFile::kRead, 0, 0, 0, 0, 0, {})) << "the mended file reads";
    // The mended file may be longer than the cut one, because its index is written again behind
    // the last whole chunk; 64 KB is the allowance for that.
    EXPECT_LT(fsys::file_size(cut), whole / 2 + 64 * 1024);
    const uint32_t pictures = avi.VideoChunks();
    // Half of 20 seconds is about 10, or 250 pictures. The bounds leave room for the header and
    // the index that the halved size also covered.
    EXPECT_GT(pictures, 200u);
    EXPECT_LT(pictures, 300u);
    EXPECT_EQ(avi.RecordType(), 2) << "the record type comes from the day index";
    for (uint32_t n = 0; n < avi.EntryCount(); ++n) {
        int kind = 0;
        uint32_t value = 0;
        // Large enough for the audio chunk of 8000 bytes.
        std::vector<uint8_t> buffer(8000);
        ASSERT_TRUE(avi.SeekEntry(n, kind, value));
        ASSERT_GT(avi.ReadChunk(buffer.data(), static_cast<uint32_t>(buffer.size())), 0) << n;
    }
    SYSTEMTIME start, end;
    avi.GetTimes(start, end);
    EXPECT_TRUE(avi.Close(end, false));
    // The day index says where it ends now: the second of its last whole picture.
    const auto entries = HourEntries(0, yesterday_, 9);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].endMinute, 10);
    EXPECT_EQ(entries[0].endSecond, end.wSecond);
    // Pictures count from 0 and the file starts at second 0: with 250 pictures the last is number
    // 249, in second 9, and with 251 it is number 250, in second 10.
    EXPECT_EQ(static_cast<uint32_t>(end.wSecond), (pictures - 1) / 25);
    EXPECT_EQ(entries[0].recordType, 2);
    EXPECT_EQ(entries[1].endSecond, 3) << "its neighbour is as it was";
    EXPECT_EQ(ReadAll(other), otherBytes);
    // ffprobe (installed with the tests) reads the mended file whole.
    const bool probed = plat::testing::ToolInstalled("ffprobe");
    if (probed) {
        const std::string probe = Probe(cut);
        EXPECT_NE(probe.find("video," + std::to_string(pictures) + "\n"), std::string::npos) << probe;
        // One line for video and one for audio; an error message would add a third.
        EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), 2) << "no complaint: " << probe;
    }
    // The file with nothing left is set aside, as unreadable files are.
    EXPECT_FALSE(fsys::exists(tiny));
    EXPECT_TRUE(fsys::exists(tiny + ".damaged"));

    const auto cutReports = FaultsOf(KVL_DISK_FAULT_FILE_CUT_SHORT);
    ASSERT_EQ(cutReports.size(), 1u);
    // The count is 1, not 2: the file without a header is reported as set aside instead.
    EXPECT_EQ(cutReports[0].freeMB, 'E' | 1 << 8);
    ASSERT_EQ(FaultsOf(StorageManager::kFaultFileSetAside).size(), 1u);
    EXPECT_TRUE(FaultsOf(KVL_DISK_FAULT_CRASH_REPAIRED).empty()) << "no crash: the file had been closed";
    EXPECT_NE(said.find("drive E: 1 closed record files were shorter than written"), std::string::npos) << said;

    // Mended once: the next start finds nothing to say.
    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "E");
    EXPECT_TRUE(events_.empty());
    // Stands last so that the other checks have all run; it only marks the result as incomplete.
    if (!probed) GTEST_SKIP() << "ffprobe is not installed: whether it reads the mended file is not checked";
}

// A write fault on the drive kept the close from finishing the file: its header is still as
// it was opened (no sizes, no pictures counted), yet its day index lists it. The next start
// finishes it in place and writes its real end into its entry.
TEST_F(StorageRepairTest, AnIndexedFileAWriteFaultLeftUnfinishedIsFinishedAndReported) {
    std::string path;
    {
        auto storage = Make();
        Enable(*storage, "E");
        AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 10, 0), 2, 25);
        ASSERT_NE(avi, nullptr);
        path = Native(storage->CurrentRecordPath(0));
        // Six seconds of pictures end at 09:10:05, but the close below claims 09:10:30. The gap
        // shows which of the two the repair believes.
        WriteSeconds(*avi, Time(2026, 12, 15, 9, 10, 0), 6);
        // Taken before the close. The close must still run, since it is what makes the day index
        // entry.
        const auto asOpened = ReadAll(path);
        ASSERT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 15, 9, 10, 30)));
        // What the failed close left on the disk: the chunks, but neither index nor sizes.
        WriteAll(path, asOpened);
        // The size stays the same; only the modification time is moved back.
        CutLongAfterItsClose(path, asOpened.size());
    }
    // Bytes 4 to 7 of a RIFF file hold its size, still zero as when the file was opened.
    ASSERT_EQ(U32(ReadAll(path), 4), 0u);
    AviFile reader;
    ASSERT_FALSE(reader.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {})) << "unplayable as it is";
    ASSERT_EQ(HourEntries(0, yesterday_, 9).size(), 1u);

    testing::internal::CaptureStderr();
    auto storage = Make();
    Enable(*storage, "E");
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(reader.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {})) << said;
    EXPECT_EQ(reader.VideoChunks(), 150u);
    EXPECT_EQ(reader.RecordType(), 2) << "the record type comes from the day index";
    SYSTEMTIME start, end;
    reader.GetTimes(start, end);
    EXPECT_TRUE(reader.Close(end, false));
    const auto bytes = ReadAll(path);
    // A RIFF size leaves out the 8 bytes of its own tag and size field.
    EXPECT_EQ(U32(bytes, 4) + 8, bytes.size()) << "its header tells its own length";
    const auto entries = HourEntries(0, yesterday_, 9);
    ASSERT_EQ(entries.size(), 1u) << "its entry is rewritten, not doubled";
    EXPECT_EQ(entries[0].endMinute, 10);
    EXPECT_EQ(entries[0].endSecond, 5) << "where its pictures end, not where its close said";
    const bool probed = plat::testing::ToolInstalled("ffprobe");
    if (probed) {
        // An exact match, so any complaint from ffprobe fails it too.
        EXPECT_EQ(Probe(path), "video,150\naudio,6\n") << "ffprobe reads it whole";
    }

    // The reason is the same as for a closed file cut short; only the text on stderr tells the two
    // apart.
    const auto reports = FaultsOf(KVL_DISK_FAULT_FILE_CUT_SHORT);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].freeMB, 'E' | 1 << 8);
    EXPECT_TRUE(FaultsOf(KVL_DISK_FAULT_CRASH_REPAIRED).empty()) << "no crash: it was closed and indexed";
    EXPECT_NE(said.find("drive E: 1 indexed record files a write fault left unfinished were finished"),
              std::string::npos)
        << said;

    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "E");
    EXPECT_TRUE(events_.empty()) << "finished once";
    if (!probed) GTEST_SKIP() << "ffprobe is not installed: whether it reads the finished file is not checked";
}

TEST_F(StorageRepairTest, AClosedFileCutShortAndMissingFromItsDamagedIndexIsMendedAndEntered) {
    std::string cut;
    {
        auto storage = Make();
        Enable(*storage, "E");
        cut = RecordSeconds(*storage, 0, Time(2026, 12, 16, 9, 10, 0), 10);
    }
    CutLongAfterItsClose(cut, fsys::file_size(cut) / 2);
    // This destroys the entry that gave the end as second 9, so the new entry has to be made from
    // the mended file.
    WriteAll(IndexFile(today_, 0), RandomBytes(300, 5));
    auto storage = Make();
    Enable(*storage, "E");
    ASSERT_EQ(HourEntries(0, today_, 9).size(), 1u);
    // About half of the ten seconds is left, so the end must lie before the old one.
    EXPECT_LT(HourEntries(0, today_, 9)[0].endSecond, 9);
    AviFile avi;
    EXPECT_TRUE(avi.Open(cut, AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(FaultsOf(KVL_DISK_FAULT_FILE_CUT_SHORT).size(), 1u);
    // Even without the entry that showed it was closed, the file must not be taken for one left
    // open by a crash.
    EXPECT_TRUE(FaultsOf(KVL_DISK_FAULT_CRASH_REPAIRED).empty());
}

}  // namespace
