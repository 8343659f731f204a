/*
 * Lets page tests run without an operator: message boxes are recorded and answered from a global,
 * the channel chooser replies from preset fields, and input events go straight to a window's
 * handlers. SetUp installs the recorder and a fresh parent frame, and TearDown removes both.
 */
#include "GuiFixture.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/xrc/xmlres.h>

#include "MessageBox.h"
#include "GuiTestKit.h"

std::vector<ShownMessage> g_shownMessages;
int g_messageAnswer = wxOK;

bool StubServices::ChooseChannels(const wxString& caption, const std::array<bool, kStationMaxChannels>& preset,
                                  std::array<bool, kStationMaxChannels>& chosen)
{
    captions.push_back(caption);
    // A cancelled chooser hands back the preset, so a caller that ignores the return value sees an
    // unchanged choice.
    chosen = answerOk ? answer : preset;
    return answerOk;
}

namespace {
int RecordMessage(const wxString& text, const wxString& caption, long, wxWindow*)
{
    g_shownMessages.push_back({text.utf8_string(), caption.utf8_string()});
    return g_messageAnswer;
}
}  // namespace

bool GuiPageTest::StartGui()
{
    return StartTestGui("config_schedule_pages_test", DVR_BIN_DIR "/QELT");
}

void GuiPageTest::SetUp()
{
    ConfigFolder::SetUp();
    // This returns from here alone; derived fixtures must test IsSkipped themselves.
    if (!StartGui())
        GTEST_SKIP() << "no display";
    g_shownMessages.clear();
    g_messageAnswer = wxOK;
    SetMessageBoxHeadless(false);
    SetMessagePresenter(&RecordMessage);
    frame_ = new wxFrame(nullptr, wxID_ANY, "pages", wxDefaultPosition, wxSize(700, 620));
    frame_->Show();
}

void GuiPageTest::TearDown()
{
    // Null after a skip. Deleting the frame also deletes the pages inside it.
    if (frame_)
        delete frame_;
    SetMessagePresenter(nullptr);
    ConfigFolder::TearDown();
}

void SendMouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown)
{
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.m_x = x;
    event.m_y = y;
    event.m_leftDown = leftDown;
    window->ProcessWindowEvent(event);
}

void SendCommand(wxWindow* control, wxEventType type, int intValue)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(intValue);
    control->ProcessWindowEvent(event);
}
