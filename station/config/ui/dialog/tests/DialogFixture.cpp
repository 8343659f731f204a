/*
 * Gives the dialog tests their footing: it starts wx once per process, prepares the settings
 * folder for each test and feeds hand-made events straight to the windows. ProcessWindowEvent runs
 * the handlers before it returns, so a test can check the result on its next line without an event
 * loop.
 */
#include "DialogFixture.h"

#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "MessageBox.h"
#include "GuiTestKit.h"

namespace {

// The static is initialised on the first call only, and a failed start is remembered too: later
// tests get the same false instead of another attempt.
bool StartGui()
{
    static const bool started = [] {
        if (!StartTestGui("station_config_dialog_test", DVR_BIN_DIR "/QELT"))
            return false;
        // Keeps message boxes from waiting for a click; tests read their text from stderr instead.
        SetMessageBoxHeadless(true);
        return true;
    }();
    return started;
}

}  // namespace

int FakeDialogEngine::GetRGBData(int channel, uint8_t* buffer)
{
    const RgbColour c = PictureColour(channel);
    // Writes 3 bytes for each pixel, 352 * 288 * 3 = 304128 at the default size, so the buffer
    // must hold at least that.
    for (int i = 0; i < width * height; ++i) {
        buffer[3 * i] = uint8_t(c.red);
        buffer[3 * i + 1] = uint8_t(c.green);
        buffer[3 * i + 2] = uint8_t(c.blue);
    }
    return 0;
}

void DialogTest::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(StartGui());
    ConfigFolder::SetUp();
}

void DialogTest::TearDown()
{
    ConfigFolder::TearDown();
}

void DialogTest::Open(ConfigDlg& dialog, int configPage)
{
    dialog.ReloadSettings();
    dialog.SetConfigPage(configPage);
    dialog.Show();  // a dialog runs its init event when it is shown, modal or not
}

void DialogTest::Click(wxWindow& window, const char* name)
{
    SendCommand(window, name, wxEVT_BUTTON, 0);
}

void DialogTest::SendCommand(wxWindow& window, const char* name, wxEventType type, int intValue, const wxString& text)
{
    wxWindow* control = window.FindWindow(XRCID(name));
    ASSERT_NE(control, nullptr) << name;
    // A text event reports the control's own text, as typing leaves it.
    if (auto* textCtrl = dynamic_cast<wxTextCtrl*>(control); textCtrl && type == wxEVT_TEXT)
        textCtrl->ChangeValue(text);
    // ChangeValue sends no event of its own, so the handler runs once, for this event. Other
    // controls keep their old value; only the event carries the new one.
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(intValue);
    event.SetString(text);
    control->ProcessWindowEvent(event);
}

void DialogTest::ChooseTreeItem(ConfigDlg& dialog, const wxTreeItemId& item)
{
    ASSERT_TRUE(item.IsOk());
    // The tree reports a new selection itself; for an item already selected it sends nothing,
    // so the event a click would bring is sent here.
    if (dialog.Tree()->GetSelection() != item) {
        dialog.Tree()->SelectItem(item);
        return;
    }
    wxTreeEvent event(wxEVT_TREE_SEL_CHANGED, dialog.Tree(), item);
    dialog.Tree()->ProcessWindowEvent(event);
}

void DialogTest::Mouse(wxWindow& window, wxEventType type, int x, int y)
{
    wxMouseEvent event(type);
    event.SetEventObject(&window);
    event.SetId(window.GetId());
    event.SetPosition(wxPoint(x, y));
    // A motion counts as made with the button held, so it reads as a drag.
    event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
    window.ProcessWindowEvent(event);
}

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}
