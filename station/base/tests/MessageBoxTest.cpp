/*
 * Checks the line that a message box leaves on standard error and where its answer comes from: the
 * default button when boxes are headless or no presenter is set, otherwise the presenter.
 * RecordingPresenter takes the place of a real dialog and stores its arguments in g_call. The
 * presenter and the headless setting outlive a test, so TearDown resets both, and SetUp clears the
 * record.
 */
#include <string>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "MessageBox.h"
#include "StderrLog.h"

namespace {

struct PresenterCall {
    int count = 0;
    wxString text;
    wxString caption;
    long style = 0;
};
PresenterCall g_call;

int RecordingPresenter(const wxString& text, const wxString& caption, long style, wxWindow*)
{
    ++g_call.count;
    g_call.text = text;
    g_call.caption = caption;
    g_call.style = style;
    // The yes/no box shown below has Yes as its default, so an answer of wxNO can only have come
    // from here.
    return wxNO;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { g_call = PresenterCall{}; }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        SetMessageBoxHeadless(true);
    }
};

}  // namespace

TEST_F(MessageBoxTest, MirrorLineKeepsOneBoxOnOneLine)
{
    struct LineCase {
        const char* caption;
        const char* text;
        const char* line;
    };
    // A tab separates the fields and a newline ends the line, so both are escaped within caption
    // and text. A backslash is doubled, or a real one followed by an n would read like an escaped
    // newline.
    const LineCase cases[] = {
        {"Message", "Process already exists!", "MSGBOX\tMessage\tProcess already exists!"},
        {"Exit", "Do you want exit now ?", "MSGBOX\tExit\tDo you want exit now ?"},
        {"Info", "line one\nline two\ttab", "MSGBOX\tInfo\tline one\\nline two\\ttab"},
        {"Cap\ttion", "back\\slash\r", "MSGBOX\tCap\\ttion\tback\\\\slash\\r"},
        {"", "", "MSGBOX\t\t"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatMessageMirrorLine(c.caption, c.text), c.line);
    }
    EXPECT_EQ(FormatMessageMirrorLine("Save to", wxString::FromUTF8("/snap/2009_03_05_Kamera\xC3\xA9.bmp")),
              wxString::FromUTF8("MSGBOX\tSave to\t/snap/2009_03_05_Kamera\xC3\xA9.bmp"));
}

TEST_F(MessageBoxTest, HeadlessBoxesAreOnlyWrittenAndGetTheirDefaultButton)
{
    SetMessageBoxHeadless(true);
    // The presenter is set on purpose: a count that stays 0 shows that headless mode wins over it.
    SetMessagePresenter(&RecordingPresenter);
    struct StyleCase {
        long style;
        int answer;
    };
    const StyleCase cases[] = {
        {wxOK | wxICON_INFORMATION | wxCENTRE, wxOK},
        {wxYES_NO | wxICON_QUESTION, wxYES},
        {wxYES_NO | wxNO_DEFAULT, wxNO},
        {wxOK | wxCANCEL, wxOK},
        {wxOK | wxCANCEL | wxCANCEL_DEFAULT, wxCANCEL},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.style);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessage("Init boards failed!", "Message", c.style), c.answer);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MSGBOX\tMessage\tInit boards failed!\n");
    }
    EXPECT_EQ(g_call.count, 0);
}

TEST_F(MessageBoxTest, ShownBoxesGoToThePresenterAfterTheLine)
{
    SetMessageBoxHeadless(false);
    SetMessagePresenter(&RecordingPresenter);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage("Are you sure want to switch to manual record mode ?", "DVR", wxYES_NO | wxICON_QUESTION), wxNO);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "MSGBOX\tDVR\tAre you sure want to switch to manual record mode ?\n");
    EXPECT_EQ(g_call.count, 1);
    EXPECT_EQ(g_call.caption, "DVR");
    EXPECT_EQ(g_call.style, wxYES_NO | wxICON_QUESTION);

    // Without a presenter nothing can be shown: the default button answers.
    SetMessagePresenter(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage("Resolution not supported"), wxOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MSGBOX\tMessage\tResolution not supported\n");
}

TEST_F(MessageBoxTest, LibraryLogMessagesGoToStderr)
{
    InstallStderrLog();
    ::testing::internal::CaptureStderr();
    wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    // A log target may hold messages back until a flush, so they are forced out while the capture
    // still runs.
    wxLog::FlushActive();
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The text is searched for, not compared whole, as the log target may add a prefix such as the
    // time.
    EXPECT_NE(written.find("Missing wxXmlResource::Get()->Load() in OnInit()?"), std::string::npos) << written;
}
