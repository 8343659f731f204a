#pragma once

#include <array>
#include <vector>

#include <wx/string.h>

#include "ScreenLayouts.h"

class XmlSettingsFile;

struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A button the layout may hide: show flag (0 hidden, other shown) and its rectangle.
struct PlacedButton {
    int show = 0;
    LayoutRect rect;
};

struct LayoutPoint {
    int x = 0;
    int y = 0;
};

struct LayoutSize {
    int width = 0;
    int height = 0;
};

// A status-panel item: a leading number nothing uses, then its label's place in the panel.
struct StatusItemPlace {
    int unused = 0;
    LayoutPoint label;
};

struct LayoutColour {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 0;
};

// The main window's layout record for one screen size, read once at start-up from the layout file.
// Every field starts at zero; a value with fewer numbers than its format leaves the rest at zero.
class MainLayout {
public:
    static constexpr int kCameraIcons = 24;
    static constexpr int kMaxCameraRows = 23;
    static constexpr int kLayoutButtons = screen_layouts::kCount;
    static constexpr const char* kDefaultPath = "config/TMainDlg.xml";

    // Detects the primary display and loads kDefaultPath for it; false means the station must not
    // start. Needs the GUI library's display (defined with the GUI pieces of the shell).
    bool LoadMainLayout();

    // Loads the sections of the given screen size from the layout file at path. Shows
    // "Resolution not supported" for an unsupported size or a file without the main-window
    // rectangle; a file that does not load gives false without a message.
    bool LoadMainLayout(int screenWidth, int screenHeight, const wxString& path = kDefaultPath);

    static bool IsSupportedScreen(int width, int height);

    // Camera bar geometry: icons per row, and where icon i (0..23) lies within the bar.
    int CameraIconsPerRow() const;
    LayoutPoint CameraIconPosition(int icon) const;

    LayoutRect mainRect;
    LayoutRect logoRect;
    LayoutRect configDlgRect;
    LayoutRect displayPanelRect;
    LayoutRect exitRect;
    LayoutRect minRect;
    LayoutRect lockRect;
    LayoutRect playbackRect;

    PlacedButton camCfgButton;
    PlacedButton sysCfgButton;
    PlacedButton netCfgButton;
    PlacedButton logButton;
    PlacedButton wholeScreenButton;
    PlacedButton loopButton;
    PlacedButton snapButton;
    PlacedButton ptzButton;
    PlacedButton alarmButton;
    PlacedButton openAllButton;
    PlacedButton closeAllButton;
    PlacedButton layoutMenuButton;

    int layoutButtonsShow = 0;
    LayoutSize layoutButtonSize;
    std::array<LayoutPoint, kLayoutButtons> layoutButtonPos{};  // 1, 4, 9, 16, 25 cells

    LayoutRect camPanelRect;
    LayoutSize camIconSize;
    int camIconSpan = 0;
    int camRows = 0;
    std::vector<LayoutPoint> camRowPos;  // first icon of each row, camRows entries

    LayoutRect infoPanelRect;
    LayoutColour infoTextColour;
    int infoFontSize = 0;
    int infoVertical = 0;
    StatusItemPlace infoUser;
    StatusItemPlace infoDateTime;
    StatusItemPlace infoFreeSpace;
    StatusItemPlace infoRecordType;
    StatusItemPlace infoVersion;

    LayoutRect ptzPanelRect;
    LayoutRect ptzLeft;
    LayoutRect ptzRight;
    LayoutRect ptzUp;
    LayoutRect ptzDown;
    LayoutRect ptzAuto;
    LayoutRect ptzIncFocus;
    LayoutRect ptzFocus;
    LayoutRect ptzDecFocus;
    LayoutRect ptzIncZoom;
    LayoutRect ptzZoom;
    LayoutRect ptzDecZoom;
    LayoutRect ptzIncLens;
    LayoutRect ptzLens;
    LayoutRect ptzDecLens;
    LayoutRect ptzLight;
    LayoutRect ptzBrush;
    PlacedButton ptzPrepos;

private:
    void ReadSections(const XmlSettingsFile& file, int width);
};
