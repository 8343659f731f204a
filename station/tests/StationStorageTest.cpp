// The record drive as the operator meets it: who else may read what the station leaves there,
// and every storage fault is a row of the event log and a line on standard error that name the
// drive, the reason and whether recording goes on.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <thread>

#include "StationFixture.h"
#include "plat/testing/WaitFor.h"

namespace {

constexpr std::uintmax_t kMB = 1024 * 1024;

class StationStorage : public StationRun {
protected:
    std::string DiskFaultRows()
    {
        std::string rows;
        if (fs::exists(work / "Log"))
            for (const auto& entry : fs::directory_iterator(work / "Log"))
                rows += Sqlite(entry.path(), "select Value from LogData where Event = 90015 order by rowid");
        return rows;
    }
    static bool WaitFor(const std::function<bool()>& condition)
    {
        return plat::testing::WaitFor(condition, std::chrono::seconds(90), std::chrono::milliseconds(100));
    }
    // The record files below the drive, by path.
    static std::vector<fs::path> RecordFiles(const fs::path& drive)
    {
        std::vector<fs::path> files;
        if (fs::exists(drive / "DVR_FILES"))
            for (const auto& entry : fs::recursive_directory_iterator(drive / "DVR_FILES"))
                if (entry.path().extension() == ".avi")
                    files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<fs::path> IndexFiles()
    {
        std::vector<fs::path> files;
        if (fs::exists(work / "INDEX"))
            for (const auto& entry : fs::directory_iterator(work / "INDEX"))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    static bool HoldsRecording(const fs::path& drive)
    {
        if (!fs::exists(drive / "DVR_FILES"))
            return false;
        for (const auto& entry : fs::recursive_directory_iterator(drive / "DVR_FILES"))
            if (entry.path().extension() == ".avi")
                return true;
        return false;
    }
};

unsigned ModeOf(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
}

// The way to let a group read the recordings, the day indexes and the event log: the
// drive folder and the working folder get the set-group-ID bit (chmod 2750). What the station
// makes below them is the group's to read, and nobody else's; what was there before stays as it was.
TEST_F(StationStorage, AWorkingFolderAndDriveSharedWithAGroupLetTheGroupReadWhatTheStationMakesThere)
{
    const fs::path drive = work / "drives" / "C";
    ASSERT_EQ(::chmod(drive.c_str(), 02750), 0);
    ASSERT_EQ(::chmod(work.c_str(), 02750), 0);
    ASSERT_FALSE(fs::exists(work / "INDEX") || fs::exists(work / "Log"));
    // What was made before: the settings folder and its files, the folder of the drives.
    std::map<fs::path, unsigned> before;
    for (const auto& entry : fs::recursive_directory_iterator(work / "config"))
        before[entry.path()] = ModeOf(entry.path());
    before[work / "config"] = ModeOf(work / "config");
    before[work / "drives"] = ModeOf(work / "drives");

    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    EXPECT_TRUE(WaitFor([&] { return RecordFiles(drive).size() >= 16; }));
    kill(station, SIGTERM);
    ASSERT_EQ(Wait(station), 0);

    // The recordings of drive C.
    ASSERT_GE(RecordFiles(drive).size(), 16u);
    for (const auto& entry : fs::recursive_directory_iterator(drive / "DVR_FILES")) {
        if (entry.is_directory())
            EXPECT_EQ(ModeOf(entry.path()), 02750u) << entry.path();
        else
            EXPECT_EQ(ModeOf(entry.path()), 0640u) << entry.path();
    }
    EXPECT_EQ(ModeOf(drive / "DVR_FILES"), 02750u);
    // The day indexes and the event log, below the working folder.
    EXPECT_EQ(ModeOf(work / "INDEX"), 02750u);
    EXPECT_EQ(IndexFiles().size(), 16u);
    for (const fs::path& file : IndexFiles())
        EXPECT_EQ(ModeOf(file), 0640u) << file;
    EXPECT_EQ(ModeOf(work / "Log"), 02750u);
    std::size_t months = 0;
    for (const auto& entry : fs::directory_iterator(work / "Log"))
        if (entry.path().extension() == ".db") {
            EXPECT_EQ(ModeOf(entry.path()), 0640u) << entry.path();
            ++months;
        }
    EXPECT_EQ(months, 1u);
    // Folders and files made before are not opened to the group (the station only ever takes
    // rights away there, from the settings files that hold passwords).
    for (const auto& [path, mode] : before)
        EXPECT_EQ(ModeOf(path) & ~mode, 0u) << path << ": " << std::oct << mode << " became " << ModeOf(path);
    EXPECT_EQ(ModeOf(work), 02750u);
    EXPECT_EQ(ModeOf(drive), 02750u);
}

TEST_F(StationStorage, ADriveOtherFilesFillIsBookedWithItsReasonAndSoIsRecordingGoingOnAgain)
{
    const fs::path drive = work / "drives" / "C";
    // Other files hold all but 50 MB of a 300 MB drive.
    std::ofstream(drive / "other.bin").close();
    fs::resize_file(drive / "other.bin", 250 * kMB);
    environment = {{"DVR_DRIVES", "C=" + drive.string() + ",capMB=300"}};
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));

    const std::string noDrive = "no drive can take recordings, recording stopped (drive C: 50 MB free, a drive needs "
                                "more than 128 MB)\n";
    const std::string cannotHelp = "recycling cannot free enough space: 50 MB free (the recordings that may go would "
                                   "not lift it above the 256 MB kept for 1 drive; other files or this hour's "
                                   "recordings take the rest; no drive takes recordings: recording stops)\n";
    EXPECT_TRUE(WaitFor([&] {
        const std::string rows = DiskFaultRows();
        return rows.find(noDrive) != std::string::npos && rows.find(cannotHelp) != std::string::npos;
    })) << DiskFaultRows();
    const std::string said = ReadAll(work / "station.err");
    EXPECT_NE(said.find("storage: no drive can take recordings (drive C: 50 MB free, a drive needs more than 128 MB); "
                        "recording stops until one can\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("other files fill the drives"), std::string::npos) << said;
    EXPECT_FALSE(HoldsRecording(drive));

    // The other files go: recording goes on, and the row and the line say so, once.
    fs::remove(drive / "other.bin");
    const std::string resumed = "drive C takes recordings again: recording goes on\n";
    EXPECT_TRUE(WaitFor([&] { return DiskFaultRows().find(resumed) != std::string::npos; })) << DiskFaultRows();
    EXPECT_TRUE(WaitFor([&] { return HoldsRecording(drive); }));
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
    // Each fault once; the two of the full drive come from two threads, in either order.
    const std::string rows = DiskFaultRows();
    EXPECT_TRUE(rows == noDrive + cannotHelp + resumed || rows == cannotHelp + noDrive + resumed) << rows;
    EXPECT_NE(ReadAll(work / "station.err").find("storage: drive C takes recordings again: recording goes on\n"),
              std::string::npos);
}

}  // namespace
