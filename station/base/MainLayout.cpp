/*
 * Turns a screen size into the main window's geometry. The width is appended to each section name,
 * as in MainDlg1280, so one file can hold a record for each supported size; SectionReader adds the
 * width and ScanIntegers writes the numbers straight into the layout's fields. The size and the
 * presence of the main rectangle are checked before any field is written, so a failed load leaves
 * the object as it was. Camera icon positions are worked out later from the row data read here.
 */
#include "MainLayout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <initializer_list>

#include <wx/intl.h>
#include <wx/log.h>

#include "MessageBox.h"
#include "XmlSettingsFile.h"

namespace {

// Reads comma-separated integers as "%d,%d,..." does: stops at the first number or comma the text
// does not supply, leaving the remaining fields as they were.
void ScanIntegers(const wxString& text, std::initializer_list<int*> fields)
{
    // Held in a variable so that the bytes stay valid while cursor walks over them.
    const wxScopedCharBuffer narrow = text.utf8_str();
    const char* cursor = narrow.data();
    bool first = true;
    for (int* field : fields) {
        if (!first) {
            // The comma must follow the number at once, so "10 ,20" stops after 10; strtol skips
            // blanks before a number, so "10, 20" gives both.
            if (*cursor != ',')
                return;
            ++cursor;
        }
        first = false;
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // be taken for this number's.
        errno = 0;
        const long number = std::strtol(cursor, &end, 10);
        if (end == cursor)
            return;
        // Clamps what an int cannot hold: 3000000000 becomes INT_MAX, also where long has 64 bits
        // and strtol reports no overflow.
        if (errno == ERANGE || number > INT_MAX || number < INT_MIN)
            *field = number > 0 ? INT_MAX : INT_MIN;
        else
            *field = static_cast<int>(number);
        cursor = end;
    }
}

// Ties a file to one screen width, so callers name sections without it. It keeps only a reference,
// so the file must outlive the reader.
class SectionReader {
public:
    SectionReader(const XmlSettingsFile& file, int width) : m_file(file), m_width(width) {}

    void Read(const char* section, const char* key, std::initializer_list<int*> fields) const
    {
        wxString text;
        if (m_file.GetValue(Name(section), key, text))
            ScanIntegers(text, fields);
    }
    void Rect(const char* section, const char* key, LayoutRect& rect) const
    {
        Read(section, key, {&rect.x, &rect.y, &rect.width, &rect.height});
    }
    void Button(const char* section, PlacedButton& button) const
    {
        // The show flag comes before the rectangle: "1,10,20,80,30" is a shown button at 10,20, 80
        // wide and 30 high.
        Read(section, "BRect", {&button.show, &button.rect.x, &button.rect.y, &button.rect.width, &button.rect.height});
    }
    void Point(const char* section, const wxString& key, LayoutPoint& point) const
    {
        wxString text;
        if (m_file.GetValue(Name(section), key, text))
            ScanIntegers(text, {&point.x, &point.y});
    }
    void Status(const char* key, StatusItemPlace& item) const
    {
        Read("InfoPanel", key, {&item.unused, &item.label.x, &item.label.y});
    }
    wxString Name(const char* section) const { return wxString::Format("%s%d", section, m_width); }

private:
    const XmlSettingsFile& m_file;
    int m_width;
};

// Clamps before the cast, which would otherwise wrap: 300 gives 255, not 44.
unsigned char ColourByte(int value)
{
    return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

bool MainLayout::IsSupportedScreen(int width, int height)
{
    // The three widths differ, so the width alone is enough to pick the sections later.
    return (width == 1440 && height == 900) || (width == 1280 && height == 1024) ||
           (width == 1024 && height == 768);
}

bool MainLayout::LoadMainLayout(int screenWidth, int screenHeight, const wxString& path)
{
    if (!IsSupportedScreen(screenWidth, screenHeight)) {
        ShowMessage(_("Resolution not supported"), "Message");
        return false;
    }
    XmlSettingsFile file;
    if (!file.Load(path))
        return false;

    wxString mainRectText;
    // Only the presence of the rectangle is tested here; ReadSections parses its numbers.
    if (!file.GetValue(wxString::Format("MainDlg%d", screenWidth), "Rect", mainRectText)) {
        ShowMessage(_("Resolution not supported"), "Message");
        return false;
    }
    ReadSections(file, screenWidth);
    return true;
}

// Writes over the current fields; where a value cannot be read, the field keeps what the object
// already held, zero on a fresh one.
void MainLayout::ReadSections(const XmlSettingsFile& file, int width)
{
    const SectionReader in(file, width);
    in.Rect("MainDlg", "Rect", mainRect);
    in.Rect("Logo", "Rect", logoRect);
    in.Rect("ConfigDlg", "Rect", configDlgRect);
    in.Rect("DisplayPanel", "Rect", displayPanelRect);
    in.Rect("Exit", "Rect", exitRect);
    in.Rect("Min", "Rect", minRect);
    in.Rect("Lock", "Rect", lockRect);
    in.Rect("Playback", "Rect", playbackRect);

    in.Button("Cam", camCfgButton);
    in.Button("Sys", sysCfgButton);
    in.Button("Net", netCfgButton);
    in.Button("Log", logButton);
    in.Button("Full", wholeScreenButton);
    in.Button("Loop", loopButton);
    in.Button("Snap", snapButton);
    in.Button("Ptz", ptzButton);
    in.Button("Alarm", alarmButton);
    in.Button("OpenAll", openAllButton);
    in.Button("CloseAll", closeAllButton);
    in.Button("XBtn", layoutMenuButton);

    in.Read("XBtns", "Show", {&layoutButtonsShow});
    in.Read("XBtns", "BtnSize", {&layoutButtonSize.width, &layoutButtonSize.height});
    for (int i = 0; i < kLayoutButtons; ++i)
        in.Point("XBtns", wxString::Format("Pos%d", i), layoutButtonPos[i]);

    in.Rect("CamPanel", "Rect", camPanelRect);
    in.Read("CamPanel", "BtnSize", {&camIconSize.width, &camIconSize.height});
    in.Read("CamPanel", "Span", {&camIconSpan});
    in.Read("CamPanel", "Rows", {&camRows});
    if (camRows < 1 || camRows > kMaxCameraRows) {
        // The camera bar divides by the row count and indexes one position per row, so a count
        // outside 1..23 would crash it; one row from "Pos0" keeps the bar usable.
        wxLogWarning("layout %s: camera bar rows %d not in 1..%d, using one row", in.Name("CamPanel"), camRows,
                     kMaxCameraRows);
        camRows = 1;
    }
    // Sized before the loop, which writes one origin per row by index; assign also drops earlier
    // origins, so a row without a readable position starts at 0,0.
    camRowPos.assign(camRows, LayoutPoint{});
    for (int row = 0; row < camRows; ++row)
        in.Point("CamPanel", wxString::Format("Pos%d", row), camRowPos[row]);

    in.Rect("InfoPanel", "Rect", infoPanelRect);
    int red = 0, green = 0, blue = 0;
    in.Read("InfoPanel", "TextColor", {&red, &green, &blue});
    in.Read("InfoPanel", "FontSize", {&infoFontSize});
    in.Read("InfoPanel", "Vertical", {&infoVertical});
    in.Status("User", infoUser);
    in.Status("DateTime", infoDateTime);
    in.Status("FreeSpace", infoFreeSpace);
    in.Status("RecordType", infoRecordType);
    in.Status("Version", infoVersion);

    in.Rect("PtzPanel", "Rect", ptzPanelRect);
    in.Rect("PtzPanel", "Left", ptzLeft);
    in.Rect("PtzPanel", "Right", ptzRight);
    in.Rect("PtzPanel", "Up", ptzUp);
    in.Rect("PtzPanel", "Down", ptzDown);
    in.Rect("PtzPanel", "Auto", ptzAuto);
    in.Rect("PtzPanel", "IncFocus", ptzIncFocus);
    in.Rect("PtzPanel", "Focus", ptzFocus);
    in.Rect("PtzPanel", "DecFocus", ptzDecFocus);
    in.Rect("PtzPanel", "IncZoom", ptzIncZoom);
    in.Rect("PtzPanel", "Zoom", ptzZoom);
    in.Rect("PtzPanel", "DecZoom", ptzDecZoom);
    in.Rect("PtzPanel", "IncLens", ptzIncLens);
    in.Rect("PtzPanel", "Lens", ptzLens);
    in.Rect("PtzPanel", "DecLens", ptzDecLens);
    in.Rect("PtzPanel", "Light", ptzLight);
    in.Rect("PtzPanel", "Brush", ptzBrush);
    in.Read("PtzPanel", "Prepos",
            {&ptzPrepos.show, &ptzPrepos.rect.x, &ptzPrepos.rect.y, &ptzPrepos.rect.width, &ptzPrepos.rect.height});

    // Goes through ints because ScanIntegers fills ints. Numbers that are missing give 0, so no
    // colour at all means opaque black.
    infoTextColour = LayoutColour{ColourByte(red), ColourByte(green), ColourByte(blue), 255};
}

int MainLayout::CameraIconsPerRow() const
{
    const int rows = camRows < 1 ? 1 : camRows;
    // Rounds up so that the rows together hold all 24 icons: 5 rows give 28 / 5 = 5 per row, with
    // 4 left for the last. Before a load camRows is 0 and is taken as 1, which avoids a division
    // by zero.
    return (rows + kCameraIcons - 1) / rows;
}

// Icons fill one row after another. With 2 rows there are 12 per row, so icon 14 is in row 1,
// column 2; at an icon width of 40 and a span of 5 it lies 90 to the right of that row's origin.
LayoutPoint MainLayout::CameraIconPosition(int icon) const
{
    const int perRow = CameraIconsPerRow();
    const int row = icon / perRow;
    const int column = icon % perRow;
    // A row without a stored origin, as before a load, is placed from 0,0 instead of reading past
    // the vector.
    const LayoutPoint origin = row < static_cast<int>(camRowPos.size()) ? camRowPos[row] : LayoutPoint{};
    return LayoutPoint{origin.x + column * (camIconSize.width + camIconSpan), origin.y};
}
