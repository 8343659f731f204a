#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "ConfigFixture.h"
#include "ConfigPageWindow.h"

// The configuration dialog's services as a test sets them: the channel chooser answers with a
// preset choice, or is cancelled.
class StubServices : public ConfigDialogServices {
public:
    bool answerOk = true;
    std::array<bool, kStationMaxChannels> answer{};
    std::vector<wxString> captions;

    bool ChooseChannels(const wxString& caption, const std::array<bool, kStationMaxChannels>& preset,
                        std::array<bool, kStationMaxChannels>& chosen) override;
    uint8_t* PreviewBuffer() override { return nullptr; }
    wxWindow* MainWindow() override { return nullptr; }
};

// One message box as the station showed it.
struct ShownMessage {
    std::string text, caption;
};

// Starts the GUI library once with the station's merged layout resource, gives every test a
// parent window and records the message boxes, answering them with nextAnswer.
class GuiPageTest : public ConfigFolder {
protected:
    void SetUp() override;
    void TearDown() override;
    static bool StartGui();

    wxFrame* frame_ = nullptr;
    FakeEngine engine;
    StubServices services;
};

// The boxes shown since the test began, and the button the next ones answer with.
extern std::vector<ShownMessage> g_shownMessages;
extern int g_messageAnswer;

// Sends a mouse event to a window as the toolkit would.
void SendMouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown);
// Sends a command event of a control of the window, from that control.
void SendCommand(wxWindow* control, wxEventType type, int intValue = 0);
