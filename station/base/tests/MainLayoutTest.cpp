/*
 * Checks how MainLayout turns an XML settings file into rectangles, buttons and positions for one
 * screen size. The tests build a small file with LayoutFile; the fixture's Load writes it to a
 * temporary folder, runs LoadMainLayout on it and hands back the message-box lines caught on
 * standard error. SetUp makes the boxes headless, so a refused layout shows up as a line of text
 * and no box waits for an answer.
 */
#include <filesystem>
#include <optional>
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
        // end is one past the newline, so a kept line includes it; a last line without a newline
        // ends with the text. As end is always greater than start, the loop moves on at every
        // pass.
        end = end == std::string::npos ? written.size() : end + 1;
        // 7 is the length of the marker with its tab. Only a line that begins with it is kept, not
        // one that merely contains it.
        if (written.compare(start, 7, "MSGBOX\t") == 0)
            lines += written.substr(start, end - start);
        start = end;
    }
    return lines;
}

// The root's start tag can be replaced but the end tag is fixed, so a replacement must open a
// TMainDlg element too.
std::string LayoutFile(const std::string& sections, const char* root = "<TMainDlg ValueNums=\"1\">")
{
    return std::string("<?xml version=\"1.0\"?>") + root + sections + "</TMainDlg>";
}

// One field of a loaded layout: its name, the value read and the value the file gives it.
struct Field {
    const char* name;
    int actual, expected;
};

void ExpectFields(std::initializer_list<Field> fields)
{
    // A mismatch does not stop the loop, so one run names every wrong field.
    for (const Field& field : fields)
        EXPECT_EQ(field.actual, field.expected) << field.name;
}

class MainLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxHeadless(true); }

    // Loads the file into layout for the given screen and returns the message-box lines written
    // meanwhile. Without content there is no file at all.
    std::string Load(MainLayout& layout, const std::optional<std::string>& content, int width, int height,
                     bool expected)
    {
        const std::filesystem::path path = m_folder / "TMainDlg.xml";
        // The file of an earlier Load in the same test has to go first, or a case without content
        // could read the previous case's file.
        std::filesystem::remove(path);
        if (content)
            WriteTextFile(path, *content);
        ::testing::internal::CaptureStderr();
        // A wrong result is recorded without leaving the function, so the captured output is still
        // fetched and the next capture can start.
        EXPECT_EQ(layout.LoadMainLayout(width, height, wxString::FromUTF8(path.string())), expected);
        return MessageLines(::testing::internal::GetCapturedStderr());
    }
    // Loads into the fixture's own record. A loop that checks fields for each case passes a fresh
    // record to the other overload, so that no value is left over from the case before.
    std::string Load(const std::optional<std::string>& content, int width, int height, bool expected)
    {
        return Load(m_layout, content, width, height, expected);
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
    // The refused sizes are near misses: a known width with another height (1280x800, 1024x600), a
    // width and a height taken from two supported sizes (1440x1024), and a supported size turned
    // on its side (768x1024).
    const Screen screens[] = {{1024, 768, true},  {1280, 1024, true}, {1440, 900, true},  {1280, 800, false},
                              {1600, 1200, false}, {1024, 600, false}, {768, 1024, false}, {1440, 1024, false}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        EXPECT_EQ(MainLayout::IsSupportedScreen(screen.width, screen.height), screen.supported);
        // The file has a main-window section for each supported width, so a refusal must come from
        // the size itself: 1280x800 has its MainDlg1280 and is still expected to fail.
        const std::string content = LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/><MainDlg1280 Rect=\"0,0,1280,1024\"/>"
                                               "<MainDlg1440 Rect=\"0,0,1440,900\"/>");
        MainLayout layout;
        EXPECT_EQ(Load(layout, content, screen.width, screen.height, screen.supported),
                  screen.supported ? "" : kUnsupported);
        if (screen.supported) {
            EXPECT_EQ(layout.mainRect.width, screen.width);
        }
    }
}

TEST_F(MainLayoutTest, FailuresOfTheFileItself)
{
    struct Failure {
        const char* name;
        std::optional<std::string> content;
        int width, height;
        const char* messages;
    };
    // The last case asks for 1280x1024, a supported size, so its message comes from the missing
    // MainDlg1280 and not from the screen check.
    const Failure failures[] = {
        {"no file at all: no message", std::nullopt, 1024, 768, ""},
        {"a root without ValueNums: no message", LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/>", "<TMainDlg>"), 1024,
         768, ""},
        {"sections only for another size: the main-window rectangle is missing",
         LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/>"), 1280, 1024, kUnsupported},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        EXPECT_EQ(Load(failure.content, failure.width, failure.height, false), failure.messages);
    }
}

TEST_F(MainLayoutTest, ReadsOnlyTheSectionsOfTheScreenWidth)
{
    // Where a section has a twin for width 1024, the numbers differ, and the twin stands before it
    // (Exit) or after it (Ptz). Neither a wrong width nor the order in the file can pass
    // unnoticed.
    const std::string content = LayoutFile(
        "<MainDlg1024 Rect=\"0,0,1024,768\"/><MainDlg1280 Rect=\"1,2,1280,1024\"/>"
        "<Exit1024 Rect=\"9,9,9,9\"/><Exit1280 Rect=\"10,20,30,40\"/>"
        "<Ptz1280 BRect=\"0,5,6,7,8\"/><Ptz1024 BRect=\"1,1,1,1,1\"/>"
        "<XBtns1280 Show=\"1\" BtnSize=\"44,36\" Pos0=\"1,2\" Pos4=\"9,10\"/>"
        "<InfoPanel1280 Rect=\"5,5,200,100\" TextColor=\"255,204,0\" FontSize=\"10\" Vertical=\"1\" User=\"7,10,20\"/>"
        "<PtzPanel1280 Rect=\"1,2,3,4\" Light=\"5,6,7,8\" Prepos=\"1,2,3,4,5\"/>");
    EXPECT_EQ(Load(content, 1280, 1024, true), "");
    const MainLayout& l = m_layout;
    // A BRect begins with the show flag: "0,5,6,7,8" gives show 0 and then the rectangle 5,6,7,8,
    // so the width is 7. The first number of Prepos is likewise not part of its rectangle, whose
    // height is the fifth. TextColor has three numbers only; the alpha of 255 is added by the
    // load.
    ExpectFields({
        {"mainRect.x", l.mainRect.x, 1},
        {"mainRect.height", l.mainRect.height, 1024},
        {"exitRect.x", l.exitRect.x, 10},
        {"exitRect.height", l.exitRect.height, 40},
        {"ptzButton.show", l.ptzButton.show, 0},
        {"ptzButton.rect.width", l.ptzButton.rect.width, 7},
        {"layoutButtonsShow", l.layoutButtonsShow, 1},
        {"layoutButtonSize.height", l.layoutButtonSize.height, 36},
        {"layoutButtonPos[4].y", l.layoutButtonPos[4].y, 10},
        {"layoutButtonPos[2].x (absent key stays zero)", l.layoutButtonPos[2].x, 0},
        {"infoUser.unused", l.infoUser.unused, 7},
        {"infoUser.label.y", l.infoUser.label.y, 20},
        {"infoFontSize", l.infoFontSize, 10},
        {"infoVertical", l.infoVertical, 1},
        {"infoTextColour.red", l.infoTextColour.red, 255},
        {"infoTextColour.green", l.infoTextColour.green, 204},
        {"infoTextColour.blue", l.infoTextColour.blue, 0},
        {"infoTextColour.alpha", l.infoTextColour.alpha, 255},
        {"ptzLight.height", l.ptzLight.height, 8},
        {"ptzPrepos.rect.height", l.ptzPrepos.rect.height, 5},
    });
}

TEST_F(MainLayoutTest, ValuesWithFewerNumbersLeaveTheRestAtZero)
{
    // Reading a value ends at the first part that does not fit. "7,x,9,9" gives x 7 and loses the
    // valid 9s behind the letter as well, and "1;2;3;4" gives just the 1 because a semicolon does
    // not separate numbers. With BRect "1,2,3" the flag takes the 1, which leaves x 2, y 3 and no
    // size.
    const std::string content = LayoutFile(
        "<MainDlg1024 Rect=\"0,0,1024,768\"/><DisplayPanel1024 Rect=\"5,6\"/><Lock1024 Rect=\"7,x,9,9\"/>"
        "<Min1024 Rect=\"1;2;3;4\"/><Cam1024 BRect=\"1,2,3\"/><Logo1024 Rect=\"\"/>");
    // Short or malformed values are no failure: the load is still expected to succeed.
    Load(content, 1024, 768, true);
    const MainLayout& l = m_layout;
    ExpectFields({
        {"displayPanelRect.x", l.displayPanelRect.x, 5},
        {"displayPanelRect.y", l.displayPanelRect.y, 6},
        {"displayPanelRect.width", l.displayPanelRect.width, 0},
        {"displayPanelRect.height", l.displayPanelRect.height, 0},
        {"lockRect.x", l.lockRect.x, 7},
        {"lockRect.y", l.lockRect.y, 0},
        {"lockRect.width", l.lockRect.width, 0},
        {"minRect.x", l.minRect.x, 1},
        {"minRect.y", l.minRect.y, 0},
        {"camCfgButton.rect.y", l.camCfgButton.rect.y, 3},
        {"camCfgButton.rect.width", l.camCfgButton.rect.width, 0},
        {"logoRect.x", l.logoRect.x, 0},
    });
}

TEST_F(MainLayoutTest, CameraBarRowsAndIconPositions)
{
    struct RowsCase {
        const char* rows;
        int expectedRows;
        int perRow;
    };
    // Row counts from 1 to 23 are taken as they are; 0, 24, a negative number and plain text all
    // fall back to one row. The icons per row are 24 divided by the rows, rounded up: 3 rows give
    // 8, and 23 rows give 2.
    const RowsCase cases[] = {{"2", 2, 12}, {"1", 1, 24}, {"3", 3, 8}, {"23", 23, 2},
                              {"0", 1, 24}, {"24", 1, 24}, {"-1", 1, 24}, {"many", 1, 24}};
    for (const RowsCase& rows : cases) {
        SCOPED_TRACE(rows.rows);
        MainLayout layout;
        Load(layout,
             LayoutFile(std::string("<MainDlg1024 Rect=\"0,0,1024,768\"/><CamPanel1024 Rect=\"8,656,800,104\" "
                                    "BtnSize=\"58,44\" Span=\"6\" Pos0=\"19,5\" Pos1=\"19,54\" Rows=\"") +
                        rows.rows + "\"/>"),
             1024, 768, true);
        EXPECT_EQ(layout.camRows, rows.expectedRows);
        // The list has one place per row even where the file names only Pos0 and Pos1, as with 23
        // rows. A wrong size ends the test here, before element 0 is read from a list that may be
        // empty.
        ASSERT_EQ(static_cast<int>(layout.camRowPos.size()), rows.expectedRows);
        EXPECT_EQ(layout.CameraIconsPerRow(), rows.perRow);
        EXPECT_EQ(layout.camRowPos[0].x, 19);
        EXPECT_EQ(layout.camRowPos[0].y, 5);
    }

    // Two rows: icon 13 is the second icon of the second row.
    Load(LayoutFile("<MainDlg1024 Rect=\"0,0,1024,768\"/><CamPanel1024 Rect=\"8,656,800,104\" "
                    "BtnSize=\"58,44\" Span=\"6\" Rows=\"2\" Pos0=\"19,5\" Pos1=\"19,54\"/>"),
         1024, 768, true);
    ASSERT_EQ(m_layout.camRowPos.size(), 2u);
    EXPECT_EQ(m_layout.CameraIconPosition(0).x, 19);
    // Icons stand BtnSize width plus Span apart, 58 + 6 = 64. Icon 11 is the last of the first
    // row, at 19 + 704 = 723; icon 13 is index 13 - 12 = 1 of the second row, at 19 + 64 = 83,
    // with its y from Pos1.
    EXPECT_EQ(m_layout.CameraIconPosition(11).x, 19 + 11 * 64);
    EXPECT_EQ(m_layout.CameraIconPosition(11).y, 5);
    EXPECT_EQ(m_layout.CameraIconPosition(13).x, 19 + 64);
    EXPECT_EQ(m_layout.CameraIconPosition(13).y, 54);
}

TEST_F(MainLayoutTest, ANewRecordIsAllZero)
{
    const MainLayout layout;
    EXPECT_EQ(layout.mainRect.width, 0);
    // No rows and an empty position list go together, and only before a load: the loads above end
    // with at least one row whatever the file says.
    EXPECT_EQ(layout.camRows, 0);
    EXPECT_TRUE(layout.camRowPos.empty());
    EXPECT_EQ(layout.infoTextColour.red + layout.infoTextColour.alpha, 0);
}
