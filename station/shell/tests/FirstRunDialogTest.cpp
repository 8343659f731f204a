// The first-run dialog as a real window: shown only when due, the stored choices in its
// controls, the user's choices written by OK, the port check, and the skip after a timed reboot.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "DialogTestSupport.h"
#include "FirstRunConfig.h"
#include "InitSetDialog.h"
#include "SettingsValue.h"
#include "TestSupport.h"
#include "XmlSettingsFile.h"

namespace fs = std::filesystem;

namespace {

// Each test gets one dialog bound to the config folder that FirstRunConfig supplies. A test stores
// settings with Set, runs the dialog through RunModal, whose callback works the controls while the
// dialog is modal, then compares the results and reads the files back with Get.
class FirstRunDialogTest : public ::testing::Test, protected FirstRunConfig {
protected:
    void SetUp() override
    {
        if (!StartGui())
            GTEST_SKIP() << "no display";
        m_dialog = new InitSetDialog(nullptr);
        m_dialog->SetConfigFolder(Folder());
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp has skipped the test, and then no dialog was
        // created.
        if (m_dialog)
            m_dialog->Destroy();
        // Destroy only queues a top-level window for deletion; the idle pass is what deletes it,
        // so no dialog is carried into the next test.
        wxTheApp->ProcessIdle();
    }

    template <class T>
    T* Control(const char* name) const
    {
        T* control = XRCCTRL(*m_dialog, name, T);
        // ASSERT_NE would need a function returning void, so a missing control is recorded here
        // under its name and the null pointer is still returned.
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Works a radio button or check box as a click does.
    void Choose(const char* radio)
    {
        wxRadioButton* button = Control<wxRadioButton>(radio);
        // SetValue changes the state without raising an event, so the dialog's handler runs only
        // because the event is sent separately.
        button->SetValue(true);
        Send(button, wxEVT_RADIOBUTTON, 1);
    }
    void Tick(const char* box, bool on)
    {
        wxCheckBox* check = Control<wxCheckBox>(box);
        check->SetValue(on);
        // The event carries the new state as 1 or 0, matching the value just set on the box.
        Send(check, wxEVT_CHECKBOX, on ? 1 : 0);
    }
    // The handler has finished when this returns: the port check below reads its message straight
    // after the click.
    void ClickOk() { Send(Control<wxButton>("ID_BUTTON_INITSETDLG_OK"), wxEVT_BUTTON); }

    InitSetDialog* m_dialog = nullptr;
};

}  // namespace

TEST_F(FirstRunDialogTest, ShowsTheStoredChoicesAndOkWritesTheNewOnes)
{
    Set("SysBase.xml", "Init_Settings", "ShowInitSet", "1");
    // Mode 1 belongs to the OVERLAY2 button, 2 to YUV and 3 to RGB; standard 0 is NTSC and 1 is
    // PAL.
    Set("SysBase.xml", "Init_Settings", "VideoMode", "3");
    Set("SysBase.xml", "Init_Settings", "VideoStandard", "1");
    // Starts as the opposite of the expected result, so the check after the run fails unless
    // RunModal sets it.
    bool shown = false;
    const int result = RunModal(
        *m_dialog,
        [this] {
            EXPECT_TRUE(m_dialog->IsModal());
            // The stored values: RGB, PAL, HTTP off on port 80, show again.
            EXPECT_TRUE(Control<wxRadioButton>("ID_RADIOBUTTON_INITSETDLG_VIDEO_RGB")->GetValue());
            EXPECT_TRUE(Control<wxRadioButton>("ID_RADIOBUTTON_INITSETDLG_PAL")->GetValue());
            EXPECT_FALSE(Control<wxCheckBox>("ID_CHECKBOX_INITSETDLG_STARTHTTP")->GetValue());
            EXPECT_EQ(Control<wxTextCtrl>("ID_TEXTCTRL_INITSETDLG_HTTPPORT")->GetValue(), "80");
            EXPECT_FALSE(Control<wxCheckBox>("ID_CHECKBOX_INITSETDLG_DONTSHOWAGAIN")->GetValue());

            Choose("ID_RADIOBUTTON_INITSETDLG_NTSC");
            Choose("ID_RADIOBUTTON_INITSETDLG_VIDEO_YUV");
            Tick("ID_CHECKBOX_INITSETDLG_STARTHTTP", true);
            // The port field follows the HTTP box through the event that Tick sends.
            EXPECT_TRUE(Control<wxTextCtrl>("ID_TEXTCTRL_INITSETDLG_HTTPPORT")->IsEnabled());
            Tick("ID_CHECKBOX_INITSETDLG_DONTSHOWAGAIN", true);

            // Ports outside 1..65535, or no number at all, keep the dialog open with its message.
            for (const char* bad : {"0", "65536", ""}) {
                Control<wxTextCtrl>("ID_TEXTCTRL_INITSETDLG_HTTPPORT")->SetValue(bad);
                ::testing::internal::CaptureStderr();
                // Only the click lies inside the capture, so the comparison is exact: one message,
                // and no other output.
                ClickOk();
                EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MSGBOX\tMessage\tinvalid HTTP port!\n") << bad;
                EXPECT_TRUE(m_dialog->IsModal()) << bad;
            }
            // The box against showing again is already ticked, yet the file still holds 1: the
            // refused clicks wrote nothing.
            EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "ShowInitSet"), "1");  // nothing saved yet
            // 65535 is the highest port accepted, one below the refused 65536. This click ends the
            // modal loop.
            Control<wxTextCtrl>("ID_TEXTCTRL_INITSETDLG_HTTPPORT")->SetValue("65535");
            ClickOk();
        },
        &shown);
    // Without a shown dialog the callback never ran, and the checks below would say nothing about
    // OK.
    ASSERT_TRUE(shown);
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(m_dialog->GetVideoStandard(), 0);
    EXPECT_EQ(m_dialog->GetVideoMode(), 2);
    // The box is stored inverted: ticked against showing again becomes ShowInitSet 0.
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "ShowInitSet"), "0");
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "VideoMode"), "2");
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "VideoStandard"), "0");
    EXPECT_EQ(Get("NetBase.xml", "Net_Port", "StartHttp"), "1");
    EXPECT_EQ(Get("NetBase.xml", "Net_Port", "Http_Port"), "65535");

    // The next start does not show the dialog.
    bool again = false;
    // The same dialog object runs again and must go by the stored 0. It returns wxID_OK unshown,
    // so a caller carries on as if OK had been pressed. Should it appear after all, EndModal keeps
    // the test from hanging.
    EXPECT_EQ(RunModal(*m_dialog, [this] {
        ADD_FAILURE() << "shown although not asked for";
        m_dialog->EndModal(wxID_CANCEL);
    }, &again), wxID_OK);
    EXPECT_FALSE(again);
    EXPECT_EQ(m_dialog->GetVideoMode(), 2);
}

TEST_F(FirstRunDialogTest, AfterATimedRebootItIsSkippedOnceThenShownAgain)
{
    Set("SysBase.xml", "Init_Settings", "ShowInitSet", "1");
    Set("SysBase.xml", "Init_Settings", "VideoMode", "1");
    Set("SysBase.xml", "Init_Settings", "VideoStandard", "0");
    // Both conditions are needed for the skip: the dialog is asked for and the reboot mark is set.
    Set("SysBase.xml", "AutoReboot", "CloseByAutoRun", "1");

    bool shown = true;
    EXPECT_EQ(RunModal(*m_dialog, [this] {
        ADD_FAILURE() << "shown right after a timed reboot";
        m_dialog->EndModal(wxID_CANCEL);
    }, &shown), wxID_OK);
    EXPECT_FALSE(shown);
    EXPECT_EQ(m_dialog->GetDecision(), FirstRunDecision::SkipOnceAfterReboot);
    // Clearing the mark is what limits the skip to one start. It also changes SysBase.xml, so the
    // copy for the later comparison is taken only after this run.
    EXPECT_EQ(Get("SysBase.xml", "AutoReboot", "CloseByAutoRun"), "0");
    EXPECT_EQ(m_dialog->GetVideoMode(), 1);
    EXPECT_EQ(m_dialog->GetVideoStandard(), 0);

    // The next start shows it. Left without OK, the choices hold for this run and nothing is saved.
    const std::string before = ReadTextFile(m_root / "config" / "SysBase.xml");
    const int result = RunModal(
        *m_dialog,
        [this] {
            EXPECT_TRUE(Control<wxRadioButton>("ID_RADIOBUTTON_INITSETDLG_VIDEO_OVERLAY2")->GetValue());
            EXPECT_TRUE(Control<wxRadioButton>("ID_RADIOBUTTON_INITSETDLG_NTSC")->GetValue());
            // PAL and RGB both differ from the stored NTSC and mode 1, so the getters below can
            // tell the new choices from the stored ones.
            Choose("ID_RADIOBUTTON_INITSETDLG_PAL");
            Choose("ID_RADIOBUTTON_INITSETDLG_VIDEO_RGB");
            Tick("ID_CHECKBOX_INITSETDLG_STARTHTTP", false);
            EXPECT_FALSE(Control<wxTextCtrl>("ID_TEXTCTRL_INITSETDLG_HTTPPORT")->IsEnabled());
            m_dialog->EndModal(wxID_CANCEL);
        },
        &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, wxID_CANCEL);
    // Standard 1 and mode 3 come from the controls although the dialog was cancelled; the file
    // still holds 0 and 1.
    EXPECT_EQ(m_dialog->GetVideoStandard(), 1);
    EXPECT_EQ(m_dialog->GetVideoMode(), 3);
    EXPECT_EQ(ReadTextFile(m_root / "config" / "SysBase.xml"), before);
}

TEST_F(FirstRunDialogTest, AStoredModeOutsideTheFourIsOfferedAsRgb)
{
    Set("SysBase.xml", "Init_Settings", "ShowInitSet", "1");
    Set("SysBase.xml", "Init_Settings", "VideoMode", "7");
    RunModal(*m_dialog, [this] {
        EXPECT_TRUE(Control<wxRadioButton>("ID_RADIOBUTTON_INITSETDLG_VIDEO_RGB")->GetValue());
        // OK is pressed without touching a radio button, so the stored 7 is replaced by the 3 of
        // the preselected RGB.
        ClickOk();
    });
    EXPECT_EQ(Get("SysBase.xml", "Init_Settings", "VideoMode"), "3");
    EXPECT_EQ(m_dialog->GetVideoMode(), 3);
}

TEST_F(FirstRunDialogTest, AStopRequestClosesItWithoutSaving)
{
    Set("SysBase.xml", "Init_Settings", "ShowInitSet", "1");
    const std::string before = ReadTextFile(m_root / "config" / "SysBase.xml");
    bool stop = false;
    // The check captures the local by reference, so setting it inside the callback is seen by the
    // running dialog.
    m_dialog->SetStopCheck([&stop] { return stop; });
    bool shown = false;
    const int result = RunModal(
        *m_dialog,
        [this, &stop] {
            Choose("ID_RADIOBUTTON_INITSETDLG_NTSC");
            stop = true;  // the dialog is left open: only the stop request may end it
        },
        &shown);
    EXPECT_TRUE(shown);
    // A stop request ends like a cancel, and the NTSC choice made before it does not reach the
    // file.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(ReadTextFile(m_root / "config" / "SysBase.xml"), before);
}
