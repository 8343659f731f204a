#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DisplayGrid.h"
#include "StationGlobals.h"

// What the live view draws over the video: a frame around each cell of the split and the name
// of each cell's channel, or only the selected channel's name in the single view. One
// description of a state serves both painters: the panel's own paint in the overlay modes and
// the drawing on the engine's back surface in the off-screen modes.
namespace live_overlay {

// Names sit this far right of and below their cell's top-left corner (in the single view, the
// area's), clear of the frame.
constexpr int kNameInset = 10;
// Colours as 0x00BBGGRR (red in the low byte), as the engine's drawing takes them.
constexpr uint32_t kFrameGrey = 172u | 172u << 8 | 172u << 16;

struct State {
    bool singleView = false;
    int screenCount = 0;
    display_grid::CellMap cellMap{};
    int selectedCell = -1;
    std::array<std::string, kStationMaxChannels> names;  // UTF-8
    uint32_t normal = 0;    // names of the other cells
    uint32_t selected = 0;  // the selected cell's frame and name

    bool operator==(const State&) const = default;
};

// One drawing step, in the order they are to be drawn.
struct Item {
    enum class Kind { Frame, Name } kind = Kind::Frame;
    display_grid::CellRect rect;  // Frame: the cell, outlined one pixel wide inside it
    int x = 0, y = 0;             // Name: top-left of the text
    const std::string* text = nullptr;  // Name: points into the state described
    uint32_t colour = 0;
};

// The items of a state over the area (origin x0, y0), replacing what `items` held (its storage
// is reused). Empty names and cells without a channel draw no name.
void Describe(const State& state, int x0, int y0, int width, int height, std::vector<Item>& items);

}  // namespace live_overlay
