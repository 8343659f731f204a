/*
 * Gives the window tests their common ground: a GUI started once per process, a fresh parent frame
 * per test, and message boxes that are recorded rather than shown. Helpers write and read the
 * settings files of the private copy on disk, and two free functions feed mouse and command events
 * straight into a window's handlers. The recorded messages and the prepared answer are static
 * because the message presenter is a plain function; SetUp resets both.
 */
#include "GuiSupport.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "MessageBox.h"
#include "XmlSettingsFile.h"
#include "GuiTestKit.h"

std::vector<ShownMessage> GuiTest::messages;
int GuiTest::answer = wxOK;

namespace {

bool StartGui() {
    // The static runs the start-up once; later tests reuse its result, a failure included, so
    // without a display each test skips quickly.
    static const bool started = [] {
        if (!StartTestGui("station_devices_ui_test", DVR_BIN_DIR "/QELT")) return false;
        // SetActiveTarget hands back the previous log target, which the caller then owns and must
        // delete.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }();
    return started;
}

// The box's style is ignored, so a test that meets a Yes/No question must set answer to wxYES or
// wxNO beforehand.
int RecordMessage(const wxString& text, const wxString& caption, long, wxWindow*) {
    GuiTest::messages.push_back({text.utf8_string(), caption.utf8_string()});
    return GuiTest::answer;
}

}  // namespace

void GuiTest::SetUp() {
    if (!StartGui()) GTEST_SKIP() << "no display";
    messages.clear();
    answer = wxOK;
    SetMessageBoxHeadless(false);
    SetMessagePresenter(&RecordMessage);
    frame = new wxFrame(nullptr, wxID_ANY, "devices", wxDefaultPosition, wxSize(700, 620));
}

void GuiTest::TearDown() {
    // Panels and dialogs that a test body keeps on its stack are destroyed before this runs and
    // have left the frame by then, so they are not deleted twice.
    delete frame;
    SetMessagePresenter(nullptr);
}

void GuiTest::SetFileValue(const char* file, const char* section, const char* key, const char* value) {
    XmlSettingsFile f;
    ASSERT_TRUE(f.Load(wxString::FromUTF8(config.Path(file))));
    ASSERT_TRUE(f.SetValue(section, key, value));
    ASSERT_TRUE(f.Save());
}

wxString GuiTest::FileValue(const char* file, const char* section, const char* key) {
    XmlSettingsFile f;
    EXPECT_TRUE(f.Load(wxString::FromUTF8(config.Path(file))));
    wxString v;
    f.GetValue(section, key, v);
    return v;
}

void GuiTest::DomeCamera(int channel, int com, int address) {
    std::string section = "Camera" + std::to_string(channel + 1);
    SetFileValue("CamPtz.xml", section.c_str(), "Protocol", "D-Dome");
    // The file counts ports from zero but sections from one: channel 5 on COM2 becomes Com_Port
    // "1" in section Camera6.
    SetFileValue("CamPtz.xml", section.c_str(), "Com_Port", std::to_string(com - 1).c_str());
    SetFileValue("CamPtz.xml", section.c_str(), "Baud_Rate", "2400");
    SetFileValue("CamPtz.xml", section.c_str(), "Address", std::to_string(address).c_str());
    SetFileValue("CamPtz.xml", section.c_str(), "PanSpeed", "48");
    SetFileValue("CamPtz.xml", section.c_str(), "TiltSpeed", "32");
}

void SendMouse(wxWindow* window, wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.m_leftDown = type == wxEVT_LEFT_DOWN;
    // The handlers run before this returns, so a test can check the result on its next line.
    window->ProcessWindowEvent(event);
}

void SendCommand(wxWindow* control, wxEventType type, int intValue, const wxString& text) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(intValue);
    event.SetString(text);
    control->ProcessWindowEvent(event);
}
