#pragma once

#include <array>

#include "ScreenLayouts.h"

// Geometry and channel maps of the live-view split: 1, 4, 9, 16 or 25 cells on a square grid,
// numbered row by row. Pure functions, shared by the display panel's painting, its drawing on
// the engine's back surface and its hit test.
namespace display_grid {

constexpr int kMaxCells = 25;
constexpr int kLayoutCount = screen_layouts::kCount;
using CellMap = std::array<int, kMaxCells>;

struct CellRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CellRect&) const = default;
};

// The smallest side n of 1..5 with n x n >= cells; 1 for more than 25 cells.
int GridSide(int cells);

// Cells of layout index 0..4 (1, 4, 9, 16, 25); indexes outside give 1 and 25.
int LayoutCells(int layoutIndex);

// The smallest layout that shows every channel.
int StartLayoutIndex(int channelCount);

// Cell i of a grid of side n over the area: the pixels the division leaves over go one each to
// the first columns and rows, so the cells tile the area exactly.
CellRect Cell(int cell, int side, int x0, int y0, int width, int height);

// The cell under (x, y) of a client area, or -1 when the area is too small to hold the grid.
int CellAt(int x, int y, int side, int width, int height);

// Map of a layout: cell i shows channel i when it exists, else none (-1); entry 24 stays -1.
CellMap LayoutMap(int channelCount);

// Map of sequence page `page` with `cells` per page: cell j shows channel cells x page + j when
// it exists, else -1; cells past the page hold 0 as the engine ignores them; entry 24 stays -1.
CellMap SequenceMap(int channelCount, int cells, int page);

// The page after `page`, back to 0 after the last page of the channels.
int NextSequencePage(int channelCount, int cells, int page);

// The sequence dwell kept within 3..9 seconds.
int ClampLoopSeconds(int seconds);

}  // namespace display_grid
