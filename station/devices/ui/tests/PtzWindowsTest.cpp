/*
 * Tests the three windows that control pan-tilt-zoom cameras: the pad with its held buttons and
 * switches, the speed-dome preset dialog, and the settings page with its test buttons and preview.
 * Each test edits the settings copy first, then builds the model from it, then opens a pseudo
 * serial port where bytes are expected and sends events to the controls. What arrives on the port
 * is compared with frames built by the model's own protocol object. Modal dialogs are replaced by
 * callbacks, so no test blocks waiting for a user.
 */
#include "CamPtzPanel.h"
#include "CamPtzPreviewPanel.h"
#include "GuiSupport.h"
#include "MainLayout.h"
#include "PspDlg.h"
#include "PtyPort.h"
#include "PtzPanel.h"
#include "SetSDDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/xrc/xmlres.h>

using Bytes = std::vector<uint8_t>;

namespace {

// The frame the camera's protocol gives for a command (the builder has its own tests).
Bytes Frame(const PtzSettingsModel& model, int command, int address, int value1, int value2) {
    const PtzProtocol* p = model.Protocols().ByIndex(model.Protocols().IndexOf("D-Dome"));
    uint8_t frame[kPtzFrameBytes] = {};
    // BuildCommand returns the number of bytes used, and only those are compared, not the whole
    // buffer.
    int n = p->BuildCommand(frame, command, address, value1, value2);
    return Bytes(frame, frame + n);
}

wxWindow* Control(wxWindow* parent, const char* name) {
    wxWindow* w = parent->FindWindow(XRCID(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

struct PtzWindows : GuiTest {
    std::unique_ptr<PtzSettingsModel> model;

    // Call this after the edits to the settings files, since the configuration is read here;
    // ApplyCamera then puts each camera's loaded values in force.
    void MakeModel() {
        model = std::make_unique<PtzSettingsModel>(wxString::FromUTF8(config.Dir()), count);
        model->LoadConfig();
        for (int c = 0; c < channels; ++c) model->ApplyCamera(c);
    }
};

}  // namespace

TEST_F(PtzWindows, PadSendsWhileHeldToTheSelectedChannel) {
    DomeCamera(5, 2, 6);
    MakeModel();
    PtyPort com2(2);
    int selected = 5;
    // The pad asks the callback for the channel, and selected is captured by reference, so the
    // test can change the selection between events.
    PtzPanel pad(frame, *model, [&selected] { return selected; }, {}, DVR_BIN_DIR "/skin");

    wxWindow* up = Control(&pad, "ID_BITMAPBUTTON_PTZPANEL_UP");
    SendMouse(up, wxEVT_LEFT_DOWN);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Up, 6, 0x30, 0x20)) << "Up with channel 5's address and tilt speed";
    SendMouse(up, wxEVT_LEFT_UP);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, UpStop, 6, 0x30, 0x20));

    wxWindow* zoomIn = Control(&pad, "ID_BITMAPBUTTON_PTZPANEL_ZOOMIN");
    SendMouse(zoomIn, wxEVT_LEFT_DOWN);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, ZoomIn, 6, 0, 0));
    selected = -1;
    // With the selection gone, neither this release nor the next press may reach the port, so even
    // the stop for the zoom above is not sent.
    SendMouse(zoomIn, wxEVT_LEFT_UP);
    SendMouse(zoomIn, wxEVT_LEFT_DOWN);
    EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "no cell selected: nothing sent";

    // Disabled mid-press (lock, logout): the release never comes, so the stop goes out now, once.
    selected = 5;
    SendMouse(up, wxEVT_LEFT_DOWN);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Up, 6, 0x30, 0x20));
    pad.Enable(false);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, UpStop, 6, 0x30, 0x20));
    // No button is held any more, so disabling again and enabling must not send a second stop.
    pad.Enable(false);
    pad.Enable(true);
    EXPECT_EQ(com2.ReadAll(50), Bytes{});
    selected = -1;

    // The switches flip on every click, also without a selected cell; their state is the pad's.
    wxWindow* autoButton = Control(&pad, "ID_BITMAPBUTTON_PTZPANEL_AUTO");
    SendCommand(autoButton, wxEVT_BUTTON);
    EXPECT_TRUE(pad.SwitchOn(PtzPanel::kAuto));
    EXPECT_TRUE(pad.SwitchPicture(PtzPanel::kAuto).EndsWith("auto2.bmp"));
    selected = 5;
    // The click made without a selection already turned the switch on, so this one turns it off,
    // and the first frame on the wire is AutoStop rather than Auto.
    SendCommand(autoButton, wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, AutoStop, 6, 0, 0));
    EXPECT_TRUE(pad.SwitchPicture(PtzPanel::kAuto).EndsWith("auto1.bmp"));
    SendCommand(autoButton, wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Auto, 6, 0, 0));

    struct Case { const char* button; PtzPanel::Switch which; int on, off; } switches[] = {
        {"ID_BITMAPBUTTON_PTZPANEL_WIPER", PtzPanel::kWiper, Wiper, WiperStop},
        {"ID_BITMAPBUTTON_PTZPANEL_LAMP", PtzPanel::kLamp, Lamp, LampStop},
    };
    // Each switch starts off, so its first click sends the on command and its second the off
    // command.
    for (const auto& c : switches) {
        wxWindow* button = Control(&pad, c.button);
        SendCommand(button, wxEVT_BUTTON);
        EXPECT_EQ(com2.ReadAll(), Frame(*model, c.on, 6, 0, 0)) << c.button;
        SendCommand(button, wxEVT_BUTTON);
        EXPECT_EQ(com2.ReadAll(), Frame(*model, c.off, 6, 0, 0)) << c.button;
    }
}

TEST_F(PtzWindows, PadPresetButtonAndLayout) {
    DomeCamera(2, 2, 3);
    MakeModel();
    int selected = -1;
    // The last callback supplies the channel's name, which the pad puts into the dialog's title:
    // channel 2 gives "Set Speed Dome--Gate2".
    PtzPanel pad(frame, *model, [&selected] { return selected; },
                 [](int channel) { return wxString::Format("Gate%d", channel); });
    SetSDDlg dialog(frame, *model, 35100, "SetSDDlg", wxSize(650, 600), wxCAPTION);
    pad.SetSpeedDomeDialog(&dialog);
    int shown = 0;
    // Replaces the modal run, which would otherwise wait for a user, and counts the openings.
    pad.runSpeedDomeDialog = [&shown](SetSDDlg&) { return ++shown; };

    pad.OnPresetPos();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Please choose a channel");
    selected = 1;  // no PTZ protocol: nothing at all
    pad.OnPresetPos();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(messages.size(), 1u);
    selected = 2;
    // Of the three attempts only this one opens the dialog; the pad must set its channel and title
    // before running it.
    SendCommand(Control(&pad, "ID_BITMAPBUTTON_PTZPANEL_PRESETPOS"), wxEVT_BUTTON);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialog.Channel(), 2);
    EXPECT_EQ(dialog.GetTitle(), "Set Speed Dome--Gate2");

    MainLayout layout;
    layout.ptzUp = {10, 12, 30, 28};
    // The first value is the show flag, the braces hold x, y, width and height.
    layout.ptzPrepos = {0, {100, 100, 40, 30}};
    pad.ApplyLayout(layout);
    EXPECT_EQ(Control(&pad, "ID_BITMAPBUTTON_PTZPANEL_UP")->GetRect(), wxRect(10, 12, 30, 28));
    EXPECT_FALSE(Control(&pad, "ID_BITMAPBUTTON_PTZPANEL_PRESETPOS")->IsShown()) << "show flag 0 hides it";
}

// A camera without a protocol (the shipped NONE): a preset stored in the dialog's first opening
// gets its full row, and after a dome camera the list shows none of the dome's rows. No check of
// the GUI library fails on the way (a failed one fails this test).
TEST_F(PtzWindows, CameraWithoutProtocolListsItsOwnPresetsOnly) {
    // Camera 1 becomes a dome only to fill the list later on; camera 4, channel 3, keeps its
    // shipped NONE.
    DomeCamera(0, 2, 1);
    MakeModel();
    SetSDDlg dialog(frame, *model, 35100, "SetSDDlg", wxSize(650, 600), wxCAPTION);
    // Plays the user: fills in index 1, memo x, not in the tour, stay time 3, and confirms.
    dialog.runEditDialog = [](PspDlg& edit) {
        edit.SetFields("1", "x", false, 3);
        return PspDlg::kOk;
    };
    wxListCtrl* list = dialog.PresetList();
    ASSERT_NE(list, nullptr);
    dialog.SetChannel(3);
    // InitDialog runs the dialog's opening code without showing it, which is when the list is
    // filled for the channel set just before.
    dialog.InitDialog();
    EXPECT_EQ(list->GetColumnCount(), 4);
    EXPECT_EQ(list->GetItemCount(), 0);
    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_SETPSP"), wxEVT_BUTTON);
    EXPECT_TRUE(messages.empty());
    // The fields seen here are stored flag, tour flag, stay time, one more value, and the memo.
    // The stay time 3 is saved although the preset is outside the tour.
    EXPECT_EQ(FileValue("CamPsp.xml", "Camera4", "Psp1"), "1,0,3,0,x");
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), "1");
    EXPECT_EQ(list->GetItemText(0, 1), "x");
    EXPECT_EQ(list->GetItemText(0, 2), "No");
    // The stay time column stays blank for a preset outside the tour, even though the file holds
    // 3.
    EXPECT_EQ(list->GetItemText(0, 3), "");

    dialog.SetChannel(0);
    dialog.InitDialog();
    ASSERT_EQ(list->GetItemCount(), 2) << "the dome's special presets";
    // Going back to camera 4 must clear the two dome rows while keeping the four columns.
    dialog.SetChannel(3);
    dialog.InitDialog();
    EXPECT_EQ(list->GetColumnCount(), 4);
    EXPECT_EQ(list->GetItemCount(), 0) << "camera 4 has no protocol: no rows, not camera 1's";
}

TEST_F(PtzWindows, SpeedDomePresetsReachFileListAndWire) {
    DomeCamera(0, 2, 1);
    MakeModel();
    PtyPort com2(2);
    SetSDDlg dialog(frame, *model, 35100, "SetSDDlg", wxSize(650, 600), wxCAPTION);
    wxString index = "5", memo = "Gate, north";
    bool inTour = true;
    int editResult = PspDlg::kOk;
    // The variables are captured by reference, so assigning index, memo, inTour or editResult
    // changes what the next run of the edit dialog enters and returns.
    dialog.runEditDialog = [&](PspDlg& edit) {
        edit.SetFields(index, memo, inTour, 4);
        return editResult;
    };
    dialog.SetChannel(0);
    dialog.InitDialog();
    wxListCtrl* list = dialog.PresetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2) << "the dome's two special presets";
    EXPECT_EQ(list->GetItemText(0, 0), "*99") << "special presets in reverse order";

    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_SETPSP"), wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Set, 1, 5, 0)) << "the dome stores preset 5";
    // The memo is the last field, so the comma inside it does no harm when the value is read back.
    EXPECT_EQ(FileValue("CamPsp.xml", "Camera1", "Psp5"), "1,1,4,0,Gate, north");
    ASSERT_EQ(list->GetItemCount(), 3);
    // The camera's own preset goes above the special ones, so the rows are now 5, *99 and *95.
    EXPECT_EQ(list->GetItemText(0, 0), "5");
    EXPECT_EQ(list->GetItemText(0, 1), "Gate, north");
    EXPECT_EQ(list->GetItemText(0, 2), "Yes");
    EXPECT_EQ(list->GetItemText(0, 3), "4");

    // Index 5 was stored above, 0 and 33 lie outside the range, and text that is not a number gets
    // the same message as a number out of range.
    struct Refused { const char* index; const char* message; } refused[] = {
        {"5", "This Preset-Pos index already exists!"},
        {"0", "Preset-Pos index out of range!"},
        {"33", "Preset-Pos index out of range!"},
        {"gate", "Preset-Pos index out of range!"},
    };
    for (const auto& r : refused) {
        messages.clear();
        index = r.index;
        SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_SETPSP"), wxEVT_BUTTON);
        ASSERT_EQ(messages.size(), 1u) << r.index;
        EXPECT_EQ(messages[0].text, r.message);
    }
    // Index 6 would be acceptable, so here it is the cancel alone that prevents the store.
    editResult = PspDlg::kCancel;
    index = "6";
    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_SETPSP"), wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "refused and cancelled stores send nothing";
    EXPECT_EQ(list->GetItemCount(), 3);

    // Calling the selected row, a special one included; the dome's own rows are never changed.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_CALLPSP"), wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Call, 1, 5, 0));
    // Row 0 is deselected first because the dialog takes the first selected row; left selected, it
    // would make the button call preset 5 again.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // "*95"
    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_CALLPSP"), wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Call, 1, 95, 0));
    messages.clear();
    // The refusal comes in place of the confirmation, so exactly one message is recorded.
    dialog.OnDeletePreset();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "You can not delete special Preset Pos!");
    list->SetItemState(2, 0, wxLIST_STATE_SELECTED);

    // Modify keeps the number, sends nothing; out of the tour the stored stay time is kept.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    editResult = PspDlg::kOk;
    memo = "Yard";
    inTour = false;
    // The edit dialog must open filled with the stored values. The index and stay time are handed
    // back as found, so only the memo and the tour flag change.
    dialog.runEditDialog = [&](PspDlg& edit) {
        EXPECT_EQ(edit.IndexText(), "5");
        EXPECT_EQ(edit.Memo(), "Gate, north");
        EXPECT_EQ(edit.StayTime(), 4);
        edit.SetFields(edit.IndexText(), memo, inTour, edit.StayTime());
        return editResult;
    };
    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_MODIFYPSP"), wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(50), Bytes{});
    // The tour flag falls from 1 to 0 while the stay time 4 remains in the file; the list shows it
    // blank.
    EXPECT_EQ(FileValue("CamPsp.xml", "Camera1", "Psp5"), "1,0,4,0,Yard");
    EXPECT_EQ(list->GetItemText(0, 2), "No");
    EXPECT_EQ(list->GetItemText(0, 3), "");

    // Deleting asks first, and the recorded box returns this answer: No must leave file, list and
    // dome as they are.
    answer = wxNO;
    dialog.OnDeletePreset();
    EXPECT_EQ(com2.ReadAll(50), Bytes{}) << "No: nothing sent";
    EXPECT_EQ(list->GetItemCount(), 3);
    answer = wxYES;
    SendCommand(Control(&dialog, "ID_BUTTON_SETSDDLG_DELETEPSP"), wxEVT_BUTTON);
    EXPECT_EQ(com2.ReadAll(), Frame(*model, Delete, 1, 5, 0));
    // Deleting clears only the leading stored flag; the stay time and memo stay in the file, but
    // the preset leaves the list.
    EXPECT_EQ(FileValue("CamPsp.xml", "Camera1", "Psp5"), "0,0,4,0,Yard");
    EXPECT_EQ(list->GetItemCount(), 2);

    // Hold buttons move the dome; the tour box switches the camera's tour.
    wxWindow* zoomOut = Control(&dialog, "ID_BUTTON_SETSDDLG_ZOOMOUT");
    SendMouse(zoomOut, wxEVT_LEFT_DOWN);
    SendMouse(zoomOut, wxEVT_LEFT_UP);
    Bytes expected = Frame(*model, ZoomOut, 1, 0, 0);
    Bytes stop = Frame(*model, ZoomOutStop, 1, 0, 0);
    expected.insert(expected.end(), stop.begin(), stop.end());
    Bytes got = com2.ReadAll();
    // Press and release send two separate frames, which may arrive in one read or several, so
    // bytes are gathered until both are complete or a read returns nothing.
    while (got.size() < expected.size()) {
        Bytes more = com2.ReadAll();
        if (more.empty()) break;
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, expected);
    wxCheckBox* tour = XRCCTRL(dialog, "ID_CHECKBOX_SETSDDLG_TOUR", wxCheckBox);
    ASSERT_NE(tour, nullptr);
    tour->SetValue(true);
    SendCommand(tour, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(model->TourOn(0));
}

TEST_F(PtzWindows, SettingsPageTestsShownValuesAndSaves) {
    // 38400 is a rate the page's list does not offer; the page shows the first entry for it, and
    // saving must not replace the rate with that entry.
    SetFileValue("CamPtz.xml", "Camera2", "Baud_Rate", "38400");
    SetFileValue("CamPtz.xml", "Camera2", "SendTimes", "2");
    MakeModel();
    StubServices services;
    CamPtzPanel page(frame, services, *model);
    page.LoadConfig();
    page.OnInitPage();
    // The page counts cameras from zero, so 1 is the Camera2 section edited above.
    page.ShowCamera(1);

    wxChoice* protocol = XRCCTRL(page, "ID_COMBOBOX_CAMPTZPANEL_PROTOCOL", wxChoice);
    wxChoice* com = XRCCTRL(page, "ID_COMBOBOX_CAMPTZPANEL_COM", wxChoice);
    wxChoice* baud = XRCCTRL(page, "ID_COMBOBOX_CAMPTZPANEL_BAUDRATE", wxChoice);
    wxChoice* sendTimes = XRCCTRL(page, "ID_COMBOBOX_CAMPTZPANEL_SENDTIMES", wxChoice);
    wxSpinCtrl* pan = XRCCTRL(page, "ID_SPINCTRL_CAMPTZPANEL_PANSPEED", wxSpinCtrl);
    wxSpinCtrl* address = XRCCTRL(page, "ID_SPINCTRL_CAMPTZPANEL_ADDRESS", wxSpinCtrl);
    ASSERT_TRUE(protocol && com && baud && sendTimes && pan && address);
    EXPECT_EQ(protocol->GetString(0), "NONE");
    EXPECT_EQ(static_cast<int>(protocol->GetCount()), 1 + model->Protocols().Count());
    EXPECT_EQ(baud->GetSelection(), 0) << "38400 shows the first entry";
    // The list starts at one send, so the stored 2 is index 1.
    EXPECT_EQ(sendTimes->GetSelection(), 1);

    PtyPort com3(3);
    auto up = Control(&page, "ID_BUTTON_CAMPTZPANEL_UP");
    SendMouse(up, wxEVT_LEFT_DOWN);
    EXPECT_EQ(com3.ReadAll(50), Bytes{}) << "NONE selected: the test does nothing";

    int dome = model->Protocols().IndexOf("D-Dome");
    // Entry 0 is NONE and the protocols follow it; IndexOf counts the same way, so its result
    // serves directly as the list selection.
    protocol->SetSelection(dome);
    SendCommand(protocol, wxEVT_CHOICE, dome);
    // This list counts from zero: index 2 is COM3, matching the pseudo port above, and is saved as
    // "2".
    com->SetSelection(2);
    SendCommand(com, wxEVT_CHOICE, 2);
    sendTimes->SetSelection(0);
    SendCommand(sendTimes, wxEVT_CHOICE, 0);
    address->SetValue(7);
    SendCommand(address, wxEVT_TEXT, 0, "7");
    pan->SetValue(300);
    // The typed 300 exceeds the limit of 255; the page must correct both the control and the
    // model's camera record.
    SendCommand(pan, wxEVT_TEXT, 0, "300");
    EXPECT_EQ(pan->GetValue(), 255) << "the typed speed is limited and written back";
    EXPECT_EQ(model->Camera(1).panSpeed, 255);

    SendMouse(up, wxEVT_LEFT_DOWN);
    EXPECT_EQ(com3.ReadAll(), Frame(*model, Up, 7, 255, 32)) << "unsaved values as shown";
    SendMouse(up, wxEVT_LEFT_UP);
    EXPECT_EQ(com3.ReadAll(), Frame(*model, UpStop, 7, 255, 32));
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "Protocol"), "NONE") << "a test saves nothing";
    // The test button used the values on the page, while the camera in force still has no
    // protocol, so an ordinary command is refused.
    EXPECT_FALSE(model->SendPtzCommand(1, Up)) << "nor applies anything";

    page.ShowCamera(4);  // camera 2 stays marked changed
    // Saving covers changed cameras and not just the one shown, so camera 2 is written while
    // camera 5 is on the page.
    page.SaveConfig();
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "Protocol"), "D-Dome");
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "Com_Port"), "2");
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "Address"), "7");
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "SendTimes"), "1");
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "PanSpeed"), "255");
    EXPECT_EQ(FileValue("CamPtz.xml", "Camera2", "Baud_Rate"), "38400") << "no entry picked: the rate stays";
    // Saving also puts the settings in force: the command refused before now goes out on COM3
    // without any further ApplyCamera call from the test.
    EXPECT_TRUE(model->SendPtzCommand(1, Down));
    EXPECT_EQ(com3.ReadAll(), Frame(*model, Down, 7, 255, 32));

    page.StartPreview();
    EXPECT_TRUE(page.Preview()->PreviewRunning());
    // Draws one picture directly; the engine functions linked into the test fill 352 x 288 x 3 =
    // 304128 bytes, exactly the size of the buffer in StubServices.
    page.Preview()->RefreshPicture();
    page.StopPreview();
    EXPECT_FALSE(page.Preview()->PreviewRunning());
    ASSERT_NE(page.SpeedDomeDialog(), nullptr);
    EXPECT_EQ(page.SpeedDomeDialog()->GetId(), 35100);
}
