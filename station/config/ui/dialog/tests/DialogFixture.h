#pragma once

#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include "ConfigDialogEngine.h"
#include "ConfigDlg.h"
#include "ConfigFixture.h"
#include "RgbColour.h"

// The dialog's own engine calls, recorded; pictures are one colour per channel.
class FakeDialogEngine : public ConfigDialogEngine {
public:
    std::vector<std::string> calls;
    int width = 352, height = 288;
    static RgbColour PictureColour(int channel) { return {10 * channel + 5, 100, 200}; }

    int SetCurrentAudioChannel(int channel) override
    {
        calls.push_back("Audio " + std::to_string(channel));
        return channel < 0 ? -1 : 0;
    }
    int GetVideoSize(int* w, int* h) override
    {
        *w = width;
        *h = height;
        return 0;
    }
    int GetRGBData(int channel, uint8_t* buffer) override;
};

class FakeHost : public ConfigDialogHost {
public:
    int selected = -1;
    int repaints = 0;
    int SelectedChannel() const override { return selected; }
    void RepaintCameraBar() override { ++repaints; }
};

// A page that writes each call it gets into a shared log as "name:Call".
class RecordingPage : public wxPanel, public ConfigPageWindow {
public:
    RecordingPage(wxWindow* parent, std::string name, std::vector<std::string>& log)
        : wxPanel(parent, wxID_ANY), m_name(std::move(name)), m_log(log)
    {
    }
    wxWindow* Window() override { return this; }
    void LoadConfig() override { Log("Load"); }
    void OnInitPage() override { Log("Init"); }
    void ShowCamera(int channel) override { Log("Show" + std::to_string(channel)); }
    void SaveConfig() override { Log("Save"); }
    void StartPreview() override { Log("Start"); }
    void StopPreview() override { Log("Stop"); }

private:
    void Log(const std::string& call) { m_log.push_back(m_name + ":" + call); }
    std::string m_name;
    std::vector<std::string>& m_log;
};

// A copy of the shipped settings in a temporary folder, and the GUI library with the station's
// merged layout resource loaded. Skips without a display.
class DialogTest : public ConfigFolder {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the main window does for a settings button, without the modal loop.
    void Open(ConfigDlg& dialog, int configPage);
    void Click(wxWindow& window, const char* name);
    void SendCommand(wxWindow& window, const char* name, wxEventType type, int intValue, const wxString& text = {});
    void ChooseTreeItem(ConfigDlg& dialog, const wxTreeItemId& item);
    void Mouse(wxWindow& window, wxEventType type, int x, int y);

    FakeDialogEngine dialogEngine;
    FakeHost host;
};

// The entries of log that start with prefix, in order.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix);
