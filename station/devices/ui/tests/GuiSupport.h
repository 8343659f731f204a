#pragma once

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "ConfigCopy.h"
#include "ConfigPageWindow.h"
#include "PtzSettingsModel.h"

struct ShownMessage {
    std::string text;
    std::string caption;
};

class StubServices : public ConfigDialogServices {
public:
    bool ChooseChannels(const wxString&, const std::array<bool, kStationMaxChannels>& preset,
                        std::array<bool, kStationMaxChannels>& chosen) override {
        chosen = preset;
        return false;
    }
    uint8_t* PreviewBuffer() override { return buffer.data(); }
    wxWindow* MainWindow() override { return nullptr; }
    std::vector<uint8_t> buffer = std::vector<uint8_t>(352 * 288 * 3);
};

// Windows on a frame over a private copy of the shipped settings; message boxes are recorded
// and answered with answer.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a key of a settings file of the copy before the model reads it.
    void SetFileValue(const char* file, const char* section, const char* key, const char* value);
    wxString FileValue(const char* file, const char* section, const char* key);
    // Camera channel on the D dome at COM<com>, address, pan 0x30, tilt 0x20, in the file.
    void DomeCamera(int channel, int com, int address);

    ConfigCopy config{DVR_SHIPPED_CONFIG};
    int channels = 16;
    std::function<int()> count = [this] { return channels; };
    wxFrame* frame = nullptr;

public:
    static std::vector<ShownMessage> messages;
    static int answer;
};

void SendMouse(wxWindow* window, wxEventType type);
void SendCommand(wxWindow* control, wxEventType type, int intValue = 0, const wxString& text = wxString());
