// The main window as a real window under the virtual display: its buttons stand where the layout
// file puts them with their skin pictures, the camera bar shows one picture per camera, and
// LOCK locks the bar and logs in through the login dialog with the user's rights.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "AlarmSetDlg.h"
#include "CamCtrlPanel.h"
#include "ConfigDlg.h"
#include "DVRLogDlg.h"
#include "DVRLoginDlg.h"
#include "EventLogStore.h"
#include "LogEventCode.h"
#include "MainDlg.h"
#include "MainLayout.h"
#include "MessageBox.h"
#include "PtzPanel.h"
#include "RadioButton.h"
#include "StationGlobals.h"
#include "StationSettings.h"
#include "StderrLog.h"
#include "plat/testing/GuiStart.h"

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        work = new fs::path(fs::temp_directory_path() / ("station-mainwindow-" + std::to_string(getpid())));
        fs::remove_all(*work);
        fs::create_directories(*work / "drives" / "C");
        fs::copy(fs::path(DVR_BIN_DIR) / "config", *work / "config", fs::copy_options::recursive);
        fs::create_directory_symlink(fs::path(DVR_BIN_DIR) / "skin", *work / "skin");
        fs::current_path(*work);
        setenv("DVR_DRIVES", ("C=" + (*work / "drives" / "C").string()).c_str(), 1);
        setenv("DVR_PROTECT_KEY", (*work / "machine.key").c_str(), 1);

        ASSERT_TRUE(plat::testing::StartGuiLibrary("station_main_window_test"));
        wxInitAllImageHandlers();
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(DVR_BIN_DIR) + "/QELT"));
        SetMessageBoxHeadless(true);
        InstallStderrLog();

        layout = new MainLayout;
        ASSERT_TRUE(layout->LoadMainLayout(1024, 768, "config/TMainDlg.xml"));
        g_mainLayout = layout;
        ChannelCount = 8;
    }

    static void TearDownTestSuite()
    {
        if (!work)
            return;
        g_mainLayout = nullptr;
        delete layout;
        wxEntryCleanup();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(*work);
        delete work;
        work = nullptr;
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // Showing the window runs its start sequence against an engine that was never initialised:
        // every export refuses, the window comes up locked as after a start without automatic logon.
        dlg = new MainDlg(nullptr);
        dlg->Show();
        wxYield();
    }

    void TearDown() override
    {
        if (dlg)
            dlg->Destroy();
        dlg = nullptr;
        wxYield();
    }

    static wxImage SkinPicture(const wxString& file, const wxSize& size)
    {
        wxImage image(file, wxBITMAP_TYPE_BMP);
        if (image.IsOk() && image.GetSize() != size)
            image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
        return image;
    }

    static bool SamePixels(const wxImage& a, const wxImage& b, int ax = 0, int ay = 0)
    {
        if (!a.IsOk() || !b.IsOk())
            return false;
        for (int y = 0; y < b.GetHeight(); y += 3)
            for (int x = 0; x < b.GetWidth(); x += 3)
                if (a.GetRed(ax + x, ay + y) != b.GetRed(x, y) || a.GetGreen(ax + x, ay + y) != b.GetGreen(x, y) ||
                    a.GetBlue(ax + x, ay + y) != b.GetBlue(x, y))
                    return false;
        return true;
    }

    // Pixels of the status panel's picture in the layout's text colour; -1 when it has none.
    long StatusTextPixels()
    {
        const wxImage status = dlg->StatusPicture().ConvertToImage();
        if (!status.IsOk())
            return -1;
        const LayoutColour c = layout->infoTextColour;
        long textPixels = 0;
        for (int y = 0; y < status.GetHeight(); ++y)
            for (int x = 0; x < status.GetWidth(); ++x)
                if (status.GetRed(x, y) == c.red && status.GetGreen(x, y) == c.green && status.GetBlue(x, y) == c.blue)
                    ++textPixels;
        return textPixels;
    }

    void Click(wxWindow* control)
    {
        wxCommandEvent event(wxEVT_BUTTON, control->GetId());
        event.SetEventObject(control);
        control->ProcessWindowEvent(event);
    }

    // Types a name and password into the login dialog while it runs modally, then presses Login.
    void TypeLogin(const wxString& user, const wxString& password)
    {
        DVRLoginDlg* login = dlg->LoginDialog();
        XRCCTRL(*login, "ID_TEXTCTRL_DVRLOGINDLG_NAME", wxTextCtrl)->SetValue(user);
        XRCCTRL(*login, "ID_TEXTCTRL_DVRLOGINDLG_PASSWORD", wxTextCtrl)->SetValue(password);
        Click(XRCCTRL(*login, "ID_BUTTON_DVRLOGINDLG_LOGIN", wxButton));
    }

    // Presses LOCK on a locked station; the steps run inside the login dialog's modal loop. A
    // guard ends the dialog should a step leave it open, so a fault fails instead of hanging.
    void LoginWith(std::vector<std::function<void()>> steps)
    {
        DVRLoginDlg* login = dlg->LoginDialog();
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [login](wxTimerEvent&) {
            if (login->IsModal())
                login->EndModal(0);
        });
        wxTheApp->CallAfter([steps, &guard] {
            for (const auto& step : steps)
                step();
            guard.StartOnce(500);
        });
        Click(dlg->Button(MainButton::Lock));
    }

    std::vector<LogRow> TodaysRows()
    {
        const LogTime now = LocalTimeNow();
        std::vector<LogRow> rows;
        dlg->EventLog().ReadDay(now.year, now.month, now.day, rows);
        return rows;
    }

    static fs::path* work;
    static MainLayout* layout;
    MainDlg* dlg = nullptr;
};

fs::path* MainWindowTest::work = nullptr;
MainLayout* MainWindowTest::layout = nullptr;

TEST_F(MainWindowTest, ButtonsStandWhereTheLayoutPutsThemWithTheirSkinPictures)
{
    const MainLayout& l = *layout;
    struct Expected {
        MainButton button;
        int show;
        LayoutRect rect;
        const char* face;
    };
    const Expected expected[] = {
        {MainButton::Exit, 1, l.exitRect, "skin/Exit.bmp"},
        {MainButton::Min, 1, l.minRect, "skin/Min.bmp"},
        {MainButton::Lock, 1, l.lockRect, "skin/Lock_1.bmp"},
        {MainButton::Playback, 1, l.playbackRect, "skin/Playback.bmp"},
        {MainButton::CamCfg, l.camCfgButton.show, l.camCfgButton.rect, "skin/CamCfg_1.bmp"},
        {MainButton::SysCfg, l.sysCfgButton.show, l.sysCfgButton.rect, "skin/SysCfg.bmp"},
        {MainButton::NetCfg, l.netCfgButton.show, l.netCfgButton.rect, "skin/NetCfg.bmp"},
        {MainButton::Log, l.logButton.show, l.logButton.rect, "skin/Log_1.bmp"},
        {MainButton::WholeScreen, l.wholeScreenButton.show, l.wholeScreenButton.rect, "skin/WholeScreen.bmp"},
        {MainButton::Loop, l.loopButton.show, l.loopButton.rect, "skin/Loop_1.bmp"},
        {MainButton::Snap, l.snapButton.show, l.snapButton.rect, "skin/Snap.bmp"},
        {MainButton::Ptz, l.ptzButton.show, l.ptzButton.rect, "skin/PTZ_1.bmp"},
        {MainButton::Alarm, l.alarmButton.show, l.alarmButton.rect, "skin/Alarm_1.bmp"},
        {MainButton::OpenAll, l.openAllButton.show, l.openAllButton.rect, "skin/OpenAll.bmp"},
        {MainButton::CloseAll, l.closeAllButton.show, l.closeAllButton.rect, "skin/CloseAll.bmp"},
        {MainButton::LayoutMenu, l.layoutMenuButton.show, l.layoutMenuButton.rect, "skin/Xbtn_1.bmp"},
    };
    // The shipped 1024 layout hides the layout-menu button and shows every other one.
    EXPECT_EQ(l.layoutMenuButton.show, 0);
    for (const Expected& e : expected) {
        wxBitmapButton* b = dlg->Button(e.button);
        ASSERT_NE(b, nullptr) << MainButtonResourceName(e.button);
        const wxString name = MainButtonResourceName(e.button);
        EXPECT_EQ(b->GetRect(), wxRect(e.rect.x, e.rect.y, e.rect.width, e.rect.height)) << name;
        EXPECT_EQ(b->IsShown(), e.show != 0) << name;
        const wxImage face = b->GetBitmapLabel().ConvertToImage();
        EXPECT_EQ(face.GetSize(), wxSize(e.rect.width, e.rect.height)) << name;
        EXPECT_TRUE(SamePixels(face, SkinPicture(e.face, wxSize(e.rect.width, e.rect.height)))) << name;
    }

    static const int kCells[5] = {1, 4, 9, 16, 25};
    for (int i = 0; i < 5; ++i) {
        CRadioButton* b = dlg->LayoutButton(i);
        ASSERT_NE(b, nullptr);
        const wxSize size(l.layoutButtonSize.width, l.layoutButtonSize.height);
        EXPECT_EQ(b->GetRect(), wxRect(wxPoint(l.layoutButtonPos[i].x, l.layoutButtonPos[i].y), size)) << i;
        EXPECT_TRUE(b->IsShown());
        EXPECT_EQ(b->GetToolTipText(), wxString::Format("%d Screen", kCells[i]));
        const wxImage face = b->GetBitmapLabel().ConvertToImage();
        EXPECT_EQ(face.GetSize(), size) << i;
        // Showing the window ran its start: the smallest layout holding the 8 channels is selected.
        const int state = i == 2 ? 2 : 1;
        EXPECT_EQ(b->GetState(), state - 1) << i;
        EXPECT_TRUE(SamePixels(face, SkinPicture(wxString::Format("skin/%d_%d.bmp", kCells[i], state), size))) << i;
        EXPECT_EQ(b->GetNext(), dlg->LayoutButton((i + 1) % 5));
    }
    EXPECT_EQ(dlg->StatusPanel()->GetRect(),
              wxRect(l.infoPanelRect.x, l.infoPanelRect.y, l.infoPanelRect.width, l.infoPanelRect.height));
}

TEST_F(MainWindowTest, CameraBarShowsOnePicturePerCamera)
{
    const MainLayout& l = *layout;
    CCamCtrlPanel* bar = dlg->CameraBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetRect(), wxRect(l.camPanelRect.x, l.camPanelRect.y, l.camPanelRect.width, l.camPanelRect.height));
    bar->DrawCameraIcons(true);
    const wxImage canvas = bar->Canvas().ConvertToImage();
    ASSERT_TRUE(canvas.IsOk());
    // Without a running engine no status is known: every camera shows its "off" picture, each
    // with its own number, at its place in the rows.
    for (int icon = 0; icon < 24; ++icon) {
        EXPECT_EQ(bar->DrawnState(icon), 2) << icon;
        const LayoutPoint at = l.CameraIconPosition(icon);
        const wxImage picture(CCamCtrlPanel::PictureFile(icon, 2), wxBITMAP_TYPE_BMP);
        ASSERT_TRUE(picture.IsOk()) << icon;
        ASSERT_LE(at.x + picture.GetWidth(), canvas.GetWidth());
        ASSERT_LE(at.y + picture.GetHeight(), canvas.GetHeight());
        EXPECT_TRUE(SamePixels(canvas, picture, at.x, at.y)) << "camera " << icon + 1;
        if (icon > 0) {
            const wxImage previous(CCamCtrlPanel::PictureFile(icon - 1, 2), wxBITMAP_TYPE_BMP);
            EXPECT_FALSE(SamePixels(canvas, previous, at.x, at.y)) << "camera " << icon + 1;
        }
    }
}

TEST_F(MainWindowTest, LockLeavesOnlyLockAndLoginGivesTheUsersRights)
{
    // An operator who may only read the log.
    UsersModel& users = dlg->Settings().users;
    ASSERT_EQ(users.AddUser("oper", "5678"), UsersModel::Result::Ok);
    const int slot = users.FindSlot("oper");
    ASSERT_GE(slot, 0);
    users.SetRight(slot, UserEntry::Log, true);

    dlg->Lock();
    EXPECT_TRUE(dlg->IsLocked());
    for (int b = 0; b < kMainButtonCount; ++b)
        if (dlg->Button(static_cast<MainButton>(b))->IsShown()) {
            EXPECT_EQ(dlg->Button(static_cast<MainButton>(b))->IsEnabled(), b == static_cast<int>(MainButton::Lock))
                << MainButtonResourceName(static_cast<MainButton>(b));
        }
    EXPECT_FALSE(dlg->CameraBar()->IsEnabled());
    EXPECT_FALSE(dlg->LayoutButton(0)->IsEnabled());

    // A wrong password leaves the dialog open and the station locked; the right one logs in.
    LoginWith({[this] { TypeLogin("oper", "0000"); },
               [this] { EXPECT_TRUE(dlg->LoginDialog()->IsModal()); },
               [this] { TypeLogin("oper", "5678"); }});
    EXPECT_FALSE(dlg->IsLocked());
    EXPECT_EQ(dlg->CurrentUser(), "oper");
    using B = MainButton;
    for (B b : {B::Exit, B::Min, B::CamCfg, B::SysCfg, B::NetCfg, B::Playback, B::Ptz, B::OpenAll, B::CloseAll})
        EXPECT_FALSE(dlg->Button(b)->IsEnabled()) << MainButtonResourceName(b);
    for (B b : {B::Log, B::Lock, B::WholeScreen, B::Loop, B::Snap, B::Alarm})
        EXPECT_TRUE(dlg->Button(b)->IsEnabled()) << MainButtonResourceName(b);
    EXPECT_FALSE(dlg->CameraBar()->IsEnabled());
    EXPECT_TRUE(dlg->LayoutButton(0)->IsEnabled());
    EXPECT_FALSE(dlg->PtzPad()->IsEnabled());
    // The configuration dialog's pages follow the same rights; the users page stays usable.
    ConfigDlg* config = dlg->ConfigDialog();
    EXPECT_FALSE(config->SidePage(kConfigPageSystem)->Window()->IsEnabled());
    EXPECT_FALSE(config->SidePage(kConfigPageNetwork)->Window()->IsEnabled());
    EXPECT_FALSE(config->SidePage(kConfigPageStorage)->Window()->IsEnabled());
    EXPECT_FALSE(config->CameraPage(kRecordNotebookPage)->Window()->IsEnabled());
    EXPECT_TRUE(config->SidePage(kConfigPageUsers)->Window()->IsEnabled());
    EXPECT_TRUE(SamePixels(dlg->Button(B::Lock)->GetBitmapLabel().ConvertToImage(),
                           SkinPicture("skin/Lock_2.bmp", dlg->Button(B::Lock)->GetSize())));

    // Cancel keeps the station as it is; the administrator gets every button back.
    Click(dlg->Button(B::Lock));
    EXPECT_TRUE(dlg->IsLocked());
    LoginWith({[this] { Click(XRCCTRL(*dlg->LoginDialog(), "ID_BUTTON_DVRLOGINDLG_CANCEL", wxButton)); }});
    EXPECT_TRUE(dlg->IsLocked());
    EXPECT_FALSE(dlg->Button(B::Exit)->IsEnabled());
    LoginWith({[this] { TypeLogin("admin", "1234"); }});
    EXPECT_FALSE(dlg->IsLocked());
    for (int b = 0; b < kMainButtonCount; ++b)
        if (dlg->Button(static_cast<MainButton>(b))->IsShown()) {
            EXPECT_TRUE(dlg->Button(static_cast<MainButton>(b))->IsEnabled()) << b;
        }
    EXPECT_TRUE(dlg->CameraBar()->IsEnabled());

    // The log holds who logged in and out, never a password.
    std::vector<std::pair<wxString, int>> seen;
    for (const LogRow& row : TodaysRows()) {
        seen.push_back({row.user, row.event});
        EXPECT_EQ(row.value.Find("5678"), wxNOT_FOUND);
        EXPECT_EQ(row.value.Find("1234"), wxNOT_FOUND);
    }
    // The lock of a station nobody had logged in to booked no logout.
    const std::vector<std::pair<wxString, int>> expected = {
        {"", LogEnterSystem}, {"oper", LogLogin}, {"oper", LogLogout}, {"admin", LogLogin}};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector(seen.end() - expected.size(), seen.end()), expected);
}

// Nobody is logged in to a locked station: the status panel names no user and engine events
// (a viewer's login, a net or disk fault) are booked to nobody; a login names its user in both.
TEST_F(MainWindowTest, StatusPanelAndEngineEventsNameAUserOnlyWhileOneIsLoggedIn)
{
    const auto showsUser = [this](const wxString& user) {
        dlg->UpdateStatusPanel();
        for (const status_panel::Text& text : dlg->StatusTexts())
            if (!text.label && text.text == user)
                return true;
        return false;
    };
    ASSERT_TRUE(dlg->IsLocked());
    EXPECT_FALSE(showsUser("admin"));
    EXPECT_EQ(dlg->EventLog().GetCurrentUser(), "");
    LoginWith({[this] { TypeLogin("admin", "1234"); }});
    ASSERT_FALSE(dlg->IsLocked());
    EXPECT_TRUE(showsUser("admin"));
    EXPECT_EQ(dlg->EventLog().GetCurrentUser(), "admin");
    dlg->Lock();
    EXPECT_FALSE(showsUser("admin"));
    EXPECT_EQ(dlg->EventLog().GetCurrentUser(), "");
}

// A logged-in user deleted meanwhile: the session ends with its logout, and the exit books none.
TEST_F(MainWindowTest, DeletingTheLoggedInUserEndsItsSessionWithOneLogout)
{
    UsersModel& users = dlg->Settings().users;
    ASSERT_EQ(users.AddUser("gone", "5678"), UsersModel::Result::Ok);
    LoginWith({[this] { TypeLogin("gone", "5678"); }});
    ASSERT_FALSE(dlg->IsLocked());
    ASSERT_EQ(users.DeleteUser("gone"), UsersModel::Result::Ok);
    dlg->UsersChanged();
    EXPECT_TRUE(dlg->IsLocked());
    EXPECT_EQ(dlg->LoggedInUser(), "");
    dlg->StopAll();
    std::vector<std::pair<wxString, int>> seen;
    for (const LogRow& row : TodaysRows())
        seen.push_back({row.user, row.event});
    const std::vector<std::pair<wxString, int>> expected = {
        {"gone", LogLogin}, {"gone", LogLogout}, {"", LogLeaveSystem}};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector(seen.end() - expected.size(), seen.end()), expected);
}

TEST_F(MainWindowTest, LogButtonShowsTodaysRowsInTheEventLogDialog)
{
    LoginWith({[this] { TypeLogin("admin", "1234"); }});
    ASSERT_FALSE(dlg->IsLocked());
    DVRLogDlg* log = dlg->LogDialog();
    ASSERT_NE(log, nullptr);
    bool shown = false;
    int rows = 0;
    wxTheApp->CallAfter([&] {
        shown = log->IsModal();
        rows = log->GetList()->GetItemCount();
        if (log->IsModal())
            log->EndModal(0);
    });
    Click(dlg->Button(MainButton::Log));
    EXPECT_TRUE(shown);
    // "Enter System" at the start, then the administrator's login.
    EXPECT_GE(rows, 2);
    EXPECT_FALSE(log->IsModal());
}

TEST_F(MainWindowTest, SettingsButtonsOpenTheConfigurationDialogOnTheirPage)
{
    LoginWith({[this] { TypeLogin("admin", "1234"); }});
    ConfigDlg* config = dlg->ConfigDialog();
    ASSERT_NE(config, nullptr);
    const LayoutRect& r = layout->configDlgRect;
    EXPECT_EQ(config->GetSize(), wxSize(r.width, r.height));
    for (auto [button, page] : {std::pair{MainButton::CamCfg, int(kConfigPageCamera)},
                                {MainButton::SysCfg, int(kConfigPageSystem)},
                                {MainButton::NetCfg, int(kConfigPageNetwork)}}) {
        bool shown = false;
        int shownPage = -1;
        wxTheApp->CallAfter([&, config] {
            shown = config->IsModal();
            shownPage = config->GetConfigPage();
            config->CloseDialog();
        });
        Click(dlg->Button(button));
        EXPECT_TRUE(shown) << MainButtonResourceName(button);
        EXPECT_EQ(shownPage, page) << MainButtonResourceName(button);
        EXPECT_FALSE(config->IsModal());
    }
    // Every page of the dialog is there for an administrator.
    for (int page : {kConfigPageSystem, kConfigPageNetwork, kConfigPageUsers, kConfigPageStorage}) {
        ASSERT_NE(config->SidePage(page), nullptr) << page;
        EXPECT_TRUE(config->SidePage(page)->Window()->IsEnabled()) << page;
    }
    ASSERT_NE(config->CameraPage(kRecordNotebookPage), nullptr);
}

TEST_F(MainWindowTest, PtzButtonSlidesThePadInAndOutAndAlarmOpensItsDialog)
{
    LoginWith({[this] { TypeLogin("admin", "1234"); }});
    PtzPanel* pad = dlg->PtzPad();
    ASSERT_NE(pad, nullptr);
    const LayoutRect& r = layout->ptzPanelRect;
    EXPECT_FALSE(pad->IsShown());
    EXPECT_EQ(pad->GetPosition().x, layout->mainRect.width);

    wxBitmapButton* ptz = dlg->Button(MainButton::Ptz);
    Click(ptz);
    EXPECT_TRUE(dlg->PtzPadShown());
    EXPECT_TRUE(pad->IsShown());
    EXPECT_EQ(pad->GetRect(), wxRect(r.x, r.y, r.width, r.height));
    EXPECT_TRUE(SamePixels(ptz->GetBitmapLabel().ConvertToImage(), SkinPicture("skin/PTZ_2.bmp", ptz->GetSize())));
    Click(ptz);
    EXPECT_FALSE(dlg->PtzPadShown());
    EXPECT_FALSE(pad->IsShown());
    EXPECT_TRUE(SamePixels(ptz->GetBitmapLabel().ConvertToImage(), SkinPicture("skin/PTZ_1.bmp", ptz->GetSize())));

    AlarmSetDlg* alarm = dlg->AlarmDialog();
    ASSERT_NE(alarm, nullptr);
    bool shown = false;
    wxTheApp->CallAfter([&] {
        shown = alarm->IsModal();
        if (alarm->IsModal())
            alarm->EndModal(0);
    });
    Click(dlg->Button(MainButton::Alarm));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(alarm->IsModal());
}

TEST_F(MainWindowTest, LayoutButtonsChooseTheSplitAndLoopStartsTheSequence)
{
    LoginWith({[this] { TypeLogin("admin", "1234"); }});
    DisplayPanel* panel = dlg->GetDisplayPanel();
    ASSERT_EQ(panel->ScreenCount(), 9);  // the start layout for 8 channels
    Click(dlg->LayoutButton(1));
    EXPECT_EQ(panel->ScreenCount(), 4);
    EXPECT_EQ(dlg->LayoutButton(1)->GetState(), 1);
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(dlg->LayoutButton(i)->GetState(), 0) << i;
    // 16 cells are more than 8 channels need: refused, nothing changes.
    Click(dlg->LayoutButton(3));
    EXPECT_EQ(panel->ScreenCount(), 4);
    EXPECT_EQ(dlg->LayoutButton(3)->GetState(), 0);

    Click(dlg->Button(MainButton::Loop));
    EXPECT_TRUE(panel->IsLoopActive());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dlg->LayoutButton(i)->GetState(), 0) << i;
    // The layout menu's entries take the same way; a choice stops the sequence.
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_LAYOUT_FIRST + 2);
    dlg->ProcessWindowEvent(menu);
    EXPECT_FALSE(panel->IsLoopActive());
    EXPECT_EQ(panel->ScreenCount(), 9);
    EXPECT_EQ(dlg->LayoutButton(2)->GetState(), 1);

    // Whole screen hides the bar; leaving it brings the bar back as the layout has it.
    Click(dlg->Button(MainButton::WholeScreen));
    EXPECT_FALSE(dlg->Button(MainButton::Exit)->IsShown());
    EXPECT_FALSE(dlg->CameraBar()->IsShown());
    EXPECT_EQ(panel->GetSize(), wxSize(layout->mainRect.width, layout->mainRect.height));
    dlg->SetFullScreen(false);
    EXPECT_TRUE(dlg->Button(MainButton::Exit)->IsShown());
    EXPECT_TRUE(dlg->CameraBar()->IsShown());
    EXPECT_FALSE(dlg->Button(MainButton::LayoutMenu)->IsShown());  // hidden by the layout
}

TEST_F(MainWindowTest, StatusPanelDrawsItsTextsInTheLayoutColour)
{
    dlg->UpdateStatusPanel();
    EXPECT_GT(StatusTextPixels(), 50);
}

// A status tick whose texts are those already shown asks for no paint: the panel is repainted
// when the clock's second (or another text) changes, not at every tick.
TEST_F(MainWindowTest, StatusTicksThatChangeNoTextPaintNothing)
{
    auto statusPaints = std::make_shared<int>(0);
    dlg->StatusPanel()->Bind(wxEVT_PAINT, [statusPaints](wxPaintEvent& event) {
        ++*statusPaints;
        event.Skip();
    });
    for (int i = 0; i < 50; ++i) {
        wxYield();
        usleep(10000);
    }
    constexpr int kTicks = 20;
    const std::time_t first = std::time(nullptr);
    *statusPaints = 0;
    for (int i = 0; i < kTicks; ++i) {
        dlg->UpdateStatusPanel();
        for (int j = 0; j < 5; ++j) {
            wxYield();
            usleep(2000);
        }
    }
    // One paint for each second the ticks saw, one for a paint still pending before and one for
    // the free space, should it change meanwhile.
    const int seconds = static_cast<int>(std::time(nullptr) - first) + 1;
    EXPECT_LE(*statusPaints, seconds + 2);
}

// The status timer redraws the panel's texts; the main window itself repaints only when something
// changes, not in a loop of its own paints (a repaint of the status panel from the main window's
// paint would make the toolkit paint the main window again, for ever).
TEST_F(MainWindowTest, IdleMainWindowIsNotRepaintedInALoopAndTheTimerKeepsTheStatusTexts)
{
    // Shared with the handlers, which outlive this test until the window is gone.
    auto paints = std::make_shared<std::pair<int, int>>(0, 0);
    int& mainPaints = paints->first;
    int& statusPaints = paints->second;
    dlg->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
        ++paints->first;
        event.Skip();
    });
    dlg->StatusPanel()->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
        ++paints->second;
        event.Skip();
    });
    // Whatever showing the window asked for is painted first.
    for (int i = 0; i < 50; ++i) {
        wxYield();
        usleep(10000);
    }
    mainPaints = statusPaints = 0;
    const wxLongLong start = wxGetLocalTimeMillis();
    constexpr int kSeconds = 4;
    while (wxGetLocalTimeMillis() - start < kSeconds * 1000) {
        wxYield();
        usleep(5000);
    }
    // The status timer alone asks for about three paints a second, a few more when a loaded
    // machine delivers its ticks late; a loop makes sixty a second.
    EXPECT_LT(mainPaints, 12 * kSeconds);
    EXPECT_GT(statusPaints, 0);

    EXPECT_GT(StatusTextPixels(), 50);
}

}  // namespace
