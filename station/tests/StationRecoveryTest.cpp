// The whole station meeting damaged settings and a damaged event log: each is told in a message
// box and an event-log row, the damaged file stays beside, and the station goes on recording.
// A fresh working folder holds no clear-text password once the station has started.
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <regex>

#include "ServerTestKit.h"
#include "StationFixture.h"
#include "protect/Protect.h"
#include "fmt/HncsProtocol.h"
#include "xui/UiMap.h"

namespace {

struct Damage {
    const char* name;
    const char* file;                          // in config/
    std::function<void(const fs::path&)> apply;
    const char* message;                       // the start of the message box's text
    bool keptBeside;                           // a .damaged file is left
};

// Shown by its name in test output.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

const char* const kBrokenXml = "<?xml version=\"1.0\"?>\n<Root ValueNums=\"1\"><Camera1 Day1=";

void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

class StationRecovery : public OffscreenStationRun, public ::testing::WithParamInterface<Damage> {
protected:
    // Start-up boxes show once the station runs, so the live view may come first.
    ::testing::AssertionResult Told(const std::string& err, const std::string& text)
    {
        return WaitForText(work / err, "MSGBOX\tMessage\t" + text);
    }
    std::size_t Records() const
    {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(work / "drives" / "C"))
            count += entry.path().extension() == ".avi";
        return count;
    }
};

TEST_P(StationRecovery, IsToldLoggedAndRecordingGoesOn)
{
    const Damage& damage = GetParam();
    damage.apply(work / "config" / damage.file);
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << (WaitAtMost(station, 1) == -1 ? "running" : "ended") << "; its errors:\n"
                                     << ReadAll(work / "station.err") << "\nthe layout file:\n"
                                     << ReadAll(work / "config" / "TMainDlg.xml").substr(0, 400);
    EXPECT_TRUE(Told("station.err", damage.message)) << ReadAll(work / "station.err");
    EXPECT_EQ(fs::exists(work / "config" / (std::string(damage.file) + ".damaged")), damage.keptBeside);
    ExpectOrderlyExit(station, "|90009\n|90013\n|90010\n");
    EXPECT_GT(Records(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    DamagedSettings, StationRecovery,
    ::testing::Values(
        Damage{"DamagedSchedule", "CamRec.xml", [](const fs::path& f) { WriteText(f, kBrokenXml); },
               "config/CamRec.xml is damaged. The shipped settings are used instead. The damaged file is kept as "
               "CamRec.xml.damaged.",
               true},
        Damage{"MissingStorage", "StorageBase.xml", [](const fs::path& f) { fs::remove(f); },
               "config/StorageBase.xml is missing. The shipped settings are used instead.", false},
        Damage{"DamagedLayout", "TMainDlg.xml", [](const fs::path& f) { WriteText(f, "\x01\x02 not xml"); },
               "config/TMainDlg.xml is damaged.", true},
        Damage{"DamagedUsers", "User.xml", [](const fs::path& f) { WriteText(f, kBrokenXml); },
               "config/User.xml is damaged. The shipped settings are used instead.", true},
        Damage{"LostMachineKey", "User.xml",
               [](const fs::path& f) {
                   // Sealed under a key that this station does not have.
                   plat::Protector other(f.parent_path().parent_path() / "lost.key");
                   std::string text = ReadAll(f);
                   const std::string clear = "Password=\"1234\"";
                   text.replace(text.find(clear), clear.size(),
                                "Password=\"" + *other.Protect("1234", "user-password") + "\"");
                   WriteText(f, text);
               },
               "The passwords of admin in config/User.xml cannot be read on this machine", true},
        Damage{"PortIsNoNumber", "NetBase.xml",
               [](const fs::path& f) {
                   XmlSettingsFile netBase;
                   netBase.Load(f.string());
                   netBase.SetValue("Net_Port", "Control_Port", "abc");
                   netBase.Save();
               },
               "config/NetBase.xml: Net_Port/Control_Port \"abc\" is not a port; the shipped 9881 is used.", true}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

using StationFirstStart = StationRecovery;

TEST_F(StationFirstStart, SettingsTheOperatorSavedComeBackFromTheirBackupCopyWhenTheFileIsDamaged)
{
    // The set-up saved the operator's camera names and their colour through the settings helper,
    // as the pages' OK and Apply do; then the file is cut short outside the helper.
    const fs::path cameras = work / "config" / "CamBase.xml";
    const std::string saved = ReadAll(cameras);
    ASSERT_EQ(ReadAll(cameras.string() + ".last-good"), saved);
    WriteText(cameras, saved.substr(0, saved.size() / 3));

    const pid_t station = Start("station.err");
    // The live view shows the operator's names in the operator's colour, not the shipped ones.
    ASSERT_TRUE(WaitForLiveView(10)) << (WaitAtMost(station, 1) == -1 ? "running" : "ended") << "; its errors:\n"
                                     << ReadAll(work / "station.err");
    const std::string told =
        "config/CamBase.xml is damaged. It was restored from its backup copy CamBase.xml.last-good, kept by the last "
        "save (written ";
    EXPECT_TRUE(Told("station.err", told)) << ReadAll(work / "station.err");
    EXPECT_EQ(ReadAll(cameras), saved);
    EXPECT_EQ(ReadAll(cameras.string() + ".damaged"), saved.substr(0, saved.size() / 3));
    ExpectOrderlyExit(station, "|90009\n|90013\n|90010\n");
    const std::vector<fs::path> months = LogFiles();
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(Sqlite(months[0], "select Value from LogData where Event = 90013").rfind(told, 0), 0u);
}

// After a power cut nobody may be there to press OK: the box telling of a damaged settings file
// stands over a station that already records and answers viewers, and a stop request while it
// waits closes it and ends the run in order.
TEST_F(StationFirstStart, ADamagedSettingsFileIsToldOverAStationThatRecordsAndServes)
{
    showMessageBoxes = true;
    WriteText(work / "config" / "CamRec.xml", kBrokenXml);
    const pid_t station = Start("station.err");
    const std::string map = (work / "ui.map").string();
    ASSERT_TRUE(xui::WaitForTop(map, "Message", true, std::chrono::seconds(90))) << ReadAll(work / "station.err");

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (Records() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(Records(), 0u) << "nothing recorded while the box waits";
    // The control port answers a viewer's login (its listener may start a moment after the box).
    servertest::Bytes answer;
    while (answer.size() != rec::hncs::kLoginAnswerSize && std::chrono::steady_clock::now() < end) {
        const plat::Socket control = servertest::Connect(uint16_t(controlPort));
        if (control.Valid())
            answer = servertest::LoginAnswerFor(control, "admin", "1234");
        if (answer.size() != rec::hncs::kLoginAnswerSize)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(answer.size(), rec::hncs::kLoginAnswerSize) << "no viewer answered while the box waits";
    EXPECT_EQ(rec::hncs::GetLe32(&answer[12]), 1);
    EXPECT_TRUE(xui::UiMap::Load(map).HasTop("Message")) << "the box is no longer up";
    ExpectOrderlyExit(station, "|90009\n|90013\n|90011\n|90010\n");
}

TEST_F(StationFirstStart, AFreshWorkingFolderHoldsNoClearPasswordAfterTheFirstStart)
{
    ASSERT_NE(ReadAll(work / "config" / "User.xml").find("Password=\"1234\""), std::string::npos);
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10));
    for (const auto& entry : fs::recursive_directory_iterator(work / "config")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadAll(entry.path()).find("\"1234\""), std::string::npos) << entry.path();
        }
    }
    struct stat info {};
    ASSERT_EQ(stat((work / "config" / "User.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadAll(work / "station.err").find("MSGBOX"), std::string::npos);
    ExpectOrderlyExit(station);
}

TEST_F(StationFirstStart, ADamagedEventLogIsSetAsideAndTheMonthStartsANewFile)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name = wxString::Format("%04d-%02d.db", local.tm_year + 1900, local.tm_mon + 1).ToStdString();
    fs::create_directories(work / "Log");
    const std::string garbage(8192, '\x5a');
    WriteText(work / "Log" / name, garbage);

    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << (WaitAtMost(station, 1) == -1 ? "running" : "ended") << "; its errors:\n"
                                     << ReadAll(work / "station.err") << "\nthe layout file:\n"
                                     << ReadAll(work / "config" / "TMainDlg.xml").substr(0, 400);
    EXPECT_TRUE(Told("station.err", "The event log file was damaged and is kept as")) << ReadAll(work / "station.err");
    kill(station, SIGTERM);
    EXPECT_EQ(Wait(station), 0);
    EXPECT_EQ(ReadAll(work / "Log" / (name + ".damaged")), garbage);
    EXPECT_EQ(Sqlite(work / "Log" / name, "select User, Event from LogData order by rowid"),
              "|90014\n|90009\n|90010\n");
    EXPECT_GT(Records(), 0u);
}

TEST_F(StationFirstStart, ARestartAfterAKillTellsWhatTheCrashCostInARowAndALine)
{
    const pid_t first = Start("first.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "first.err");
    // Killed once every camera has a few seconds in its file.
    auto recordFiles = [&] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(work / "drives" / "C"))
            if (entry.path().extension() == ".avi")
                files.push_back(entry.path());
        return files;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::vector<fs::path> files;
    for (;;) {
        files = recordFiles();
        const bool recorded = files.size() >= 16 && std::all_of(files.begin(), files.end(), [](const fs::path& f) {
            return fs::file_size(f) > 20 * 1024;
        });
        if (recorded || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Sixteen cameras, each with one open file (two where an hour ended meanwhile).
    ASSERT_GE(files.size(), 16u);
    kill(first, SIGKILL);
    ASSERT_EQ(Wait(first), 128 + SIGKILL);

    const pid_t second = Start("second.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "second.err");
    kill(second, SIGTERM);
    EXPECT_EQ(Wait(second), 0);

    // One line on standard error and one row, with the files finished and the seconds lost.
    const std::string said = ReadAll(work / "second.err");
    const std::regex line("drive C: recording stopped at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(a crash or power "
                          "cut\\), (\\d+) s before this start; (\\d+) record files left open were finished and indexed\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, line)) << said;
    EXPECT_LT(std::stoi(found[1]), 60) << "the restart came at once";
    EXPECT_EQ(std::stoi(found[2]), 16) << "one open file per camera";
    EXPECT_EQ(said.find("drive C: recording stopped", found.position() + 1), std::string::npos) << "told once";
    const std::vector<fs::path> months = LogFiles();
    ASSERT_EQ(months.size(), 1u);
    const std::string rows =
        Sqlite(months[0], "select Value from LogData where Event = 90015 and Value like '%recording stopped%'");
    const std::regex row("drive C: recording stopped at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d by a crash or power cut, " +
                         std::string(found[1]) +
                         " s before the restart; 16 recordings left open were finished and indexed\n");
    // Nothing else about the drive: the files were whole up to their last picture.
    EXPECT_EQ(Sqlite(months[0], "select count(*) from LogData where Event = 90015"), "1\n");
    EXPECT_TRUE(std::regex_match(rows, row)) << rows;
}

}  // namespace
