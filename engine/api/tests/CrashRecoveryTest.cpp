// A recording engine killed with SIGKILL, then restarted: every file it left open is finished,
// entered in its day index, found by a viewer's search and played back over the network.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

#include "EngineFixture.h"
#include "ServedViewer.h"
#include "ServerTestKit.h"
#include "fmt/AviFile.h"
#include "rec/DayIndex.h"
#include "fmt/HncsProtocol.h"
#include "rec/RecordPaths.h"

// Passed to posix_spawn so that the recording process inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace hncs = rec::hncs;
using enginetest::Board;
using enginetest::FolderEngineTest;

// The name holds the channel, day, hour, minute and second read from the file name, which the test
// later matches against index entries and search answers.
struct RecordFile {
    fs::path path;
    rec::RecordFileName name;
};

// Runs the recording in a child process, because SIGKILL would otherwise end the test itself.
// child_ is above zero only while there is a child still to be killed and waited for.
class CrashRecoveryTest : public FolderEngineTest {
protected:
    // The engine takes the folder only after the recording process has been killed.
    void SetUp() override { MakeFolder(); }
    // Does its work only when a failed assertion left RecordAndKill early. The child is reaped
    // before the base class cleans up, so nothing is still writing to the folder by then.
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        FolderEngineTest::TearDown();
    }
    std::vector<RecordFile> RecordFiles() const {
        std::vector<RecordFile> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "C")) {
            // Yields no value for a name that is not a record file's, so other files and the
            // folders are passed over.
            const auto name = rec::ParseRecordFileName(entry.path().filename().string());
            if (entry.is_regular_file() && name) files.push_back({entry.path(), *name});
        }
        return files;
    }
    // Starts the recording process and kills it once every channel has seconds in its file.
    void RecordAndKill(size_t channels, uintmax_t bytesEach) {
        enginetest::StayWithinOneHour(180);  // the recording, the restart and the playbacks
        const std::string program = RECORDING_CHILD;
        const std::string folder = root_.string();
        // posix_spawn wants pointers to non-const char and a null at the end. The two strings are
        // locals that outlive the call.
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&child_, program.c_str(), nullptr, nullptr, argv, environ), 0);
        const bool recorded = servertest::WaitUntil(
            [&] {
                // The folder is read again at each poll. The count is tested first because all_of
                // is true for an empty list, which would end the wait before any file existed.
                const auto files = RecordFiles();
                return files.size() >= channels &&
                       std::all_of(files.begin(), files.end(), [&](auto& f) { return fs::file_size(f.path) > bytesEach; });
            },
            60000);
        // The result of the wait is not asserted until the child is dead and reaped, so a timeout
        // leaves no process running.
        ASSERT_EQ(kill(child_, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child_, &status, 0), child_);
        // The process id may be reused once the child is reaped, so TearDown must not signal it
        // again.
        child_ = 0;
        ASSERT_TRUE(recorded) << "the recording process wrote no files";
        // A child that had already exited by itself could still be signalled without error; only
        // its status shows that the kill is what ended it.
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    pid_t child_ = 0;
};

TEST_F(CrashRecoveryTest, FilesOfAKilledEngineAreIndexedSearchableAndPlayedBackAfterARestart) {
    RecordAndKill(4, 20 * 1024);  // about three seconds each
    const auto files = RecordFiles();
    for (const auto& file : files) {
        rec::AviFile avi;
        // The files must fail to open now, or their opening after the restart would prove nothing
        // about recovery.
        EXPECT_FALSE(avi.Open(file.path.string(), rec::AviFile::kRead, 0, 0, 0, 0, 0, {}))
            << file.path << " was left as the kill found it";
    }

    UseFolder();
    Init({Board(1, 2, 4)});
    const int on = 1;
    ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);

    // Every file is whole again and in its day index.
    std::map<std::string, uint32_t> pictures;
    for (const auto& file : files) {
        rec::AviFile avi;
        ASSERT_TRUE(avi.Open(file.path.string(), rec::AviFile::kRead, 0, 0, 0, 0, 0, {})) << file.path;
        EXPECT_GT(avi.VideoChunks(), 25u) << file.path;
        // Kept for the end of the test, where the viewer must receive this many pictures.
        pictures[file.path.string()] = avi.VideoChunks();
        rec::HourIterator entries;
        rec::RecordIndexEntry entry;
        bool indexed = false;
        for (bool more = entries.First(rec::kDefaultIndexFolder, file.name.channel, file.name.day, file.name.hour, entry);
             more; more = entries.Next(entry)) {
            // The iterator already limits the entries to the file's channel, day and hour, so
            // minute and second are enough to identify it.
            indexed |= entry.startMinute == file.name.minute && entry.startSecond == file.name.second;
        }
        EXPECT_TRUE(indexed) << file.path;
    }

    // A viewer finds each file with a search and plays them all back.
    servertest::Viewer viewer;
    ASSERT_NO_FATAL_FAILURE(enginetest::ServeAndLogIn(viewer));

    std::map<int32_t, std::string> playing;
    for (const auto& file : files) {
        const rec::RecordDay& day = file.name.day;
        const SYSTEMTIME hour = plat::MakeSystemTime(day.year, day.month, day.day, file.name.hour);
        size_t inHour = 0;
        // Counts the files of the same channel and hour, this one included. The search is then
        // given one more than that as its expected number of answers: 2 for a single file.
        for (const auto& other : files) inHour += other.name.channel == file.name.channel && other.name.hour == file.name.hour;
        const auto answers = servertest::Search(viewer, file.name.channel, hncs::SEARCH_RECORDS, hour, inHour + 1);
        bool found = false;
        for (const auto& answer : answers) {
            found |= answer.status == hncs::SEARCH_DATA && answer.driveLetter == 'C' &&
                     answer.recordStart.wMinute == file.name.minute && answer.recordStart.wSecond == file.name.second;
        }
        EXPECT_TRUE(found) << file.path;
        const SYSTEMTIME start = plat::MakeSystemTime(day.year, day.month, day.day, file.name.hour, file.name.minute,
                                                      file.name.second);
        // Numbers the playbacks from 1 in the order they start, so that packets can be told apart
        // by id.
        const int32_t id = static_cast<int32_t>(playing.size()) + 1;
        ASSERT_EQ(servertest::StartPlayback(viewer, file.name.channel, start, 'C', id), hncs::PLAYBACK_OK) << file.path;
        playing[id] = file.path.string();
    }
    std::map<int32_t, uint32_t> played;
    std::map<int32_t, size_t> endPayload;
    servertest::StreamPacket packet;
    // All playbacks share one transport and their packets may be mixed, so counts are kept for
    // each id. The loop ends when every playback has sent its end packet, or when receiving fails.
    while (endPayload.size() < playing.size() && servertest::ReceivePacket(viewer.transport, packet)) {
        if (packet.kind == hncs::STREAM_PLAYBACK) ++played[packet.id];
        if (packet.kind == hncs::STREAM_PLAYBACK_END) endPayload[packet.id] = packet.payload.size();
    }
    for (const auto& [id, path] : playing) {
        // A playback that sent nothing is read here as 0 and fails the comparison instead of being
        // passed over.
        EXPECT_EQ(played[id], pictures[path]) << path;
        EXPECT_GT(endPayload[id], 0u) << path << ": the end packet carries the last picture";
    }
    EXPECT_EQ(KvlNetServerStop(), 0);
}

}  // namespace
