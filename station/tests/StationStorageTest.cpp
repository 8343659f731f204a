// The record drive as the operator meets it: every storage fault is a row of the event log and
// a line on standard error that name the drive, the reason and whether recording goes on.
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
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
