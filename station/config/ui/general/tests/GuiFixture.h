#pragma once

#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "ConfigFixture.h"
#include "ConfigPageWindow.h"

// Starts the GUI library once with the station's merged resource; false without a display.
bool StartGui();

// The message boxes shown, as "caption|text", answered from a queue (the box's default when empty).
struct ShownBoxes {
    static std::vector<std::string> shown;
    static std::deque<int> answers;
    static void Install();
    static bool Saw(const std::string& captionAndText);
};

// The configuration dialog as the pages see it: the channel choice answers as scripted.
class StandInServices : public ConfigDialogServices {
public:
    bool answer = true;
    std::array<bool, kStationMaxChannels> choice{};
    std::vector<wxString> captions;
    std::array<bool, kStationMaxChannels> lastPreset{};

    bool ChooseChannels(const wxString& caption, const std::array<bool, kStationMaxChannels>& preset,
                        std::array<bool, kStationMaxChannels>& chosen) override
    {
        captions.push_back(caption);
        lastPreset = preset;
        if (answer)
            chosen = choice;
        return answer;
    }
    uint8_t* PreviewBuffer() override { return nullptr; }
    wxWindow* MainWindow() override { return nullptr; }
};

// A settings-page test with a top-level window to hold the page.
class PageTest : public ConfigFolder {
protected:
    void SetUp() override;
    void TearDown() override;
    FakeEngine engine;
    FakeStation station;
    StandInServices services;
    wxFrame* frame = nullptr;
};

// Drives a control as the operator would: sets it, then sends its event.
void Click(wxWindow* button);
void Tick(wxCheckBox* box, bool on);
void Choose(wxChoice* list, int index);
void SpinTo(wxWindow* spin, int value);

template <typename T>
T* Control(wxWindow* page, const char* name)
{
    T* control = wxDynamicCast(page->FindWindow(XRCID(name)), T);
    EXPECT_NE(control, nullptr) << name;
    return control;
}
