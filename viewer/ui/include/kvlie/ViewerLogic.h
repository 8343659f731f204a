#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plat/Dc.h"
#include "plat/SystemTime.h"
#include "plat/TextRenderer.h"

namespace kvlie {

inline constexpr int MAX_VIEW_CELLS = 16;
inline constexpr int CELL_SHOWING = 2;
inline constexpr int CELL_EMPTY = 3;
inline constexpr int CELL_RECORDING = 4;
inline constexpr int CELL_ACTION_OPEN = 5;
inline constexpr int CELL_ACTION_CLOSE = 6;
inline constexpr int CELL_ACTION_RECORD = 7;
inline constexpr int CELL_ACTION_STOP_RECORD = 8;
inline constexpr int MODE_LIVE = 0;
inline constexpr int MODE_PLAYBACK = 1;

// What one cell of the video window shows. treeItem is the device-tree camera item or the
// record-tree recording item (an opaque tree handle), null when none.
struct CellInfo {
    int state = CELL_EMPTY;
    int mode = -1;
    int channel = -1;
    int cellIndex = 0;
    uint32_t address = 0;
    void* treeItem = nullptr;
};

// Cell under a point of a window of w x h showing grid x grid cells (integer division).
int CellAt(int x, int y, int w, int h, int grid);

// The identity map, and the map that enlarges one cell: its channel first, 0 in its place.
std::array<int, 25> IdentityMap();
std::array<int, 25> ZoomMap(int selected);

// Names of up to 5 stations by address.
class StationNames {
public:
    void Set(uint32_t address, const std::string& name);
    std::string Get(uint32_t address) const;

private:
    std::array<uint32_t, 5> addresses_{};
    std::array<std::string, 5> names_;
};

// The two lines a cell shows in place of its labels once its station's link was lost, until it
// is opened again; empty when none.
struct CellNote {
    uint32_t address = 0;
    std::string first, second;
};

// What a look at a station's link finds to tell. Lost: its link is lost and not shown so yet.
// Back: it is linked again after it was shown lost. Dropped: it was never shown lost, yet the
// viewer logged in to it again since the last look (the station ended the session while it
// stayed up, and the link came back within one keep-alive pass): its cells were reset.
enum class LinkNews { None, Lost, Back, Dropped };
// state: 1 linked, 2 lost; reconnects: the connection's count of logins again, seenReconnects
// the count at the last look.
LinkNews NewsOfLink(bool shownLost, int state, uint32_t seenReconnects, uint32_t reconnects);

// When a lost station was last heard of, as the tree and the cells say it: the time of day,
// with the date before it when that was not today.
std::string LostSinceText(const ::SYSTEMTIME& since, const ::SYSTEMTIME& now);

// The words of the text in lines no wider than width in the font, broken at spaces; a word wider
// than the width stands alone on its line.
std::vector<std::string> WrapToWidth(const std::string& text, int32_t width, const plat::FontSpec& font);

// Labels and frames of the cells, drawn after each frame. time() gives a cell's last frame time.
struct OsdState {
    std::array<CellInfo, MAX_VIEW_CELLS> cells;
    std::array<CellNote, MAX_VIEW_CELLS> notes;
    std::array<int, MAX_VIEW_CELLS> labels{};
    StationNames names;
    int grid = 2;
    int selected = 0;
    bool zoomed = false;
};
// The cells' label texts as last formatted, kept by the caller from one frame's drawing to the
// next: a text is formatted again only when what it shows changed.
class OsdTexts {
public:
    const std::string& Label(int cell, int channel, const std::string& name);
    const std::string& TimeLine(int cell, const ::SYSTEMTIME& time, const std::string& noVideoText);
    // The lines of a lost station's words (both texts), wrapped to the width (WrapToWidth).
    const std::vector<std::string>& NoteLines(int cell, const CellNote& note, int32_t width);

private:
    struct Cell {
        bool labelMade = false;
        int channel = 0;
        std::string name, label;
        bool timeLineMade = false;
        ::SYSTEMTIME time{};
        std::string noVideoText, timeLine;
        bool noteMade = false;
        std::string noteFirst, noteSecond;
        int32_t noteWidth = 0;
        std::vector<std::string> noteLines;
    };
    std::array<Cell, MAX_VIEW_CELLS> cells_;
};

void DrawOsd(plat::Dc& dc, const plat::Rect& area, const OsdState& state,
             const std::function<::SYSTEMTIME(int cell)>& frameTime, const std::string& noVideoText,
             OsdTexts* texts = nullptr);

// Login panel: the host a page URL suggests (lower-cased URL without its scheme's 7 characters,
// cut at the first slash after the first character) when it is a name under the DDNS domain
// other than "www"; otherwise currentHost.
std::string HostFromPageUrl(const std::string& url, const std::string& ddnsDomain, const std::string& currentHost);

// How the login panel reaches a host: by name resolution (dotted addresses, the domain's own
// name and names outside the domain), by a DDNS lookup of deviceName, or not at all (a DDNS name of 0 or more than 12 characters, or more than 12 UTF-8 bytes, which
// the DDNS service cannot hold).
struct HostRoute {
    enum Kind { Resolve, Ddns, Refuse } kind = Resolve;
    std::string deviceName;
};
HostRoute RouteForHost(const std::string& host, const std::string& ddnsDomain);

// The message string for a login result (0 for success).
int LoginResultString(int result);

// The PTZ panel's rules: hold keys, toggles with per-cell state. canControl tells whether the
// current cell is live and not empty; send passes a command to the current cell.
class PtzLogic {
public:
    using Send = std::function<void(int cell, int command)>;
    static constexpr size_t kHoldKeyCount = 10;
    PtzLogic(std::function<bool()> canControl, Send send);

    void Press(int control);
    void Release(int control);
    // The cell is about to let go of its channel: every hold key whose press went to it gets
    // its stop command now, while the cell can still carry it, and its later release sends
    // nothing. Without this the camera would go on moving after the cell closed.
    void LetGoOfCell(int cell);
    // After the toggle changed its check to checked; returns the check it must show.
    bool Toggle(int control, bool checked);
    // Sets the current cell; returns the checks of the auto, lamp and wiper toggles to show, or
    // false where the buttons keep their look (live but empty cell).
    struct Checks {
        bool apply = false;
        std::array<bool, 3> values{};
    };
    Checks SelectCell(int cell, int mode, int state);
    int CurrentCell() const { return cell_; }

private:
    std::function<bool()> canControl_;
    Send send_;
    int cell_ = 0;
    std::array<int, 4> pressed_{};  // left, right, up, down
    std::array<int, kHoldKeyCount> heldOn_{};  // per hold key: the cell its press went to, -1 none
    std::array<std::array<int, 3>, MAX_VIEW_CELLS> toggles_{};
};

}  // namespace kvlie
