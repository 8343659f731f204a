// The record drive as the operator meets it: who else may read what the station leaves there,
// and every storage fault is a row of the event log and a line on standard error that name the
// drive, the reason and whether recording goes on.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <thread>

#include "StationFixture.h"
#include "plat/testing/ToolInstalled.h"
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

// A working folder and its drive folder given the set-group-ID bit (chmod 2750) before the first
// start: what the station makes below them is the group's to read, and nobody else's; what was
// there before stays as it was.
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

// Whether `who` (setpriv's options for a user and its groups) can read the file: run as that
// user, not as root. Needs root and setpriv.
bool ReadableAs(const std::string& who, const fs::path& file)
{
    return std::system(("setpriv " + who + " sh -c 'cat \"$0\" > /dev/null' '" + file.string() + "' 2>/dev/null").c_str()) ==
           0;
}

// The README's way to share a working folder that the station has used already (its folders made
// for the owner only, as run-station makes them): with the station stopped, the commands give the
// group the folders that lead to the recordings, the day indexes and the event log, and what they
// hold; from the next start on, what the station makes there is the group's to read too. A member
// of the group reads them, as another user; someone outside it, and the settings, stay out.
TEST_F(StationStorage, TheReadmesCommandsShareAWorkingFolderInUseWithAGroup)
{
    const group* video = ::getgrnam("video");
    if (!video)
        GTEST_SKIP() << "this machine has no group video";
    const gid_t gid = video->gr_gid;
    const fs::path drive = work / "drives" / "C";
    for (const fs::path& folder : {work, work / "drives", drive, work / "config"})
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0) << folder;
    pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    EXPECT_TRUE(WaitFor([&] { return RecordFiles(drive).size() >= 16; }));
    kill(station, SIGTERM);
    ASSERT_EQ(Wait(station), 0);
    const std::vector<fs::path> before = RecordFiles(drive);

    // The README's two lines, run in the working folder's parent as "work".
    const fs::path parent = work.parent_path();
    const std::string name = work.filename().string();
    std::string commands = "chgrp video work work/drives && chmod 2750 work work/drives\n"
                           "for f in work/drives/C work/INDEX work/Log; do mkdir -p \"$f\" && chgrp -R video \"$f\" && "
                           "chmod -R g+rX \"$f\" && find \"$f\" -type d -exec chmod g+s {} +; done\n";
    for (std::size_t at = commands.find("work"); at != std::string::npos; at = commands.find("work", at + name.size()))
        commands.replace(at, 4, name);
    ASSERT_EQ(std::system(("cd '" + parent.string() + "' && sh -e -c '" + commands + "'").c_str()), 0) << commands;

    station = Start("station2.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station2.err");
    EXPECT_TRUE(WaitFor([&] { return RecordFiles(drive).size() >= before.size() + 16; }));
    kill(station, SIGTERM);
    ASSERT_EQ(Wait(station), 0);

    // Each file below the three folders, old and new, and each folder on the way to it.
    std::vector<fs::path> files;
    for (const fs::path& top : {drive, work / "INDEX", work / "Log"})
        for (const auto& entry : fs::recursive_directory_iterator(top))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    ASSERT_GE(files.size(), before.size() + 16 + 16 + 1);
    for (const fs::path& file : files) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_gid, gid) << file;
        EXPECT_EQ(info.st_mode & 0077, 0040u) << file << ": " << std::oct << (info.st_mode & 07777);
        for (fs::path folder = file.parent_path(); folder != parent; folder = folder.parent_path()) {
            ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
            EXPECT_EQ(info.st_gid, gid) << folder;
            EXPECT_EQ(info.st_mode & 07077, 02050u) << folder << ": " << std::oct << (info.st_mode & 07777);
        }
    }
    EXPECT_EQ(ModeOf(work / "config") & 0077, 0u);
    // As another user: a member of the group reads a new recording, a day index and the event log;
    // someone outside the group reads none of them, nor the settings.
    if (::geteuid() != 0 || !plat::testing::ToolInstalled("setpriv"))
        GTEST_SKIP() << "reading as another user needs root and setpriv; the modes above hold";
    const std::string member = "--reuid=65534 --regid=65534 --groups=" + std::to_string(gid);
    const std::string stranger = "--reuid=65534 --regid=65534 --clear-groups";
    const fs::path recording = RecordFiles(drive).back(), index = IndexFiles().front();
    fs::path month;
    for (const auto& entry : fs::directory_iterator(work / "Log"))
        if (entry.path().extension() == ".db")
            month = entry.path();
    for (const fs::path& file : {recording, index, month}) {
        EXPECT_TRUE(ReadableAs(member, file)) << file;
        EXPECT_FALSE(ReadableAs(stranger, file)) << file;
    }
    EXPECT_FALSE(ReadableAs(member, work / "config" / "User.xml"));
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
