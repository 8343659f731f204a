// The whole station under the virtual display, with the real engine and its virtual capture
// board: start-up, live view by pixel, start-up failures and the orderly exit.
#include <wx/init.h>

#include "StationFixture.h"

namespace {

TEST_F(StationRun, OffscreenModeShowsSixteenLiveCardsWithNamesAndExitsInOrder)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(10));
    ExpectOrderlyExit(station);
}

TEST_F(StationRun, OverlayModeShowsSixteenLiveCardsWithNames)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "0");
    const pid_t station = Start("station.err");
    EXPECT_TRUE(WaitForLiveView(0));
    ExpectOrderlyExit(station);
}

TEST_F(StationRun, SecondInstanceStopsWithItsMessage)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "3");
    const pid_t first = Start("first.err");
    ASSERT_TRUE(WaitForLiveView(10));
    const pid_t second = Start("second.err");
    EXPECT_NE(Wait(second), 0);
    EXPECT_NE(ReadAll(work / "second.err").find("MSGBOX\tMessage\tProcess already exists!"), std::string::npos);
    ExpectOrderlyExit(first);
}

TEST_F(StationRun, FailingBoardsEndStartUpWithTheirMessage)
{
    const pid_t station = Start("station.err", "none");
    EXPECT_NE(Wait(station), 0);
    EXPECT_NE(ReadAll(work / "station.err").find("MSGBOX\tMessage\tInit boards failed!"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "Log"));
}

TEST_F(StationRun, FailingDisplayEndsStartUpAndAsksForTheFirstRunDialog)
{
    Edit("SysBase.xml", "Init_Settings", "VideoMode", "7");
    const pid_t station = Start("station.err");
    EXPECT_NE(Wait(station), 0);
    EXPECT_NE(ReadAll(work / "station.err").find("MSGBOX\tMessage\tInit display failed!"), std::string::npos);
    XmlSettingsFile sysBase;
    ASSERT_TRUE(sysBase.Load((work / "config" / "SysBase.xml").string()));
    EXPECT_EQ(settings_value::Int(sysBase, "Init_Settings", "ShowInitSet", 0), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
