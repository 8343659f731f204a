// The camera bar's decisions: which picture each camera shows, where the pictures stand, and
// how clicks, OPEN ALL and CLOSE ALL switch manual recording, in manual and schedule mode; then
// the station's answer to the bar with the recording page's real settings files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CameraBarLogic.h"
#include "ConfigFixture.h"
#include "MessageBox.h"
#include "RecordSchedule.h"
#include "SettingsValue.h"
#include "StationCameraBar.h"
#include "StationPages.h"
#include "XmlSettingsFile.h"

namespace {

// The station as the bar sees it, with the engine's answers set by each test.
class FakeBarStation : public CameraBarStation {
public:
    int channels = 8;
    std::vector<bool> enabled = std::vector<bool>(24, true);
    bool scheduleActive = false;
    bool confirm = true;
    std::map<int, int> status;  // per channel; absent = the engine's call fails
    int freeMegabytes = 5000;
    int questions = 0;
    int leftSchedule = 0;
    std::vector<std::string> calls;  // "ch on type"

    int ChannelCount() const override { return channels; }
    bool CameraEnabled(int ch) const override { return enabled.at(ch); }
    bool ScheduleActive() const override { return scheduleActive; }
    bool ConfirmManualMode() override
    {
        ++questions;
        return confirm;
    }
    void LeaveScheduleMode() override
    {
        ++leftSchedule;
        scheduleActive = false;
    }
    int GetRecordStatus(int ch, int* s) override
    {
        auto it = status.find(ch);
        if (it == status.end())
            return -1;
        *s = it->second;
        return 0;
    }
    int EnableScheduleRecord(int ch, int on, int type) override
    {
        calls.push_back(std::to_string(ch) + " " + std::to_string(on) + " " + std::to_string(type));
        return 0;
    }
    int GetTotalDiskFreeSpace(int* mb) override
    {
        *mb = freeMegabytes;
        return 0;
    }
};

MainLayout BarLayout(int rows)
{
    MainLayout layout;
    layout.camIconSize = {58, 44};
    layout.camIconSpan = 6;
    layout.camRows = rows;
    for (int r = 0; r < rows; ++r)
        layout.camRowPos.push_back({19, 5 + 49 * r});
    return layout;
}

std::map<int, int> StatesOf(const std::vector<CameraBarLogic::Draw>& draws)
{
    std::map<int, int> m;
    for (const CameraBarLogic::Draw& d : draws)
        m[d.icon] = d.state;
    return m;
}

class CameraBar : public ::testing::Test {
protected:
    void SetUp() override { bar.ApplyLayout(BarLayout(2)); }
    // Every channel's status known and polled.
    void Poll(std::initializer_list<std::pair<int, int>> statuses)
    {
        for (int ch = 0; ch < station.channels; ++ch)
            station.status[ch] = CameraBarLogic::StatusIdle;
        for (auto [ch, s] : statuses)
            station.status[ch] = s;
        bar.RefreshRecordStatus(station);
    }
    FakeBarStation station;
    CameraBarLogic bar;
};

TEST_F(CameraBar, PictureStateFollowsTheRecordStatus)
{
    EXPECT_EQ(CameraBarLogic::PictureForStatus(-1), 2);
    EXPECT_EQ(CameraBarLogic::PictureForStatus(0), 1);
    EXPECT_EQ(CameraBarLogic::PictureForStatus(1), 4);
    EXPECT_EQ(CameraBarLogic::PictureForStatus(2), 3);
    // A status the engine should never report shows the camera as off, never past the table.
    EXPECT_EQ(CameraBarLogic::PictureForStatus(3), 2);
    EXPECT_EQ(CameraBarLogic::PictureForStatus(-7), 2);
}

TEST_F(CameraBar, FullRepaintShowsEveryCameraWithOffBeyondTheCountAndForDisabledCameras)
{
    station.channels = 4;
    station.enabled[2] = false;
    // Before the first poll every camera is unknown: all show "off".
    const auto before = StatesOf(bar.IconsToDraw(true, station));
    ASSERT_EQ(before.size(), 24u);
    for (auto [icon, state] : before)
        EXPECT_EQ(state, 2) << icon;

    Poll({{0, CameraBarLogic::StatusRecording}, {1, CameraBarLogic::StatusArmed}, {2, CameraBarLogic::StatusRecording}});
    const auto after = StatesOf(bar.IconsToDraw(true, station));
    ASSERT_EQ(after.size(), 24u);
    EXPECT_EQ(after.at(0), 4);
    EXPECT_EQ(after.at(1), 3);
    EXPECT_EQ(after.at(2), 2);  // disabled on the camera video page
    EXPECT_EQ(after.at(3), 1);
    for (int icon = 4; icon < 24; ++icon)
        EXPECT_EQ(after.at(icon), 2) << icon;
}

TEST_F(CameraBar, OnlyChangedCamerasAreRedrawnBetweenFullRepaints)
{
    Poll({});
    bar.IconsToDraw(true, station);
    EXPECT_TRUE(bar.IconsToDraw(false, station).empty());

    Poll({{5, CameraBarLogic::StatusRecording}});
    EXPECT_EQ(StatesOf(bar.IconsToDraw(false, station)), (std::map<int, int>{{5, 4}}));
    EXPECT_TRUE(bar.IconsToDraw(false, station).empty());

    // A failing status call keeps the last known status: nothing to redraw.
    station.status.erase(5);
    bar.RefreshRecordStatus(station);
    EXPECT_TRUE(bar.IconsToDraw(false, station).empty());
    EXPECT_EQ(bar.RecordStatus(5), CameraBarLogic::StatusRecording);
}

TEST_F(CameraBar, NoFreeDiskSpaceShowsEveryEnabledCameraIdle)
{
    station.enabled[1] = false;
    Poll({{0, CameraBarLogic::StatusRecording}, {2, CameraBarLogic::StatusArmed}});
    station.freeMegabytes = 0;
    const auto states = StatesOf(bar.IconsToDraw(true, station));
    EXPECT_EQ(states.at(0), 1);
    EXPECT_EQ(states.at(1), 2);
    EXPECT_EQ(states.at(2), 1);
    EXPECT_EQ(states.at(8), 2);
}

TEST_F(CameraBar, IconsFillTheLayoutRows)
{
    struct Case {
        int rows;
        std::vector<std::pair<int, CameraBarLogic::Box>> boxes;
    };
    const std::vector<Case> cases = {
        {2, {{0, {19, 5, 58, 44}}, {11, {19 + 11 * 64, 5, 58, 44}}, {12, {19, 54, 58, 44}}, {23, {19 + 11 * 64, 54, 58, 44}}}},
        {5, {{4, {19 + 4 * 64, 5, 58, 44}}, {5, {19, 54, 58, 44}}, {20, {19, 201, 58, 44}}, {23, {19 + 3 * 64, 201, 58, 44}}}},
    };
    for (const Case& c : cases) {
        CameraBarLogic logic;
        logic.ApplyLayout(BarLayout(c.rows));
        for (auto [icon, box] : c.boxes) {
            const CameraBarLogic::Box& got = logic.IconBox(icon);
            EXPECT_EQ(got.x, box.x) << c.rows << " rows, icon " << icon;
            EXPECT_EQ(got.y, box.y) << c.rows << " rows, icon " << icon;
            EXPECT_EQ(got.width, box.width);
            EXPECT_EQ(got.height, box.height);
        }
    }
}

TEST_F(CameraBar, ClickInManualModeTogglesOnlyThatCamera)
{
    station.enabled[3] = false;
    Poll({{1, CameraBarLogic::StatusRecording}, {2, CameraBarLogic::StatusArmed}});
    bar.Click(19 + 64 + 10, 20, station);  // camera 2, recording: stops
    bar.Click(19 + 10, 20, station);       // camera 1, idle: starts
    bar.Click(19 + 128 + 57, 48, station); // camera 3's last pixel, armed: stops
    EXPECT_EQ(station.calls, (std::vector<std::string>{"1 0 0", "0 0 1", "2 0 0"}));

    station.calls.clear();
    bar.Click(19 + 192 + 10, 20, station);  // camera 4 is disabled
    bar.Click(19 + 128 + 58, 20, station);  // the gap between two pictures
    bar.Click(19 + 8 * 64 + 10, 20, station);  // camera 9, beyond the 8 channels
    bar.Click(5, 5, station);
    EXPECT_TRUE(station.calls.empty());
    EXPECT_EQ(station.questions, 0);
}

TEST_F(CameraBar, OpenAllAndCloseAllInManualModeSwitchEveryEnabledCamera)
{
    station.channels = 4;
    station.enabled[1] = false;
    Poll({{0, CameraBarLogic::StatusRecording}});
    bar.SetManualRecord(true, -1, station);
    EXPECT_EQ(station.calls, (std::vector<std::string>{"0 0 1", "2 0 1", "3 0 1"}));
    station.calls.clear();
    bar.SetManualRecord(false, -1, station);
    EXPECT_EQ(station.calls, (std::vector<std::string>{"0 0 0", "2 0 0", "3 0 0"}));
    EXPECT_EQ(station.questions, 0);
}

// Each manual choice is handed on once, for keeping at once: the cameras it switched as chosen,
// the others as they record; a refused question chooses nothing.
TEST_F(CameraBar, EveryManualChoiceIsHandedOnOnceForKeeping)
{
    station.channels = 4;
    station.enabled[1] = false;
    Poll({{1, CameraBarLogic::StatusRecording}, {3, CameraBarLogic::StatusArmed}});
    std::array<int, kStationMaxChannels> chosen{};
    EXPECT_FALSE(bar.TakeManualChoice(chosen)) << "nothing chosen yet";
    const auto firstFour = [&] { return std::vector<int>(chosen.begin(), chosen.begin() + 4); };

    bar.SetManualRecord(false, -1, station);  // CLOSE ALL: camera 2 is disabled and keeps recording
    ASSERT_TRUE(bar.TakeManualChoice(chosen));
    EXPECT_EQ(firstFour(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_FALSE(bar.TakeManualChoice(chosen)) << "handed on once";

    bar.SetManualRecord(true, -1, station);  // OPEN ALL
    ASSERT_TRUE(bar.TakeManualChoice(chosen));
    EXPECT_EQ(firstFour(), (std::vector<int>{1, 1, 1, 1}));

    bar.Click(19 + 10, 20, station);  // camera 1, idle in the last poll: starts
    ASSERT_TRUE(bar.TakeManualChoice(chosen));
    EXPECT_EQ(firstFour(), (std::vector<int>{1, 1, 0, 1}));

    station.scheduleActive = true;
    station.confirm = false;
    bar.SetManualRecord(true, -1, station);
    EXPECT_FALSE(bar.TakeManualChoice(chosen)) << "the operator kept schedule mode";
}

TEST_F(CameraBar, ScheduleModeAsksFirstAndNoChangesNothing)
{
    station.scheduleActive = true;
    station.confirm = false;
    Poll({});
    bar.Click(19 + 128 + 10, 20, station);
    bar.SetManualRecord(true, -1, station);
    EXPECT_EQ(station.questions, 2);
    EXPECT_EQ(station.leftSchedule, 0);
    EXPECT_TRUE(station.calls.empty());
}

TEST_F(CameraBar, ScheduleModeAnsweredYesLeavesItAndStopsEveryOtherCamera)
{
    station.channels = 5;
    station.scheduleActive = true;
    station.enabled[4] = false;
    Poll({{0, CameraBarLogic::StatusRecording}, {1, CameraBarLogic::StatusArmed}});
    bar.Click(19 + 128 + 10, 20, station);  // camera 3, idle
    EXPECT_EQ(station.leftSchedule, 1);
    EXPECT_EQ(station.calls, (std::vector<std::string>{"0 0 0", "1 0 0", "2 0 1", "3 0 0"}));

    // The station is now in manual mode: the next click asks nothing.
    station.calls.clear();
    bar.Click(19 + 10, 20, station);
    EXPECT_EQ(station.questions, 1);
    EXPECT_EQ(station.calls, (std::vector<std::string>{"0 0 0"}));
}

TEST_F(CameraBar, OpenAllInScheduleModeStartsEveryCameraAfterTheQuestion)
{
    station.channels = 3;
    station.scheduleActive = true;
    Poll({{1, CameraBarLogic::StatusRecording}});
    bar.SetManualRecord(true, -1, station);
    EXPECT_EQ(station.leftSchedule, 1);
    EXPECT_EQ(station.calls, (std::vector<std::string>{"0 0 1", "1 0 1", "2 0 1"}));
}

// The station's answer to the bar over the recording page's settings files and a recording engine.
class FakeCameras : public CameraVideoPage {
public:
    wxString CameraName(int) const override { return "cam"; }
    bool CameraEnabled(int ch) const override { return ch != 2; }
    OsdColours DisplayColours() const override { return {}; }
    void ApplyCamera(int, bool) override {}
};

int g_freeSpace = 77;
int FreeSpace(int* mb)
{
    *mb = g_freeSpace;
    return 0;
}

int AnswerNo(const wxString&, const wxString&, long, wxWindow*)
{
    return wxNO;
}
int AnswerYes(const wxString&, const wxString&, long, wxWindow*)
{
    return wxYES;
}

class StationCameraBarTest : public ConfigFolder {
protected:
    void SetUp() override
    {
        ConfigFolder::SetUp();
        recPath = Copy("CamRec.xml");
        spePath = Copy("CamSpeRec.xml");
        ChannelCount = 4;
        ASSERT_TRUE(record.Load(recPath, spePath));
        record.LoadConfig();
        record.ApplyScheduleEnable();
        ASSERT_TRUE(record.ScheduleActive());  // the shipped file records by schedule
        engine.calls.clear();
        wasHeadless = IsMessageBoxHeadless();
        SetMessageBoxHeadless(false);
    }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        SetMessageBoxHeadless(wasHeadless);
        ConfigFolder::TearDown();
    }
    int StoredScheduleEnable()
    {
        XmlSettingsFile file;
        EXPECT_TRUE(file.Load(recPath));
        return settings_value::Int(file, "Schedule", "Enable", -1);
    }

    static ConfigContext FourChannels()
    {
        ConfigContext c;
        c.channelCount = 4;
        return c;
    }
    bool wasHeadless = true;
    wxString recPath, spePath;
    ConfigContext context = FourChannels();
    FakeEngine engine;
    RecordScheduleModel record{context, engine};
    FakeCameras cameras;
    StationCameraBar station{cameras, record, engine, &FreeSpace};
    CameraBarLogic bar;
};

TEST_F(StationCameraBarTest, AnsweringNoKeepsScheduleModeInMemoryAndOnDisk)
{
    SetMessagePresenter(&AnswerNo);
    bar.SetManualRecord(false, 0, station);
    EXPECT_TRUE(record.ScheduleActive());
    EXPECT_EQ(StoredScheduleEnable(), 1);
    EXPECT_EQ(engine.Count("EnableScheduleRecord"), 0u);
}

TEST_F(StationCameraBarTest, AnsweringYesStoresManualModeAtOnceAndSwitchesTheCameras)
{
    SetMessagePresenter(&AnswerYes);
    engine.recordStatus = 0;
    bar.RefreshRecordStatus(station);  // every camera idle
    engine.calls.clear();
    bar.SetManualRecord(false, 1, station);

    EXPECT_FALSE(record.ScheduleActive());
    EXPECT_FALSE(record.ScheduleEnabled());
    EXPECT_EQ(StoredScheduleEnable(), 0);
    // The engine's schedule goes off for every channel, then camera 2 records by hand and the
    // other enabled cameras stop (camera 3 is disabled and is left alone).
    const std::vector<std::string> tail(engine.calls.end() - 3, engine.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"EnableScheduleRecord 0 0 0", "EnableScheduleRecord 1 0 1",
                                              "EnableScheduleRecord 3 0 0"}));
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_NE(std::find(engine.calls.begin(), engine.calls.end() - 3,
                            "EnableScheduleRecord " + std::to_string(ch) + " 0 0"),
                  engine.calls.end() - 3)
            << ch;
    int mb = 0;
    EXPECT_EQ(station.GetTotalDiskFreeSpace(&mb), 0);
    EXPECT_EQ(mb, 77);
}

}  // namespace
