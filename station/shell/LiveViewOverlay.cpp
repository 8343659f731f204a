/*
 * Turns a live-view state into a flat list of drawing steps. The single view yields at most one
 * name; the split yields, cell by cell, a name where there is one and then a frame. Name items
 * point into state.names, so the state has to outlive the list and stay unchanged while it is
 * used.
 */
#include "LiveViewOverlay.h"

namespace live_overlay {

void Describe(const State& state, int x0, int y0, int width, int height, std::vector<Item>& items)
{
    items.clear();
    auto name = [&](int channel, int x, int y, uint32_t colour) {
        if (channel < 0 || channel >= kStationMaxChannels || state.names[channel].empty())
            return;
        Item item;
        item.kind = Item::Kind::Name;
        item.x = x + kNameInset;
        item.y = y + kNameInset;
        item.text = &state.names[channel];
        item.colour = colour;
        items.push_back(item);
    };
    if (state.singleView) {
        const int cell = state.selectedCell;
        // A selection outside the cell map passes channel -1, which the lambda turns down, so the
        // list stays empty.
        name(cell >= 0 && cell < display_grid::kMaxCells ? state.cellMap[cell] : -1, x0, y0, state.selected);
        return;
    }
    const int side = display_grid::GridSide(state.screenCount);
    for (int i = 0; i < state.screenCount && i < display_grid::kMaxCells; ++i) {
        const display_grid::CellRect r = display_grid::Cell(i, side, x0, y0, width, height);
        const bool selected = i == state.selectedCell;
        name(state.cellMap[i], r.left, r.top, selected ? state.selected : state.normal);
        Item frame;
        frame.kind = Item::Kind::Frame;
        frame.rect = r;
        frame.colour = selected ? state.selected : kFrameGrey;
        items.push_back(frame);
    }
}

}  // namespace live_overlay
