// Day indexes damaged on disk: enabling the drive rebuilds them from the record files, reports
// each, and a viewer's search through the engine finds the recordings again.
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "DiskFaultLog.h"
#include "EngineFixture.h"
#include "ServedViewer.h"
#include "ServerTestKit.h"
#include "plat/fs/RecordPath.h"
#include "fmt/AviFile.h"
#include "rec/DayIndex.h"
#include "fmt/HncsProtocol.h"
#include "rec/RecordPaths.h"

namespace {

namespace fs = std::filesystem;
namespace hncs = rec::hncs;
using enginetest::Board;
using enginetest::DiskFaultLog;
using enginetest::FolderEngineTest;

// Writes recordings straight to the folder before the engine is initialised, then spoils an index
// or a file, so that the engine meets the damage when the drive is enabled.
class DamagedIndexTest : public FolderEngineTest {
protected:
    // File names count channels from 1, so channel 1 gives a name ending in -02.idx. The 0 is
    // fixed text, which limits this helper to channels 0 to 8.
    fs::path IndexFile(const rec::RecordDay& day, int channel) const {
        return root_ / "INDEX" / (day.Text() + "-0" + std::to_string(channel + 1) + ".idx");
    }
    // Replaces the whole index with 300 pseudo-random bytes. The fixed seed makes the damage the
    // same in every run.
    void Damage(const fs::path& index, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<char> bytes(300);
        for (char& byte : bytes) byte = static_cast<char>(random());
        std::ofstream(index, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Writes five pictures 200 ms apart, at 0 to 800 ms, and ends the file one second after its
    // start. Nothing carries into the minute, so the start second must be below 59.
    void Record(int channel, const SYSTEMTIME& start) {
        const auto coded = servertest::CodedPictures(5);
        std::vector<servertest::RecordedPicture> pictures;
        for (size_t i = 0; i < coded.size(); ++i) {
            SYSTEMTIME time = start;
            time.wMilliseconds = static_cast<uint16_t>(i * 200);
            pictures.push_back({coded[i], time});
        }
        SYSTEMTIME end = start;
        end.wSecond = static_cast<uint16_t>(start.wSecond + 1);
        servertest::WriteRecord('C', channel, start, pictures, end);
    }
};

TEST_F(DamagedIndexTest, AViewerFindsTheRecordingsOfADamagedIndexAfterTheDriveIsEnabled) {
    const SYSTEMTIME now = plat::GetLocalTime();
    const rec::RecordDay today = rec::RecordDay::Of(now);
    const rec::RecordDay oldDay{2020, 1, 15};
    // Channel 1 gets two files in one hour on each of two days, today and a day long past, because
    // the two indexes are repaired at different times.
    const SYSTEMTIME todayFiles[] = {plat::MakeSystemTime(now.wYear, now.wMonth, now.wDay, 0, 10, 0),
                                     plat::MakeSystemTime(now.wYear, now.wMonth, now.wDay, 0, 40, 0)};
    const SYSTEMTIME oldFiles[] = {plat::MakeSystemTime(2020, 1, 15, 9, 0, 0), plat::MakeSystemTime(2020, 1, 15, 9, 30, 0)};
    for (const SYSTEMTIME& start : todayFiles) Record(1, start);
    for (const SYSTEMTIME& start : oldFiles) Record(1, start);
    Damage(IndexFile(today, 1), 21);
    Damage(IndexFile(oldDay, 1), 22);

    Init({Board(1, 2, 4)});
    DiskFaultLog log;
    // Registered before the drive is enabled, so that a fault reported during that call is not
    // missed.
    ASSERT_EQ(KvlRegisterLogCallBack(&DiskFaultLog::OnLog, &log), 0);
    const int on = 1;
    ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);

    servertest::Viewer viewer;
    ASSERT_NO_FATAL_FAILURE(enginetest::ServeAndLogIn(viewer));

    // Each day's hour lists its two files; the old day's come once its repair has run.
    auto minutesFound = [&](const SYSTEMTIME& hour) {
        std::vector<int> minutes;
        // Asks for three answers where two files are expected and keeps only those that carry
        // data.
        for (const auto& answer : servertest::Search(viewer, 1, hncs::SEARCH_RECORDS, hour, 3)) {
            if (answer.status == hncs::SEARCH_DATA && answer.driveLetter == 'C') minutes.push_back(answer.recordStart.wMinute);
        }
        return minutes;
    };
    EXPECT_EQ(minutesFound(todayFiles[0]), (std::vector<int>{10, 40})) << "the current day is rebuilt before recording";
    ASSERT_TRUE(servertest::WaitUntil(
        [&] {
            rec::HourIterator entries;
            rec::RecordIndexEntry entry;
            // True only once the hour holds at least two entries. The index is read directly, so
            // the viewer's search below starts after the old day's repair has put both files back.
            return entries.First(rec::kDefaultIndexFolder, 1, oldDay, 9, entry) && entries.Next(entry);
        },
        60000));
    EXPECT_EQ(minutesFound(oldFiles[0]), (std::vector<int>{0, 30}));
    const auto hours = servertest::Search(viewer, 1, hncs::SEARCH_HOURS, oldFiles[0], 1);
    ASSERT_EQ(hours.size(), 1u);
    // Only the hour from 9 to 10 has recordings, so each other flag must be 0.
    for (int h = 0; h < 24; ++h) EXPECT_EQ(hours[0].hourFlags[h], h == 9 ? 1 : 0) << "hour " << h;

    // The rebuilt index takes the old name, and the damaged one is kept beside it with a longer
    // name.
    EXPECT_TRUE(fs::exists(IndexFile(today, 1).string() + ".damaged"));
    EXPECT_TRUE(fs::exists(IndexFile(oldDay, 1).string() + ".damaged"));
    ASSERT_TRUE(servertest::WaitUntil([&] { return log.Faults().size() >= 2; }));
    const auto logged = log.Faults();
    // Compared as a set because the two reports may come in either order.
    const std::set<std::pair<int, int>> faults(logged.begin(), logged.end());
    // Packs the day and the channel counted from 1 into decimal digits: 15 January 2020 and
    // channel 1 give 2020011502, which still fits in 32 bits.
    const int todayWord = ((today.year * 100 + today.month) * 100 + today.day) * 100 + 2;
    EXPECT_EQ(faults, (std::set<std::pair<int, int>>{{KVL_DISK_FAULT_INDEX_DAMAGED, todayWord},
                                                     {KVL_DISK_FAULT_INDEX_DAMAGED, 2020011502}}));
    EXPECT_EQ(KvlNetServerStop(), 0);
}

TEST_F(DamagedIndexTest, ARecordFileCutShortIsMendedOnceTheDriveIsEnabledThenFoundAndPlayedBack) {
    const SYSTEMTIME now = plat::GetLocalTime();
    // Half a day from now, so that the cut (now) is never mistaken for the file's close.
    const int hour = (now.wHour + 12) % 24;
    const SYSTEMTIME start = plat::MakeSystemTime(now.wYear, now.wMonth, now.wDay, hour, 20, 0);
    // Ten seconds of five pictures, then the file loses its second half.
    const auto coded = servertest::CodedPictures(50);
    std::vector<servertest::RecordedPicture> pictures;
    for (size_t i = 0; i < coded.size(); ++i) {
        SYSTEMTIME time = start;
        // Five pictures to a second: picture 7 falls at 1 s 400 ms, and the last, 49, at 9 s 800
        // ms.
        time.wSecond = static_cast<uint16_t>(i / 5);
        time.wMilliseconds = static_cast<uint16_t>(i % 5 * 200);
        pictures.push_back({coded[i], time});
    }
    SYSTEMTIME end = start;
    end.wSecond = 9;
    servertest::WriteRecord('C', 2, start, pictures, end);
    const fs::path file = *plat::fs::ToNativePath(rec::RecordFilePath('C', start, 2));
    // Cuts by bytes, not by pictures, so the new end may fall in the middle of one.
    fs::resize_file(file, fs::file_size(file) / 2);

    Init({Board(1, 2, 4)});
    DiskFaultLog log;
    ASSERT_EQ(KvlRegisterLogCallBack(&DiskFaultLog::OnLog, &log), 0);
    const int on = 1;
    ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);
    // Mended beside recording, and reported when done.
    ASSERT_TRUE(servertest::WaitUntil([&] { return !log.Faults().empty(); }, 60000));

    rec::AviFile avi;
    ASSERT_TRUE(avi.Open(file.string(), rec::AviFile::kRead, 0, 0, 0, 0, 0, {}));
    const uint32_t kept = avi.VideoChunks();
    SYSTEMTIME first, last;
    avi.GetTimes(first, last);
    EXPECT_TRUE(avi.Close(last, false));
    // Half of 50 pictures would be 25, but coded pictures differ in size, so the bounds are wide.
    // They still show that a fair part was kept and that the cut really lost some.
    EXPECT_GT(kept, 10u);
    EXPECT_LT(kept, 40u);
    rec::HourIterator entries;
    rec::RecordIndexEntry entry;
    ASSERT_TRUE(entries.First(rec::kDefaultIndexFolder, 2, rec::RecordDay::Of(start), hour, entry));
    // Pictures count from 0 at five a second, so with 25 kept the last is number 24, in second 4.
    EXPECT_EQ(entry.endSecond, (kept - 1) / 5) << "the day index ends where the file ends now";
    EXPECT_EQ(last.wSecond, entry.endSecond);

    servertest::Viewer viewer;
    ASSERT_NO_FATAL_FAILURE(enginetest::ServeAndLogIn(viewer));
    bool found = false;
    for (const auto& answer : servertest::Search(viewer, 2, hncs::SEARCH_RECORDS, start, 2)) {
        found |= answer.status == hncs::SEARCH_DATA && answer.recordStart.wMinute == 20;
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(servertest::StartPlayback(viewer, 2, start, 'C', 7), hncs::PLAYBACK_OK);
    uint32_t played = 0;
    bool ended = false;
    servertest::StreamPacket packet;
    while (!ended && servertest::ReceivePacket(viewer.transport, packet)) {
        // The comparison adds 1 for a playback packet and 0 for any other kind.
        played += packet.kind == hncs::STREAM_PLAYBACK;
        ended = packet.kind == hncs::STREAM_PLAYBACK_END;
    }
    // Tells a playback that reached its end packet from a loop that stopped because receiving
    // failed.
    EXPECT_TRUE(ended);
    EXPECT_EQ(played, kept) << "every picture left plays back";
    // The shift binds before the or, so the detail word has the drive letter in its low byte and 1
    // in the next: 67 + 256 = 323. Comparing the whole list also shows that nothing else was
    // reported.
    EXPECT_EQ(log.Faults(), (std::vector<std::pair<int, int>>{{KVL_DISK_FAULT_FILE_CUT_SHORT, 'C' | 1 << 8}}));
    EXPECT_EQ(KvlNetServerStop(), 0);
}

}  // namespace
