/*
 * Runs ConfigDlg and its channel dialog against a fake engine and host. Except in the last test,
 * which uses the real video and motion pages, the page slots hold recording pages that append each
 * call to one shared log, so the order of calls across pages can be compared as a plain list.
 * Buttons, tree choices and notebook changes go in; page calls, audio switches and bar repaints
 * come out. The log grows as a test runs, so it is cleared between steps whose calls are compared
 * exactly.
 */
#include <wx/checkbox.h>
#include <wx/notebook.h>

#include "CamGloPanel.h"
#include "CamMovPanel.h"
#include "CamMovPreviewPanel.h"
#include "CamVideoPanel.h"
#include "CamVideoPreviewPanel.h"
#include "ConfigDlgFactory.h"
#include "MainLayout.h"
#include "StationGlobals.h"
#include "CamVideoModel.h"
#include "MotionModel.h"
#include "ChannelSetDlg.h"
#include "DialogFixture.h"

namespace {

using Log = std::vector<std::string>;

// A dialog with recording pages in every camera and side slot.
struct RecordedDialog {
    // Each page keeps a reference to this log, so it must outlive the dialog; the destructor
    // deletes the dialog, and with it the pages, before the members go.
    Log log;
    ConfigDlg* dialog = nullptr;
    std::array<RecordingPage*, 4> camera{};
    // Indexed by config page id. Slots below kConfigPageSystem stay null, so Shown may be asked
    // only about System up to Storage.
    std::array<RecordingPage*, 6> side{};

    RecordedDialog(ConfigDialogEngine& engine, ConfigDialogHost& host, int channels = 4)
    {
        dialog = new ConfigDlg(nullptr, channels, engine, host);
        const char* names[] = {"video", "motion", "ptz", "record"};
        // Registered out of order: the notebook still keeps the fixed order.
        for (int index : {3, 1, 0, 2}) {
            camera[index] = new RecordingPage(dialog->Notebook(), names[index], log);
            dialog->SetCameraPage(index, names[index], camera[index]);
        }
        const char* sideNames[] = {"", "", "system", "network", "users", "storage"};
        for (int page = kConfigPageSystem; page <= kConfigPageStorage; ++page) {
            side[page] = new RecordingPage(dialog, sideNames[page], log);
            dialog->SetSidePage(page, side[page]);
        }
    }
    ~RecordedDialog() { delete dialog; }
    bool Shown(int page) const { return side[page]->IsShown(); }
};

}  // namespace

class ConfigDlgTest : public DialogTest {};

TEST_F(ConfigDlgTest, ShowingTheTreeAndTheNotebookFollowTheButtonsAndTheChoice)
{
    // The selected cell of the main window, apart from the camera chosen in the dialog; Cancel
    // hands the audio back to it.
    host.selected = 2;
    RecordedDialog d(dialogEngine, host);
    ConfigDlg& dlg = *d.dialog;
    EXPECT_EQ(dlg.Notebook()->GetPageText(0), "video");
    EXPECT_EQ(dlg.Notebook()->GetPageText(3), "record");

    // Camera button: Camera1 on all four camera pages, in order, and its audio.
    Open(dlg, kConfigPageCamera);
    EXPECT_EQ(Only(d.log, "video:Load").size(), 1u);
    const Log shows = {"video:Show0", "motion:Show0", "ptz:Show0", "record:Show0"};
    // Entries 0 to 7 are the eight Loads done by Open, so the four Shows stand at 8 to 11.
    EXPECT_EQ(Log(d.log.begin() + 8, d.log.begin() + 12), shows);
    EXPECT_EQ(dialogEngine.calls, Log{"Audio 0"});
    EXPECT_EQ(dlg.GetConfigPage(), kConfigPageCamera);
    EXPECT_TRUE(dlg.Notebook()->IsShown());
    EXPECT_FALSE(d.Shown(kConfigPageSystem));
    EXPECT_EQ(dlg.InfoText(), "Camera1");
    EXPECT_EQ(dlg.Tree()->GetItemText(dlg.CameraItem(3)), "Camera4");
    EXPECT_EQ(d.log.back(), "video:Start");
    // Every page's init in the fixed order (storage before users).
    EXPECT_EQ(Only(Log(d.log.begin() + 12, d.log.end()), ""),
              (Log{"video:Init", "motion:Init", "ptz:Init", "record:Init", "system:Init", "storage:Init", "users:Init",
                   "network:Init", "video:Start"}));

    // Camera3 chosen, then the motion page: the preview follows the notebook page.
    ChooseTreeItem(dlg, dlg.CameraItem(2));
    EXPECT_EQ(dialogEngine.calls.back(), "Audio 2");
    EXPECT_EQ(dlg.InfoText(), "Camera3");
    d.log.clear();
    // SetSelection sends the page-changed event, which ChangeSelection would not, so the dialog
    // reacts as it does to a click on the tab.
    dlg.Notebook()->SetSelection(1);
    EXPECT_EQ(d.log, (Log{"video:Stop", "motion:Start"}));

    // Storage chosen: the page shown changes, the motion preview keeps running.
    ChooseTreeItem(dlg, dlg.PageItem(kConfigPageStorage));
    EXPECT_EQ(dlg.GetConfigPage(), kConfigPageStorage);
    EXPECT_TRUE(d.Shown(kConfigPageStorage));
    EXPECT_FALSE(dlg.Notebook()->IsShown());
    EXPECT_EQ(d.side[kConfigPageStorage]->GetPosition(), wxPoint(220, 30));
    EXPECT_EQ(d.side[kConfigPageStorage]->GetSize(), wxSize(620, 562));

    // The root keeps the page and only changes the text.
    ChooseTreeItem(dlg, dlg.RootItem());
    EXPECT_EQ(dlg.GetConfigPage(), kConfigPageStorage);
    EXPECT_TRUE(d.Shown(kConfigPageStorage));
    EXPECT_EQ(dlg.InfoText(), "Configure");

    // Cancel: the running preview stops and the audio goes back to the selected cell.
    d.log.clear();
    Click(dlg, "ID_BUTTON_CONFIGDLG_CANCEL");
    // One entry only: Cancel saves nothing, and just the preview that was left running stops.
    EXPECT_EQ(d.log, Log{"motion:Stop"});
    EXPECT_EQ(dialogEngine.calls.back(), "Audio 2");
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_TRUE(Only(d.log, "system:Save").empty());

    // System button after Storage: System shown, the notebook back on the video page.
    Open(dlg, kConfigPageSystem);
    EXPECT_EQ(dlg.GetConfigPage(), kConfigPageSystem);
    EXPECT_TRUE(d.Shown(kConfigPageSystem));
    EXPECT_FALSE(d.Shown(kConfigPageStorage));
    EXPECT_EQ(dlg.Tree()->GetSelection(), dlg.PageItem(kConfigPageSystem));
    EXPECT_EQ(dlg.CurrentNotebookPage(), kVideoNotebookPage);
    // The notebook's preview starts even though a side page is in front.
    EXPECT_EQ(d.log.back(), "video:Start");

    // "Cameras" shows the dialog's own page; the close box is a Cancel.
    ChooseTreeItem(dlg, dlg.PageItem(kConfigPageCameras));
    EXPECT_TRUE(dlg.CamerasPage()->IsShown());
    EXPECT_FALSE(d.Shown(kConfigPageSystem));
    d.log.clear();
    dlg.Close();
    EXPECT_EQ(d.log, Log{"video:Stop"});
    EXPECT_FALSE(dlg.IsShown());

    // Camera button after Camera3: Camera1 again on every page.
    d.log.clear();
    Open(dlg, kConfigPageCamera);
    // Camera3 was chosen before, so Show0 proves that opening resets the choice; one entry means
    // the page is told once.
    EXPECT_EQ(Only(d.log, "video:Show"), Log{"video:Show0"});
    EXPECT_EQ(Only(d.log, "record:Show"), Log{"record:Show0"});
    EXPECT_EQ(dlg.InfoText(), "Camera1");
    dlg.CloseDialog();
}

TEST_F(ConfigDlgTest, ReloadAndSaveRunInTheirFixedOrdersAndApplyTwiceSavesTwice)
{
    RecordedDialog d(dialogEngine, host);
    ConfigDlg& dlg = *d.dialog;
    dlg.ReloadSettings();
    // Load and Save run users before storage, while Init runs storage before users.
    EXPECT_EQ(d.log, (Log{"video:Load", "motion:Load", "ptz:Load", "record:Load", "system:Load", "users:Load",
                          "storage:Load", "network:Load"}));
    Open(dlg, kConfigPageNetwork);
    EXPECT_TRUE(d.Shown(kConfigPageNetwork));
    d.log.clear();
    Click(dlg, "ID_BUTTON_CONFIGDLG_APPLY");
    const Log saves = {"video:Save", "motion:Save", "ptz:Save", "record:Save", "system:Save", "users:Save",
                       "storage:Save", "network:Save"};
    EXPECT_EQ(d.log, saves);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_TRUE(dlg.IsShown());
    // Nothing was edited in between: the dialog passes Save on to each page without asking for
    // changes.
    Click(dlg, "ID_BUTTON_CONFIGDLG_APPLY");
    EXPECT_EQ(Only(d.log, "video:Save").size(), 2u);
    EXPECT_EQ(host.repaints, 2);
    d.log.clear();
    Click(dlg, "ID_BUTTON_CONFIGDLG_OK");
    Log okLog = saves;
    okLog.push_back("video:Stop");
    EXPECT_EQ(d.log, okLog);
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_EQ(dialogEngine.calls.back(), "Audio -1");  // no cell selected: the engine refuses it
}

TEST_F(ConfigDlgTest, DialogKeepsItsLayoutSizeAndStandsCentredInTheMainWindow)
{
    MainLayout layout;
    layout.mainRect = {0, 0, 1024, 768};
    // The last two numbers are width and height, not right and bottom, which would give 845 by
    // 636. The corner (5, 5) has no part in the centred position.
    layout.configDlgRect = {5, 5, 850, 641};
    g_mainLayout = &layout;
    RecordedDialog d(dialogEngine, host);
    // Cleared at once, so the size must have been taken during construction. The pointer also must
    // not outlast layout, which lives on the stack.
    g_mainLayout = nullptr;
    EXPECT_EQ(d.dialog->GetSize(), wxSize(850, 641));
    // Moves the dialog away first, so that the position checked below can only come from
    // CentreInLayoutRect.
    d.dialog->Move(0, 0);
    g_mainLayout = &layout;
    d.dialog->CentreInLayoutRect();
    g_mainLayout = nullptr;
    // (1024 - 850) / 2 = 87, and (768 - 641) / 2 = 63.5, cut to 63.
    EXPECT_EQ(d.dialog->GetPosition(), wxPoint(87, 63));
}

TEST_F(ConfigDlgTest, RightsEnableThePagesOfTheUser)
{
    RecordedDialog d(dialogEngine, host);
    ConfigDlg& dlg = *d.dialog;
    using R = UserEntry;
    struct Case {
        std::vector<int> rights;
        // The motion and record pages need the same right as the video page, so video stands for
        // all three.
        bool video, ptz, system, network, storage;
    };
    const Case cases[] = {
        {{R::Cam, R::Ptz, R::Sys, R::Net, R::Storage}, true, true, true, true, true},
        {{R::Ptz}, false, false, false, false, false},  // PTZ needs the camera right as well
        {{R::Cam}, true, false, false, false, false},
        {{R::Sys, R::Storage}, false, false, true, false, true},
        {{}, false, false, false, false, false},
    };
    // One dialog goes through all the cases, so rights given in the first must be taken away again
    // in the second.
    for (const Case& c : cases) {
        std::array<bool, UserEntry::kRights> rights{};
        for (int r : c.rights)
            rights[r] = true;
        dlg.EnablePages(rights);
        // IsThisEnabled reads the page's own flag; IsEnabled would also be false when a parent is
        // disabled.
        EXPECT_EQ(d.camera[kVideoNotebookPage]->IsThisEnabled(), c.video);
        EXPECT_EQ(d.camera[kMotionNotebookPage]->IsThisEnabled(), c.video);
        EXPECT_EQ(d.camera[kRecordNotebookPage]->IsThisEnabled(), c.video);
        EXPECT_EQ(d.camera[kPtzNotebookPage]->IsThisEnabled(), c.ptz);
        EXPECT_EQ(d.side[kConfigPageSystem]->IsThisEnabled(), c.system);
        EXPECT_EQ(d.side[kConfigPageNetwork]->IsThisEnabled(), c.network);
        EXPECT_EQ(d.side[kConfigPageStorage]->IsThisEnabled(), c.storage);
        EXPECT_TRUE(d.side[kConfigPageUsers]->IsThisEnabled());
        EXPECT_TRUE(dlg.CamerasPage()->IsThisEnabled());
    }
}

TEST_F(ConfigDlgTest, ChannelChoiceGivesTheTickedChannelsOnlyOnOk)
{
    RecordedDialog d(dialogEngine, host, 6);
    ConfigDlg& dlg = *d.dialog;
    ChannelSetDlg& channels = *dlg.ChannelDialog();
    EXPECT_EQ(channels.ChannelBox(5)->GetPosition(), wxPoint(40 + 70, 90 + 30));

    // Ticks boxes, then ends the modal loop with the given button once the dialog runs.
    auto answer = [&](const char* button, std::vector<int> ticks) {
        // CallAfter runs the call later, inside the modal loop, when answer has already returned;
        // button and ticks are therefore copied, and only the dialog is held by reference. It must
        // be queued before ChooseChannels, which does not return until a button ends the loop.
        channels.CallAfter([&channels, button, ticks] {
            for (int i : ticks) {
                wxCheckBox* box = channels.ChannelBox(i);
                // SetValue changes the box without sending an event, so the event of a real click
                // follows by hand.
                box->SetValue(true);
                wxCommandEvent tick(wxEVT_CHECKBOX, box->GetId());
                tick.SetEventObject(box);
                tick.SetInt(1);
                box->ProcessWindowEvent(tick);
            }
            wxCommandEvent click(wxEVT_BUTTON, XRCID(button));
            channels.FindWindow(XRCID(button))->ProcessWindowEvent(click);
        });
    };

    std::array<bool, kStationMaxChannels> chosen{};
    chosen[4] = true;
    answer("ID_BUTTON_CHANNELSETDLG_CANCEL", {1, 2});
    EXPECT_FALSE(dlg.ChooseChannels("Record Params", {}, chosen));
    EXPECT_TRUE(chosen[4]);  // untouched
    EXPECT_FALSE(chosen[1]);
    EXPECT_EQ(channels.GetTitle(), "Record Params");

    // The next use starts from the caller's preset again; the boxes of missing channels are off.
    std::array<bool, kStationMaxChannels> preset{};
    preset[3] = true;
    answer("ID_BUTTON_CHANNELSETDLG_OK", {0});
    EXPECT_TRUE(dlg.ChooseChannels("", preset, chosen));
    EXPECT_EQ(channels.GetTitle(), "Record Params");  // an empty caption keeps the last one
    EXPECT_FALSE(channels.ChannelBox(1)->GetValue());
    EXPECT_FALSE(channels.ChannelBox(6)->IsEnabled());
    std::array<bool, kStationMaxChannels> expected{};
    // Channel 3 comes from the preset and 0 from the tick; the old mark in slot 4 is gone because
    // OK overwrites the whole array.
    expected[0] = expected[3] = true;
    EXPECT_EQ(chosen, expected);

    // ALL: every box, but only the station's channels are handed back.
    channels.CallAfter([&channels] {
        wxCommandEvent all(wxEVT_CHECKBOX, XRCID("ID_CHECKBOX_CHANNELSETDLG_ALL"));
        // Carries the checked state, since a hand-made event does not tick the box itself.
        all.SetInt(1);
        channels.AllBox()->ProcessWindowEvent(all);
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("ID_BUTTON_CHANNELSETDLG_OK"));
        channels.FindWindow(XRCID("ID_BUTTON_CHANNELSETDLG_OK"))->ProcessWindowEvent(ok);
    });
    EXPECT_TRUE(dlg.ChooseChannels("Record Audio", {}, chosen));
    // ALL ticks box 23 too, though only 6 channels exist; the count below shows that the surplus
    // ticks are dropped.
    EXPECT_TRUE(channels.ChannelBox(23)->GetValue());
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), true), 6);
}

TEST_F(ConfigDlgTest, FactoryBuildsTheVideoAndMotionPagesOverTheirModels)
{
    for (const char* file : {"CamBase.xml", "CamMove.xml"})
        Copy(file);
    FakeEngine engine;
    FakeStation station;
    const ConfigContext context{4, 1, 352, 288};
    CamVideoModel video(context, engine, station, [] { return std::pair<int, int>(0, 0); });
    MotionModel motion(context, engine);
    const wxString folder = wxString::FromUTF8((dir_ / "config").string());
    video.Load(folder + "/CamBase.xml");
    motion.Load(folder + "/CamMove.xml");
    ConfigDialogParts parts = CreateConfigDlg(nullptr, context.channelCount, video, motion, host, dialogEngine);
    // Takes ownership of the dialog. Declared after the models, it is destroyed before them, while
    // its pages can still use them; the page pointers in parts are good only as long as it lives.
    std::unique_ptr<ConfigDlg> dialog(parts.dialog);
    ASSERT_EQ(dialog->Notebook()->GetPageCount(), 2u);
    EXPECT_EQ(dialog->Notebook()->GetPageText(0), "Video Settings");
    EXPECT_EQ(dialog->Notebook()->GetPageText(1), "Motion Detect");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dialog->PreviewBuffer()) % 4096, 0u);
    // The engine's picture is copied only when it fits the buffer.
    int width = 0, height = 0;
    EXPECT_TRUE(dialog->GrabPreview(1, width, height));
    // The fake writes red first, so byte 0 for channel 1 is 10 * 1 + 5 = 15.
    EXPECT_EQ(dialog->PreviewBuffer()[0], FakeDialogEngine::PictureColour(1).red);
    // 576 rows need 352 * 576 * 3 = 608256 bytes, twice the 304128 of the normal picture.
    dialogEngine.height = 576;
    EXPECT_FALSE(dialog->GrabPreview(1, width, height));
    // Put back before the dialog is shown, because a running preview draws on the same engine.
    dialogEngine.height = 288;

    // Shown on the camera page: the video preview runs, the motion preview does not.
    Open(*dialog, kConfigPageCamera);
    EXPECT_TRUE(parts.video->Preview()->IsPreviewRunning());
    EXPECT_FALSE(parts.motion->Preview()->IsPreviewRunning());
    ChooseTreeItem(*dialog, dialog->CameraItem(3));
    EXPECT_EQ(parts.video->CurrentCamera(), 3);
    EXPECT_EQ(parts.motion->CurrentCamera(), 3);
    dialog->Notebook()->SetSelection(kMotionNotebookPage);
    EXPECT_FALSE(parts.video->Preview()->IsPreviewRunning());
    EXPECT_TRUE(parts.motion->Preview()->IsPreviewRunning());
    // Escape or the close box end it like Cancel: no preview keeps running.
    dialog->Close();
    EXPECT_FALSE(parts.motion->Preview()->IsPreviewRunning());
    EXPECT_EQ(dialogEngine.calls.back(), "Audio -1");
}
