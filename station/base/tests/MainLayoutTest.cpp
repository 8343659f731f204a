#include <string>

#include <gtest/gtest.h>

#include "MainLayout.h"
#include "MessageBox.h"
#include "TestSupport.h"

namespace {

const char* const kUnsupported = "MSGBOX\tMessage\tResolution not supported\n";

// Only the message-box lines of what was written to stderr (library warnings may come too).
std::string MessageLines(const std::string& written)
{
    std::string lines;
    std::size_t start = 0;
    while (start < written.size()) {
        std::size_t end = written.find('\n', start);
        end = end == std::string::npos ? written.size() : end + 1;
        if (written.compare(start, 7, "MSGBOX\t") == 0)
            lines += written.substr(start, end - start);
        start = end;
    }
    return lines;
}

std::string LayoutFile(const std::string& sections, const char* root = "<TMainDlg ValueNums=\"1\">")
{
    return std::string("<?xml version=\"1.0\"?>") + root + sections + "</TMainDlg>";
}

class MainLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxHeadless(true); }

    // Loads content for the given screen and returns the message-box lines written meanwhile.
    std::string Load(const std::string& content, int width, int height, bool expected)
    {
        WriteTextFile(m_folder / "TMainDlg.xml", content);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(m_layout.LoadMainLayout(width, height, wxString::FromUTF8((m_folder / "TMainDlg.xml").string())),
                  expected);
        return MessageLines(::testing::internal::GetCapturedStderr());
    }

    TempFolder m_folder;
    MainLayout m_layout;
};

}  // namespace

TEST_F(MainLayoutTest, SupportsExactlyThreeScreenSizes)
{
    struct Screen {
        int width, height;
        bool supported;
    };
    const Screen screens[] = {{1024, 768, true},  {1280, 1024, true}, {1440, 900, true},  {1280, 800, false},
                              {1600, 1200, false}, {1024, 600, false}, {768, 1024, false}, {1440, 1024, false}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        EXPECT_EQ(MainLayout::IsSupportedScreen(screen.width, screen.height), screen.supported);
        const std::string content = LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/><MainDlg1280 Rect=\"0,0,1280,1024\"/>"
                                               "<MainDlg1440 Rect=\"0,0,1440,900\"/>");
        MainLayout layout;
        WriteTextFile(m_folder / "TMainDlg.xml", content);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(layout.LoadMainLayout(screen.width, screen.height,
                                        wxString::FromUTF8((m_folder / "TMainDlg.xml").string())),
                  screen.supported);
        EXPECT_EQ(MessageLines(::testing::internal::GetCapturedStderr()), screen.supported ? "" : kUnsupported);
        if (screen.supported) {
            EXPECT_EQ(layout.mainRect.width, screen.width);
        }
    }
}

TEST_F(MainLayoutTest, FailuresOfTheFileItself)
{
    // No file at all, or a root without ValueNums: no message.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m_layout.LoadMainLayout(1024, 768, wxString::FromUTF8((m_folder / "none.xml").string())));
    EXPECT_EQ(MessageLines(::testing::internal::GetCapturedStderr()), "");
    EXPECT_EQ(Load(LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/>", "<TMainDlg>"), 1024, 768, false), "");

    // Sections only for another size: the main-window rectangle is missing.
    EXPECT_EQ(Load(LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/>"), 1280, 1024, false), kUnsupported);
}

TEST_F(MainLayoutTest, ReadsOnlyTheSectionsOfTheScreenWidth)
{
    const std::string content = LayoutFile(
        "<MainDlg1024 Rect=\"0,0,1024,768\"/><MainDlg1280 Rect=\"1,2,1280,1024\"/>"
        "<Exit1024 Rect=\"9,9,9,9\"/><Exit1280 Rect=\"10,20,30,40\"/>"
        "<Ptz1280 BRect=\"0,5,6,7,8\"/><Ptz1024 BRect=\"1,1,1,1,1\"/>"
        "<XBtns1280 Show=\"1\" BtnSize=\"44,36\" Pos0=\"1,2\" Pos4=\"9,10\"/>"
        "<InfoPanel1280 Rect=\"5,5,200,100\" TextColor=\"255,204,0\" FontSize=\"10\" Vertical=\"1\" User=\"7,10,20\"/>"
        "<PtzPanel1280 Rect=\"1,2,3,4\" Light=\"5,6,7,8\" Prepos=\"1,2,3,4,5\"/>");
    EXPECT_EQ(Load(content, 1280, 1024, true), "");
    EXPECT_EQ(m_layout.mainRect.x, 1);
    EXPECT_EQ(m_layout.mainRect.height, 1024);
    EXPECT_EQ(m_layout.exitRect.x, 10);
    EXPECT_EQ(m_layout.exitRect.height, 40);
    EXPECT_EQ(m_layout.ptzButton.show, 0);
    EXPECT_EQ(m_layout.ptzButton.rect.width, 7);
    EXPECT_EQ(m_layout.layoutButtonsShow, 1);
    EXPECT_EQ(m_layout.layoutButtonSize.height, 36);
    EXPECT_EQ(m_layout.layoutButtonPos[4].y, 10);
    EXPECT_EQ(m_layout.layoutButtonPos[2].x, 0);  // absent key stays zero
    EXPECT_EQ(m_layout.infoUser.unused, 7);
    EXPECT_EQ(m_layout.infoUser.label.y, 20);
    EXPECT_EQ(m_layout.infoFontSize, 10);
    EXPECT_EQ(m_layout.infoVertical, 1);
    EXPECT_EQ(m_layout.infoTextColour.red, 255);
    EXPECT_EQ(m_layout.infoTextColour.green, 204);
    EXPECT_EQ(m_layout.infoTextColour.blue, 0);
    EXPECT_EQ(m_layout.infoTextColour.alpha, 255);
    EXPECT_EQ(m_layout.ptzLight.height, 8);
    EXPECT_EQ(m_layout.ptzPrepos.rect.height, 5);
}

TEST_F(MainLayoutTest, ValuesWithFewerNumbersLeaveTheRestAtZero)
{
    const std::string content = LayoutFile(
        "<MainDlg1024 Rect=\"0,0,1024,768\"/><DisplayPanel1024 Rect=\"5,6\"/><Lock1024 Rect=\"7,x,9,9\"/>"
        "<Min1024 Rect=\"1;2;3;4\"/><Cam1024 BRect=\"1,2,3\"/><Logo1024 Rect=\"\"/>");
    Load(content, 1024, 768, true);
    EXPECT_EQ(m_layout.displayPanelRect.x, 5);
    EXPECT_EQ(m_layout.displayPanelRect.y, 6);
    EXPECT_EQ(m_layout.displayPanelRect.width, 0);
    EXPECT_EQ(m_layout.displayPanelRect.height, 0);
    EXPECT_EQ(m_layout.lockRect.x, 7);
    EXPECT_EQ(m_layout.lockRect.y, 0);
    EXPECT_EQ(m_layout.lockRect.width, 0);
    EXPECT_EQ(m_layout.minRect.x, 1);
    EXPECT_EQ(m_layout.minRect.y, 0);
    EXPECT_EQ(m_layout.camCfgButton.rect.y, 3);
    EXPECT_EQ(m_layout.camCfgButton.rect.width, 0);
    EXPECT_EQ(m_layout.logoRect.x, 0);
}

TEST_F(MainLayoutTest, CameraBarRowsAndIconPositions)
{
    struct RowsCase {
        const char* rows;
        int expectedRows;
        int perRow;
    };
    const RowsCase cases[] = {{"2", 2, 12}, {"1", 1, 24}, {"3", 3, 8}, {"23", 23, 2},
                              {"0", 1, 24}, {"24", 1, 24}, {"-1", 1, 24}, {"many", 1, 24}};
    for (const RowsCase& rows : cases) {
        SCOPED_TRACE(rows.rows);
        MainLayout layout;
        WriteTextFile(m_folder / "TMainDlg.xml",
                      LayoutFile(std::string("<MainDlg1024 Rect=\"0,0,1024,768\"/><CamPanel1024 Rect=\"8,656,800,104\" "
                                             "BtnSize=\"58,44\" Span=\"6\" Pos0=\"19,5\" Pos1=\"19,54\" Rows=\"") +
                                 rows.rows + "\"/>"));
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(layout.LoadMainLayout(1024, 768, wxString::FromUTF8((m_folder / "TMainDlg.xml").string())));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(layout.camRows, rows.expectedRows);
        ASSERT_EQ(static_cast<int>(layout.camRowPos.size()), rows.expectedRows);
        EXPECT_EQ(layout.CameraIconsPerRow(), rows.perRow);
        EXPECT_EQ(layout.camRowPos[0].x, 19);
        EXPECT_EQ(layout.camRowPos[0].y, 5);
    }

    // Two rows: icon 13 is the second icon of the second row.
    WriteTextFile(m_folder / "TMainDlg.xml",
                  LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/><CamPanel1024 Rect=\"8,656,800,104\" "
                             "BtnSize=\"58,44\" Span=\"6\" Rows=\"2\" Pos0=\"19,5\" Pos1=\"19,54\"/>"));
    ASSERT_TRUE(m_layout.LoadMainLayout(1024, 768, wxString::FromUTF8((m_folder / "TMainDlg.xml").string())));
    EXPECT_EQ(m_layout.CameraIconPosition(0).x, 19);
    EXPECT_EQ(m_layout.CameraIconPosition(11).x, 19 + 11 * 64);
    EXPECT_EQ(m_layout.CameraIconPosition(11).y, 5);
    EXPECT_EQ(m_layout.CameraIconPosition(13).x, 19 + 64);
    EXPECT_EQ(m_layout.CameraIconPosition(13).y, 54);
}

TEST_F(MainLayoutTest, ANewRecordIsAllZero)
{
    const MainLayout layout;
    EXPECT_EQ(layout.mainRect.width, 0);
    EXPECT_EQ(layout.camRows, 0);
    EXPECT_TRUE(layout.camRowPos.empty());
    EXPECT_EQ(layout.infoTextColour.red + layout.infoTextColour.alpha, 0);
}
