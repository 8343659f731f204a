// What the engine records is for the station's user alone: record files, day indexes and their
// folders as the engine creates them while it records, unless the operator shares the drive
// folder with a group the way the README says (its set-group-ID bit).
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "EngineFixture.h"
#include "ServerTestKit.h"
#include "rec/RecordSchedule.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Board;
using enginetest::FolderEngineTest;

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
}

class PrivateFilesTest : public FolderEngineTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        fs::remove_all(root_ / "INDEX");  // the engine makes its own
        UseFolder();
    }
    // Records on both channels until each has a file, then closes them, which indexes them.
    void RecordAFileEach() {
        Init({Board(1, 2, 2)});
        const int on = 1;
        ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);
        ASSERT_EQ(KvlStartCapture(), 0);
        for (int c = 0; c < channels; ++c) {
            ASSERT_EQ(KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL), 0);
            ASSERT_EQ(KvlEnableChannel(c, 1), 0);
            ASSERT_EQ(KvlOpenChannel(c, 0), 0);
        }
        ASSERT_TRUE(servertest::WaitUntil([&] { return Entries(".avi").size() >= static_cast<size_t>(channels); }, 60000));
        for (int c = 0; c < channels; ++c) ASSERT_EQ(KvlCloseChannel(c), 0);
        EXPECT_EQ(KvlStopCapture(), 0);
        ASSERT_EQ(Entries(".idx").size(), static_cast<size_t>(channels));
    }
    std::vector<fs::path> Entries(const std::string& extension) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.path() == root_ / "C") continue;  // the drive folder is the operator's
            if (extension.empty() ? entry.is_directory() : entry.path().extension() == extension)
                found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(PrivateFilesTest, RecordFilesIndexesAndTheirFoldersAreTheOwnersOnly) {
    RecordAFileEach();
    for (const auto& file : Entries(".avi")) EXPECT_EQ(ModeOf(file), 0600u) << file;
    for (const auto& file : Entries(".idx")) EXPECT_EQ(ModeOf(file), 0600u) << file;
    const std::vector<fs::path> folders = Entries("");
    EXPECT_EQ(folders.size(), 3u) << "INDEX, DVR_FILES and the day folder";
    for (const auto& folder : folders) EXPECT_EQ(ModeOf(folder), 0700u) << folder;
}

TEST_F(PrivateFilesTest, ADriveFolderSharedWithAGroupLetsTheGroupReadTheRecordings) {
    ASSERT_EQ(::chmod((root_ / "C").c_str(), 02750), 0);
    RecordAFileEach();
    for (const auto& file : Entries(".avi")) EXPECT_EQ(ModeOf(file), 0640u) << file;
    for (const auto& folder : Entries("")) {
        if (folder == root_ / "INDEX") continue;
        EXPECT_EQ(ModeOf(folder), 02750u) << folder;
    }
    // The index folder is not below the shared folder: it stays the station's own.
    EXPECT_EQ(ModeOf(root_ / "INDEX"), 0700u);
    for (const auto& file : Entries(".idx")) EXPECT_EQ(ModeOf(file), 0600u) << file;
}

}  // namespace
