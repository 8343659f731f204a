/*
 * Holds what the page tests share: a top-level frame for the page, a recorder in place of real
 * message boxes, and helpers that drive controls without a mouse. PageTest::SetUp starts the GUI,
 * installs the recorder and creates the frame, in that order; TearDown destroys the frame and puts
 * message boxes back to headless. The recorder's lists are static, so Install() empties them for
 * each test.
 */
#include "GuiFixture.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/spinctrl.h>

#include "MessageBox.h"
#include "GuiTestKit.h"

std::vector<std::string> ShownBoxes::shown;
std::deque<int> ShownBoxes::answers;

bool StartGui()
{
    return StartTestGui("config_general_pages_test", DVR_BIN_DIR "/QELT");
}

void ShownBoxes::Install()
{
    shown.clear();
    answers.clear();
    // Each box is recorded before it is answered. With one queued answer, the first box takes it
    // and the second gets the default for its style.
    SetMessagePresenter([](const wxString& text, const wxString& caption, long style, wxWindow*) {
        shown.push_back((caption + "|" + text).utf8_string());
        if (answers.empty())
            return DefaultMessageAnswer(style);
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    });
    SetMessageBoxHeadless(false);
}

bool ShownBoxes::Saw(const std::string& captionAndText)
{
    for (const auto& box : shown)
        if (box == captionAndText)
            return true;
    return false;
}

void PageTest::SetUp()
{
    ConfigFolder::SetUp();
    // GTEST_SKIP returns from this function only, so a derived SetUp must check IsSkipped() before
    // it uses frame, which is still null then.
    if (!StartGui())
        GTEST_SKIP() << "no display";
    ShownBoxes::Install();
    frame = new wxFrame(nullptr, wxID_ANY, "pages", wxDefaultPosition, wxSize(640, 600));
    frame->Show();
}

void PageTest::TearDown()
{
    if (frame)
        frame->Destroy();
    if (wxTheApp)
        wxTheApp->ProcessIdle();  // lets the pending deletion happen
    SetMessageBoxHeadless(true);
    ConfigFolder::TearDown();
}

void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void Tick(wxCheckBox* box, bool on)
{
    ASSERT_NE(box, nullptr);
    // SetValue on a wxCheckBox sends no event, so the page would not notice the change without the
    // one sent below.
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(event);
}

void Choose(wxChoice* list, int index)
{
    ASSERT_NE(list, nullptr);
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->ProcessWindowEvent(event);
}

void SpinTo(wxWindow* window, int value)
{
    auto* spin = wxDynamicCast(window, wxSpinCtrl);
    ASSERT_NE(spin, nullptr);
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(value);
    spin->ProcessWindowEvent(event);
}
