/*
 * Drives the alarm settings dialog with hand-made control events and checks the effect in the live
 * controller, in the private copy of Alarm.xml and on the wire of a pseudo serial port. An edit
 * goes straight from control to controller, OnOk carries it to the file, and InitDialog loads the
 * file back over whatever was in force. The fixture builds the two models first and hands them to
 * the dialog, so each test starts from the same settings. One test shows the window for real to
 * measure its radios and read the toolkit's output.
 */
#include "AlarmSetDlg.h"
#include "AlarmSettings.h"
#include "CompactControlStyle.h"
#include "GuiSupport.h"
#include "PtyPort.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <string>

using Bytes = std::vector<uint8_t>;

namespace {

struct AlarmWindow : GuiTest {
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // dialog would be built with no GUI running.
        if (IsSkipped()) return;
        // Every camera's PTZ port is COM4, so COM4 is refused for the alarm controller.
        for (int c = 1; c <= channels; ++c)
            SetFileValue("CamPtz.xml", ("Camera" + std::to_string(c)).c_str(), "Com_Port", "3");
        // The camera file counts ports from zero, so the 3 written above is COM4, while the alarm
        // dialog's list has COM4 at index 4.
        ptz = std::make_unique<PtzSettingsModel>(wxString::FromUTF8(config.Dir()), count);
        settings = std::make_unique<AlarmSettings>(wxString::FromUTF8(config.Dir()), AlarmController::NotifyRecord{},
                                                   count);
        dialog = new AlarmSetDlg(nullptr, *settings, *ptz);
    }
    void TearDown() override {
        // The dialog was given references to settings and ptz, so it goes first; those two members
        // are destroyed only with the fixture. After a skipped SetUp the pointer is still null and
        // the delete does nothing.
        delete dialog;
        GuiTest::TearDown();
    }
    wxCheckBox* Box(int id) { return wxDynamicCast(dialog->FindWindow(id), wxCheckBox); }

    std::unique_ptr<PtzSettingsModel> ptz;
    std::unique_ptr<AlarmSettings> settings;
    AlarmSetDlg* dialog = nullptr;
};

}  // namespace

TEST_F(AlarmWindow, MapsActAtOnceAndOkWritesThem) {
    AlarmController& controller = settings->Controller();
    dialog->InitDialog();
    EXPECT_TRUE(dialog->DialogShown());
    wxChoice* comPort = XRCCTRL(*dialog, "ID_COMBOBOX_ALARMSETDLG_COMPORT", wxChoice);
    wxChoice* lastTime = XRCCTRL(*dialog, "ID_COMBOBOX_ALARMSETDLG_LASTTIME", wxChoice);
    wxTextCtrl* state = XRCCTRL(*dialog, "ID_TEXTCTRL_ALARMSETDLG_COMSTATE", wxTextCtrl);
    ASSERT_TRUE(comPort && lastTime && state);
    EXPECT_EQ(comPort->GetSelection(), 0);
    EXPECT_EQ(lastTime->GetSelection(), 0) << "hold 10";
    EXPECT_EQ(state->GetValue(), "Com open faild, please change another com port");
    // Radio ids count cameras from zero, so with 16 channels kCameraRadioId + 16 is the first
    // radio past the last camera.
    EXPECT_FALSE(wxDynamicCast(dialog->FindWindow(AlarmSetDlg::kCameraRadioId + channels), wxRadioButton)->IsEnabled());

    // The cameras' PTZ port is refused, with the selection put back.
    comPort->SetSelection(4);
    // SetSelection raises no event in wxWidgets, so the choice event has to be sent by hand for
    // the dialog to react.
    SendCommand(comPort, wxEVT_CHOICE, 4);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The Port has been seted in PTZ, Please select another!");
    EXPECT_EQ(messages[0].caption, "Info");
    EXPECT_EQ(comPort->GetSelection(), 0);
    EXPECT_EQ(controller.m_comPort, 0);
    comPort->SetSelection(5);
    SendCommand(comPort, wxEVT_CHOICE, 5);
    EXPECT_EQ(controller.m_comPort, 5);

    lastTime->SetSelection(6);
    SendCommand(lastTime, wxEVT_CHOICE, 6);
    EXPECT_EQ(controller.m_holdTicks, 0) << "held until stopped";

    // Camera 3: input 2 and output 12, in force at once.
    auto radio = wxDynamicCast(dialog->FindWindow(AlarmSetDlg::kCameraRadioId + 2), wxRadioButton);
    radio->SetValue(true);
    SendCommand(radio, wxEVT_RADIOBUTTON, 1);
    EXPECT_EQ(dialog->CurrentCamera(), 2);
    // Input and output box ids count from one while the controller's arrays count from zero: input
    // 2 lands in m_alarmIn[2][1] and output 12 in m_alarmOut[2][11]. The camera index, 2 for
    // camera 3, is zero-based in both.
    Box(AlarmSetDlg::kInputBoxId + 2)->SetValue(true);
    SendCommand(Box(AlarmSetDlg::kInputBoxId + 2), wxEVT_CHECKBOX, 1);
    Box(AlarmSetDlg::kOutputBoxId + 12)->SetValue(true);
    SendCommand(Box(AlarmSetDlg::kOutputBoxId + 12), wxEVT_CHECKBOX, 1);
    EXPECT_EQ(controller.m_alarmIn[2][1], 1);
    EXPECT_EQ(controller.m_alarmOut[2][11], 1);

    // Cancel keeps the edits in force but not in the file; the next opening reloads the file.
    dialog->EndModal(0);
    EXPECT_FALSE(dialog->DialogShown());
    state->ChangeValue("");
    dialog->UpdateStatusText();
    EXPECT_EQ(state->GetValue(), "") << "not written after the dialog ended";
    EXPECT_EQ(controller.m_alarmOut[2][11], 1);
    EXPECT_EQ(FileValue("Alarm.xml", "Cam03", "AlarmOut"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    // Reopening overwrites the controller from the file, so the cancelled output 12 is gone, yet
    // the dialog still stands on camera 3.
    dialog->InitDialog();
    EXPECT_EQ(controller.m_alarmOut[2][11], 0);
    EXPECT_EQ(dialog->CurrentCamera(), 2);
    EXPECT_FALSE(Box(AlarmSetDlg::kOutputBoxId + 12)->GetValue());

    Box(AlarmSetDlg::kOutputBoxId + 12)->SetValue(true);
    SendCommand(Box(AlarmSetDlg::kOutputBoxId + 12), wxEVT_CHECKBOX, 1);
    dialog->OnOk();
    EXPECT_FALSE(dialog->DialogShown());
    EXPECT_EQ(FileValue("Alarm.xml", "Cam03", "AlarmOut"), "0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0");
    // Port 5 had been accepted before the cancel, but the reopening dropped it with the other
    // unsaved edits, so OK writes 0.
    EXPECT_EQ(FileValue("Alarm.xml", "Port", "ComPort"), "0") << "the refused port was never taken";
}

TEST_F(AlarmWindow, TestOpensThePortAndManualStopSendsTheFrame) {
    AlarmController& controller = settings->Controller();
    // The pseudo port stands in for COM2 and must exist before the Test button makes the
    // controller open that port.
    PtyPort com2(2);
    dialog->InitDialog();
    wxChoice* comPort = XRCCTRL(*dialog, "ID_COMBOBOX_ALARMSETDLG_COMPORT", wxChoice);
    comPort->SetSelection(2);
    SendCommand(comPort, wxEVT_CHOICE, 2);
    SendCommand(dialog->FindWindow(XRCID("ID_BUTTON_ALARMSETDLG_TEST")), wxEVT_BUTTON);
    ASSERT_TRUE(controller.PortOpen());
    wxTextCtrl* state = XRCCTRL(*dialog, "ID_TEXTCTRL_ALARMSETDLG_COMSTATE", wxTextCtrl);
    EXPECT_EQ(state->GetValue(), "No Alarm Controller, make sure you Alarm Controller linked right");

    // Output 3 of camera 1 is mapped directly in the controller, then requested and triggered, so
    // that Manual Stop has an active output to clear.
    controller.m_alarmOut[0][2] = 1;
    controller.RequestCamera(0);
    controller.TriggerCameraOutputs();
    EXPECT_EQ(controller.Outputs()[2], 1);
    SendCommand(dialog->FindWindow(XRCID("ID_BUTTON_ALARMSETDLG_MANUAL_STOP")), wxEVT_BUTTON);
    EXPECT_EQ(controller.Outputs()[2], 0);
    // The last byte equals the sum of those before it: 0xAA + 0x01 + 0x20 = 0xCB.
    Bytes off = {0xAA, 0x01, 0x20, 0, 0, 0, 0, 0xCB};
    Bytes twice = off;
    twice.insert(twice.end(), off.begin(), off.end());
    Bytes got = com2.ReadAll();
    // A read may return only part of the data, so reading goes on until both 8-byte frames, 16
    // bytes, are in or a read comes back empty.
    while (got.size() < twice.size()) {
        Bytes more = com2.ReadAll();
        if (more.empty()) break;
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, twice) << "all outputs off, sent twice";
}

// The dialog as the station shows it: the camera radios the dialog makes itself are at least as
// wide as the toolkit needs for their indicator and label, and the toolkit complains of nothing.
TEST_F(AlarmWindow, ShowsItsCameraRadiosWithoutAToolkitComplaint) {
    InstallCompactControlStyle();
    ::testing::internal::CaptureStderr();
    dialog->Show();
    // Fifty rounds of at least 5 ms give the toolkit about a quarter of a second to lay out and
    // paint before sizes are read.
    for (int i = 0; i < 50; ++i) {
        wxYield();
        wxMilliSleep(5);
    }
    // All 24 radios are measured, including those beyond the 16 configured channels, which are
    // disabled but still drawn.
    for (int i = 0; i < 24; ++i) {
        const wxWindow* radio = dialog->FindWindow(AlarmSetDlg::kCameraRadioId + i);
        ASSERT_NE(radio, nullptr);
        EXPECT_GE(radio->GetSize().x, radio->GetBestSize().x) << i;
    }
    dialog->Hide();
    // Events left over from hiding run before the capture ends, so complaints made while hiding
    // are caught too.
    wxYield();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    EXPECT_EQ(said.find("Gtk-WARNING"), std::string::npos) << said;
}
