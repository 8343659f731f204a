// The event log's viewer as a real window: the rows of one day of a month file that the store
// wrote, in the stored order and in the six columns, and another day picked with the calendar.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "DVRLogDlg.h"
#include "DateChoiceDlg.h"
#include "DialogTestSupport.h"
#include "EventLogStore.h"
#include "LogEventCode.h"
#include "TestSupport.h"
#include "plat/testing/ToolInstalled.h"

namespace fs = std::filesystem;

namespace {

class LogDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartGui())
            GTEST_SKIP() << "no display";
        if (!plat::testing::ToolInstalled("sqlite3"))
            GTEST_SKIP() << "sqlite3 is not installed: the month files cannot be read back";
        EventLogSettings settings;
        settings.folder = wxString::FromUTF8((m_root / "Log").string());
        m_store = std::make_unique<EventLogStore>(settings, [this] { return m_now; });
        ASSERT_TRUE(m_store->Open());
        // The shown day between its neighbours, a day of the month before (its own file), a
        // quote in a name and a value, and a code without a text.
        Write({2009, 2, 27, 23, 59, 59}, "admin", LogLogout, "");
        Write({2009, 3, 4, 23, 59, 59}, "", LogLeaveSystem, "");
        Write({2009, 3, 5, 0, 0, 1}, "", LogEnterSystem, "");
        Write({2009, 3, 5, 8, 15, 0}, "O'Neil", LogLogin, "");
        Write({2009, 3, 6, 0, 0, 0}, "admin", LogClearDisk, "free space: 10 MB");
        Write({2009, 3, 5, 7, 0, 0}, "O'Neil", LogSignalLost, "Camera 1 \"door\"");
        Write({2009, 3, 5, 9, 30, 0}, "admin", 12345, "x");
        m_dialog = new DVRLogDlg(nullptr, *m_store);
        m_dialog->SetClock([this] { return m_now; });
    }

    void TearDown() override
    {
        if (m_dialog)
            m_dialog->Destroy();
        wxTheApp->ProcessIdle();
    }

    void Write(const LogTime& time, const char* user, int code, const char* value)
    {
        ASSERT_TRUE(m_store->WriteLog(wxString::FromUTF8(user), code, wxString::FromUTF8(value), time));
    }

    // The list as lines of six '|'-separated cells.
    std::string Shown() const
    {
        wxListCtrl* list = m_dialog->GetList();
        std::string text;
        for (long row = 0; row < list->GetItemCount(); ++row) {
            for (int column = 0; column < list->GetColumnCount(); ++column)
                text += (column ? "|" : "") + list->GetItemText(row, column).utf8_string();
            text += "\n";
        }
        return text;
    }

    // The rows of a day as the sqlite3 tool reads the file, with the event text and empty memo
    // the list adds.
    std::string FromFile(const char* month, const char* date) const
    {
        const std::string rows = RunSqlite(
            m_root / "Log" / month,
            std::string("SELECT Date, Time, User, CASE Event WHEN 90000 THEN 'Login' WHEN 90004 THEN 'Signal Lost' "
                        "WHEN 90009 THEN 'Enter System' WHEN 90001 THEN 'Logout' ELSE '' END, Value, '' "
                        "FROM LogData WHERE Date = '") + date + "' ORDER BY rowid");
        return rows;
    }

    TempFolder m_root;
    LogTime m_now{2009, 3, 5, 12, 0, 0};
    std::unique_ptr<EventLogStore> m_store;
    DVRLogDlg* m_dialog = nullptr;
};

}  // namespace

TEST_F(LogDialogTest, OpensOnTodayWithExactlyItsRowsInTheSixColumns)
{
    m_dialog->Show();
    wxListCtrl* list = m_dialog->GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 6);
    const char* titles[] = {"Date", "Time", "User", "Event", "Info", "Memo"};
    for (int column = 0; column < 6; ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        ASSERT_TRUE(list->GetColumn(column, item));
        EXPECT_EQ(item.GetText(), titles[column]);
        EXPECT_EQ(list->GetColumnWidth(column), 136);
    }
    EXPECT_EQ(m_dialog->GetDateField()->GetValue(), "2009-03-05");
    const std::string expected =
        "09-03-05|00:00:01||Enter System||\n"
        "09-03-05|08:15:00|O'Neil|Login||\n"
        "09-03-05|07:00:00|O'Neil|Signal Lost|Camera 1 \"door\"|\n"
        "09-03-05|09:30:00|admin||x|\n";
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(FromFile("2009-03.db", "09-03-05"), expected);

    // Showing again reads again (rows written meanwhile appear) and makes no second set of columns.
    m_dialog->Hide();
    Write({2009, 3, 5, 11, 0, 0}, "admin", LogLogout, "");
    m_dialog->Show();
    EXPECT_EQ(list->GetColumnCount(), 6);
    EXPECT_EQ(Shown(), expected + "09-03-05|11:00:00|admin|Logout||\n");

    // Shown modally, as the main window's LOG button does, EXIT ends it with 0.
    m_dialog->Hide();
    bool shown = false;
    const int result = RunModal(
        *m_dialog,
        [this] {
            EXPECT_EQ(m_dialog->GetList()->GetItemCount(), 5);
            Send(XRCCTRL(*m_dialog, "ID_BUTTON_LOGDLG_EXIT", wxButton), wxEVT_BUTTON);
            if (m_dialog->IsModal()) {
                ADD_FAILURE() << "EXIT left the dialog open";
                m_dialog->EndModal(-1);
            }
        },
        &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, 0);
}

TEST_F(LogDialogTest, SetDatePicksAnotherDayOrSaysWhyNothingIsShown)
{
    m_dialog->Show();
    wxButton* setDate = XRCCTRL(*m_dialog, "ID_BUTTON_LOGDLG_SETDATE", wxButton);
    ASSERT_NE(setDate, nullptr);
    DateChoiceDlg* dateDlg = m_dialog->GetDateDialog();
    ASSERT_NE(dateDlg->GetCalendar(), nullptr);

    // Through the calendar: a day of the month before, from that month's own file.
    bool shown = false;
    dateDlg->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& event) {
        event.Skip();
        if (shown)
            return;
        shown = true;
        dateDlg->CallAfter([dateDlg] {
            EXPECT_EQ(dateDlg->GetCalendar()->GetDate().GetDay(), 5);  // opens on the shown day
            dateDlg->GetCalendar()->SetDate(wxDateTime(27, wxDateTime::Feb, 2009));
            Send(XRCCTRL(*dateDlg, "ID_BUTTON_DATECHOICEDLG_OK", wxButton), wxEVT_BUTTON);
        });
    });
    Send(setDate, wxEVT_BUTTON);
    ASSERT_TRUE(shown);
    EXPECT_EQ(dateDlg->GetChosenDate().year, 2009);
    EXPECT_EQ(dateDlg->GetChosenDate().month, 2);
    EXPECT_EQ(dateDlg->GetChosenDate().day, 27);
    const std::string february = "09-02-27|23:59:59|admin|Logout||\n";
    EXPECT_EQ(Shown(), february);
    EXPECT_EQ(FromFile("2009-02.db", "09-02-27"), february);
    EXPECT_EQ(m_dialog->GetDateField()->GetValue(), "2009-02-27");

    // A day without rows in an existing file, and a month without a file: the box says so and the
    // list keeps what it showed.
    struct Case {
        int year, month, day;
        const char* message;
    } const cases[] = {
        {2009, 3, 7, "MSGBOX\tInfo\tLog info don't exist!\n"},
        {2009, 2, 28, "MSGBOX\tInfo\tLog info don't exist!\n"},
        {2008, 11, 2, "MSGBOX\tInfo\tThere is no log information in the day!\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(m_dialog->ShowChosenDay(c.year, c.month, c.day));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(Shown(), february);
        EXPECT_EQ(m_dialog->GetDateField()->GetValue(), "2009-02-27");
    }

    // A file that is no database cannot be read.
    WriteTextFile(m_root / "Log" / "2009-01.db", "not a database, just text that is long enough to be read");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m_dialog->ShowChosenDay(2009, 1, 3));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MSGBOX\tInfo\tLog file open faild!\n");
    EXPECT_EQ(Shown(), february);

    // Cancel in the calendar changes nothing.
    bool cancelled = false;
    dateDlg->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& event) {
        event.Skip();
        if (cancelled)
            return;
        cancelled = true;
        dateDlg->CallAfter([dateDlg] {
            dateDlg->GetCalendar()->SetDate(wxDateTime(5, wxDateTime::Mar, 2009));
            Send(XRCCTRL(*dateDlg, "ID_BUTTON_DATECHOICEDLG_CANCEL", wxButton), wxEVT_BUTTON);
        });
    });
    Send(setDate, wxEVT_BUTTON);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(Shown(), february);
}
