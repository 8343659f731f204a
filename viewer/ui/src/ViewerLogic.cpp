#include "kvlie/ViewerLogic.h"

#include <arpa/inet.h>

#include "kvlie/ClientApi.h"
#include "fmt/HncsProtocol.h"
#include "kvlres/ResourceIds.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdio>

namespace kvlie {

using namespace kvlres;

int CellAt(int x, int y, int w, int h, int grid) {
    if (w <= 0 || h <= 0 || grid <= 0) return 0;
    int row = std::clamp(y * grid / h, 0, grid - 1);
    int column = std::clamp(x * grid / w, 0, grid - 1);
    return grid * row + column;
}

std::array<int, 25> IdentityMap() {
    std::array<int, 25> map{};
    for (int i = 0; i < 25; ++i) map[static_cast<size_t>(i)] = i;
    return map;
}

std::array<int, 25> ZoomMap(int selected) {
    auto map = IdentityMap();
    if (selected > 0 && selected < 25) {
        map[0] = selected;
        map[static_cast<size_t>(selected)] = 0;
    }
    return map;
}

void StationNames::Set(uint32_t address, const std::string& name) {
    if (address == 0) return;
    for (size_t i = 0; i < addresses_.size(); ++i) {
        if (addresses_[i] == address) {
            names_[i] = name;
            return;
        }
    }
    for (size_t i = 0; i < addresses_.size(); ++i) {
        if (addresses_[i] == 0) {
            addresses_[i] = address;
            names_[i] = name;
            return;
        }
    }
}

std::string StationNames::Get(uint32_t address) const {
    if (address == 0) return {};
    for (size_t i = 0; i < addresses_.size(); ++i)
        if (addresses_[i] == address) return names_[i];
    return {};
}

namespace {

std::string TimeLine(const ::SYSTEMTIME& t, const std::string& noVideoText) {
    if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0) return noVideoText;
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Equal as the time line shows them: to the second.
bool SameSecond(const ::SYSTEMTIME& a, const ::SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

}  // namespace

const std::string& OsdTexts::Label(int cell, int channel, const std::string& name) {
    Cell& c = cells_[static_cast<size_t>(std::clamp(cell, 0, MAX_VIEW_CELLS - 1))];
    if (!c.labelMade || c.channel != channel || c.name != name) {
        char text[16];
        std::snprintf(text, sizeof text, "Cam%02d ", (channel + 1) % 100);
        c.label = text + name;  // the station channel from 1, then the station's name
        c.channel = channel;
        c.name = name;
        c.labelMade = true;
    }
    return c.label;
}

const std::string& OsdTexts::TimeLine(int cell, const ::SYSTEMTIME& time, const std::string& noVideoText) {
    Cell& c = cells_[static_cast<size_t>(std::clamp(cell, 0, MAX_VIEW_CELLS - 1))];
    if (!c.timeLineMade || !SameSecond(c.time, time) || c.noVideoText != noVideoText) {
        c.timeLine = kvlie::TimeLine(time, noVideoText);
        c.time = time;
        c.noVideoText = noVideoText;
        c.timeLineMade = true;
    }
    return c.timeLine;
}

LinkNews NewsOfLink(bool shownLost, int state, uint32_t seenReconnects, uint32_t reconnects) {
    if (state == 2) return shownLost ? LinkNews::None : LinkNews::Lost;
    if (state != 1) return LinkNews::None;
    if (shownLost) return LinkNews::Back;
    return reconnects != seenReconnects ? LinkNews::Dropped : LinkNews::None;
}

std::string LostSinceText(const ::SYSTEMTIME& since, const ::SYSTEMTIME& now) {
    char text[40];
    if (since.wYear == now.wYear && since.wMonth == now.wMonth && since.wDay == now.wDay)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", since.wHour, since.wMinute, since.wSecond);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", since.wYear, since.wMonth, since.wDay,
                      since.wHour, since.wMinute, since.wSecond);
    return text;
}

const std::vector<std::string>& OsdTexts::NoteLines(int cell, const CellNote& note, int32_t width) {
    Cell& c = cells_[static_cast<size_t>(std::clamp(cell, 0, MAX_VIEW_CELLS - 1))];
    if (!c.noteMade || c.noteWidth != width || c.noteFirst != note.first || c.noteSecond != note.second) {
        const plat::FontSpec font;
        c.noteLines = WrapToWidth(note.first, width, font);
        for (std::string& line : WrapToWidth(note.second, width, font)) c.noteLines.push_back(std::move(line));
        c.noteFirst = note.first;
        c.noteSecond = note.second;
        c.noteWidth = width;
        c.noteMade = true;
    }
    return c.noteLines;
}

std::vector<std::string> WrapToWidth(const std::string& text, int32_t width, const plat::FontSpec& font) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size();) {
        const size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        if (word.empty()) continue;
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (!line.empty() && plat::text::Measure(longer, font).width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void DrawOsd(plat::Dc& dc, const plat::Rect& area, const OsdState& state,
             const std::function<::SYSTEMTIME(int cell)>& frameTime, const std::string& noVideoText,
             OsdTexts* texts) {
    OsdTexts once;
    OsdTexts& made = texts ? *texts : once;
    plat::GdiObject grey = dc.CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(90, 90, 90));
    plat::GdiObject red = dc.CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(255, 0, 0));
    plat::GdiObject black = dc.CreateSolidBrush(plat::MakeColorRef(0, 0, 0));
    plat::GdiObject hollow = dc.StockNullBrush();
    dc.SetBkMode(plat::BkMode::Transparent);
    dc.SetTextColor(plat::MakeColorRef(0, 255, 0));
    int width = area.right - area.left, height = area.bottom - area.top;
    auto drawCell = [&](int k, int left, int top, int right, int bottom, plat::GdiObject pen) {
        const CellInfo& cell = state.cells[static_cast<size_t>(k)];
        bool empty = cell.state == CELL_EMPTY;
        dc.SelectObject(empty ? black : hollow);
        const CellNote& note = state.notes[static_cast<size_t>(k)];
        const bool lost = !note.first.empty();
        if (!empty && !lost && state.labels[static_cast<size_t>(k)]) {
            dc.TextOut(left + 10, top + 10, made.Label(k, cell.channel, state.names.Get(cell.address)));
            dc.TextOut(left + 10, top + 25, made.TimeLine(k, frameTime(cell.cellIndex), noVideoText));
        }
        dc.SelectObject(pen);
        dc.Rectangle(left, top, right, bottom);
        // Why its picture went, from the moment its station is known lost: over the black of the
        // closed cell, and in place of the labels of a cell not closed yet.
        // The words wrap to the cell, which in the larger layouts is narrower than a line of them.
        if (lost) {
            dc.SetTextColor(plat::MakeColorRef(255, 255, 0));
            int32_t y = top + 10;
            for (const std::string& line : made.NoteLines(k, note, right - left - 12)) {
                dc.TextOut(left + 10, y, line);
                y += 15;
            }
            dc.SetTextColor(plat::MakeColorRef(0, 255, 0));
        }
    };
    if (state.zoomed) {
        drawCell(std::clamp(state.selected, 0, MAX_VIEW_CELLS - 1), area.left, area.top, area.right, area.bottom, red);
    } else if (state.grid > 0) {
        int cw = width / state.grid, ch = height / state.grid;
        for (int k = 0; k < state.grid * state.grid && k < MAX_VIEW_CELLS; ++k) {
            int left = area.left + (k % state.grid) * cw, top = area.top + (k / state.grid) * ch;
            drawCell(k, left, top, left + cw, top + ch, k == state.selected ? red : grey);
        }
    }
    dc.DeleteObject(grey);
    dc.DeleteObject(red);
    dc.DeleteObject(black);
}

std::string HostFromPageUrl(const std::string& url, const std::string& ddnsDomain, const std::string& currentHost) {
    if (url.empty()) return currentHost;
    std::string rest = url;
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    rest = rest.size() > 7 ? rest.substr(7) : std::string();
    size_t slash = rest.find('/');
    if (slash != std::string::npos && slash > 0) rest = rest.substr(0, slash);
    if (ddnsDomain.empty()) return currentHost;
    size_t dot = rest.find("." + ddnsDomain);
    if (dot == std::string::npos || dot == 0) return currentHost;
    if (rest.substr(0, dot) == "www") return currentHost;
    return rest;
}

HostRoute RouteForHost(const std::string& host, const std::string& ddnsDomain) {
    // A dotted address, and the domain's own name, are never station names under the domain
    // (the shipped defaults use the service's address as the domain).
    in_addr dotted{};
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1 || host == ddnsDomain) return {HostRoute::Resolve, {}};
    size_t p = ddnsDomain.empty() ? std::string::npos : host.find(ddnsDomain);
    if (p == std::string::npos) return {HostRoute::Resolve, {}};
    // The name before the dot must hold 1 to 12 characters; counted in UTF-8 code points.
    std::string name = p >= 1 ? host.substr(0, p - 1) : std::string();
    size_t characters = 0;
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++characters;
    if (characters < 1 || characters > 12 || name.size() > 12) return {HostRoute::Refuse, {}};
    return {HostRoute::Ddns, name};
}

int LoginResultString(int result) {
    switch (result) {
        case 0: return 0;
        case RVC_E_ALREADY_LOGGED_IN: return IDS_LOGIN_ALREADY;
        case RVC_E_NO_FREE_SLOT: return IDS_LOGIN_NO_FREE_SLOT;
        case RVC_E_NORM_MISMATCH: return IDS_LOGIN_NORM_MISMATCH;
        case RVC_E_UNKNOWN_USER: return IDS_LOGIN_UNKNOWN_USER;
        case RVC_E_BAD_PASSWORD: return IDS_LOGIN_BAD_PASSWORD;
        case RVC_E_USER_DISABLED: return IDS_LOGIN_USER_DISABLED;
        case RVC_E_ADDRESS_LOCKED: return IDS_LOGIN_ADDRESS_LOCKED;
        case RVC_E_LOGIN_HELD: return IDS_LOGIN_HELD;
        case RVC_E_LOGIN_OTHER: return IDS_LOGIN_FAILED;
        default: return IDS_CONNECT_FAILED;
    }
}

namespace {
namespace ptz = rec::hncs::ptz;
// Hold keys: control, the press and release commands, index of the pressed flag (-1 none).
struct HoldKey {
    int control;
    rec::hncs::PtzPair codes;
    int flag;
};
constexpr HoldKey kHoldKeys[] = {{IDC_PTZ_UP, ptz::kUp, 2},
                                 {IDC_PTZ_LEFT, ptz::kLeft, 0},
                                 {IDC_PTZ_RIGHT, ptz::kRight, 1},
                                 {IDC_PTZ_DOWN, ptz::kDown, 3},
                                 {IDC_PTZ_ZOOM_IN, ptz::kZoomIn, -1},
                                 {IDC_PTZ_LENS_IN, ptz::kLensIn, -1},
                                 {IDC_PTZ_FOCUS_IN, ptz::kFocusIn, -1},
                                 {IDC_PTZ_ZOOM_OUT, ptz::kZoomOut, -1},
                                 {IDC_PTZ_LENS_OUT, ptz::kLensOut, -1},
                                 {IDC_PTZ_FOCUS_OUT, ptz::kFocusOut, -1}};
// Toggles: control, the commands when checked and when unchecked, stored state (-1 none).
struct ToggleKey {
    int control;
    rec::hncs::PtzSwitch codes;
    int slot;
};
constexpr ToggleKey kToggles[] = {{IDC_PTZ_AUTO, ptz::kAuto, 0},
                                  {IDC_PTZ_LAMP, ptz::kLamp, 1},
                                  {IDC_PTZ_WIPER, ptz::kWiper, 2},
                                  {IDC_PTZ_SPARE, {-1, -1}, -1}};

static_assert(std::size(kHoldKeys) == PtzLogic::kHoldKeyCount);

const HoldKey* FindHold(int control) {
    for (const auto& k : kHoldKeys)
        if (k.control == control) return &k;
    return nullptr;
}
size_t HoldIndex(const HoldKey* key) { return static_cast<size_t>(key - kHoldKeys); }
}  // namespace

PtzLogic::PtzLogic(std::function<bool()> canControl, Send send)
    : canControl_(std::move(canControl)), send_(std::move(send)) {
    heldOn_.fill(-1);
}

void PtzLogic::Press(int control) {
    const HoldKey* key = FindHold(control);
    if (!key) return;
    bool allowed = canControl_();
    if (key->flag >= 0) pressed_[static_cast<size_t>(key->flag)] = allowed ? 1 : 0;
    if (!allowed) return;
    heldOn_[HoldIndex(key)] = cell_;
    send_(cell_, key->codes.press);
}

void PtzLogic::Release(int control) {
    const HoldKey* key = FindHold(control);
    if (!key) return;
    heldOn_[HoldIndex(key)] = -1;
    if (key->flag >= 0) {
        // A stop follows every press that was sent, whatever the cell shows by now.
        if (!pressed_[static_cast<size_t>(key->flag)]) return;
        pressed_[static_cast<size_t>(key->flag)] = 0;
        send_(cell_, key->codes.release);
    } else if (canControl_()) {
        send_(cell_, key->codes.release);
    }
}

void PtzLogic::LetGoOfCell(int cell) {
    for (const HoldKey& key : kHoldKeys) {
        int& held = heldOn_[HoldIndex(&key)];
        if (held != cell) continue;
        held = -1;
        // The button's own release, when it comes, has nothing left to stop.
        if (key.flag >= 0) pressed_[static_cast<size_t>(key.flag)] = 0;
        send_(cell, key.codes.release);
    }
}

bool PtzLogic::Toggle(int control, bool checked) {
    for (const auto& t : kToggles) {
        if (t.control != control) continue;
        if (!canControl_()) return !checked;
        if (t.slot >= 0) {
            send_(cell_, checked ? t.codes.on : t.codes.off);
            if (cell_ >= 0 && cell_ < MAX_VIEW_CELLS) toggles_[static_cast<size_t>(cell_)][static_cast<size_t>(t.slot)] = checked;
        }
        return checked;
    }
    return checked;
}

PtzLogic::Checks PtzLogic::SelectCell(int cell, int mode, int state) {
    cell_ = std::clamp(cell, 0, MAX_VIEW_CELLS - 1);
    Checks checks;
    if (mode != MODE_LIVE) {
        checks.apply = true;  // all three unchecked
    } else if (state != CELL_EMPTY) {
        checks.apply = true;
        for (size_t i = 0; i < 3; ++i) checks.values[i] = toggles_[static_cast<size_t>(cell_)][i] != 0;
    }
    return checks;
}

}  // namespace kvlie
