/*
 * Computes where the cells of a square grid lie, which cell a point hits, and which channel each
 * cell shows. Nothing is stored between calls, so a caller keeps the layout and page itself and
 * passes them in.
 */
#include "DisplayGrid.h"

#include <algorithm>

namespace display_grid {

namespace {
constexpr const auto& kLayoutCellCounts = screen_layouts::kCells;
constexpr int kMapEntriesWritten = 24;  // the 25th cell never shows a channel
}  // namespace

int GridSide(int cells)
{
    for (int n = 1; n <= 5; ++n)
        if (n * n >= cells)
            return n;
    return 1;
}

int LayoutCells(int layoutIndex)
{
    return kLayoutCellCounts[std::clamp(layoutIndex, 0, kLayoutCount - 1)];
}

int StartLayoutIndex(int channelCount)
{
    // Ten channels get the 16-cell layout; more than the largest holds fall back to the last one.
    for (int i = 0; i < kLayoutCount; ++i)
        if (kLayoutCellCounts[i] >= channelCount)
            return i;
    return kLayoutCount - 1;
}

CellRect Cell(int cell, int side, int x0, int y0, int width, int height)
{
    if (side <= 0)
        return {};
    const int col = cell % side, row = cell / side;
    const int cw = width / side, ch = height / side;
    const int rw = width % side, rh = height % side;
    CellRect r;
    // Width 100 with side 3 leaves 1 pixel over: the columns are 34, 33 and 33 wide and start at
    // 0, 34 and 67.
    r.left = x0 + col * cw + std::min(col, rw);
    r.top = y0 + row * ch + std::min(row, rh);
    r.width = cw + (col < rw ? 1 : 0);
    r.height = ch + (row < rh ? 1 : 0);
    return r;
}

int CellAt(int x, int y, int side, int width, int height)
{
    if (side <= 0 || width / side == 0 || height / side == 0)
        return -1;
    // The clamp keeps leftover pixels in the last column: x = 99 of 100 gives 99 / 33 = 3, which
    // becomes 2.
    const int col = std::clamp(x / (width / side), 0, side - 1);
    const int row = std::clamp(y / (height / side), 0, side - 1);
    return row * side + col;
}

CellMap LayoutMap(int channelCount)
{
    CellMap map;
    map.fill(-1);
    for (int i = 0; i < kMapEntriesWritten; ++i)
        map[i] = i < channelCount ? i : -1;
    return map;
}

CellMap SequenceMap(int channelCount, int cells, int page)
{
    CellMap map;
    map.fill(0);
    map[kMaxCells - 1] = -1;
    const int k = std::min(cells, kMapEntriesWritten);
    for (int j = 0; j < k; ++j) {
        const int channel = cells * page + j;
        map[j] = channel < channelCount ? channel : -1;
    }
    return map;
}

int NextSequencePage(int channelCount, int cells, int page)
{
    if (cells <= 0)
        return 0;
    // Rounds up: 17 channels in 4 cells make 5 pages, so page 4 wraps to 0. No channels make 0
    // pages, which also gives 0.
    const int pages = (channelCount + cells - 1) / cells;
    const int next = page + 1;
    return next >= pages ? 0 : next;
}

int ClampLoopSeconds(int seconds)
{
    return std::clamp(seconds, 3, 9);
}

}  // namespace display_grid
