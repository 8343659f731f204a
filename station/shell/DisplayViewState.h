#pragma once

#include "DisplayGrid.h"

// What the live view shows, apart from the window that shows it: the split of the layout's
// cells with one of them selected, the selected camera alone, or the loop through the channels
// a page of cells at a time. Each operator action is one transition here; an action that does
// not apply to the current mode changes nothing and says so, so the display panel only carries
// out what the state now asks for: the cells the engine composes, the frames and names drawn
// over them, whether the loop's timer runs.
//
// Whole screen and blackout are flags beside the mode: either may be on in every mode and
// changes nothing else.
class DisplayViewState {
public:
    enum class Mode {
        Split,   // the layout's cells; a click selects one
        Single,  // the selected cell's camera alone; the split it came from is kept to return to
        Loop,    // pages of the channels in turn, turned by the loop's timer
    };

    // What a click on the live view did.
    enum class Pick {
        Selected,  // split: the cell under the point is now the selected one
        Kept,      // single view: its camera stays selected
        Cleared,   // loop: no cell is selected any more
        Missed,    // split: no channel's cell under the point; nothing changed
    };

    // What the engine is to compose: `split` cells, cell i showing channel tiles[i].
    struct Composed {
        int split = 0;
        display_grid::CellMap tiles{};
    };

    DisplayViewState();

    // The split of a layout (index into the layouts), its cells showing the channels in order,
    // from every mode: the loop ends and the single view closes; the selected cell stays. The
    // layout's cells are also the page of a later loop.
    void ChooseLayout(int layoutIndex, int channelCount);

    // The loop's first page, from every mode. The selected cell stays until the page turns.
    void StartLoop(int channelCount);
    // The loop ends; its page stays as a split. False, and nothing changes, outside the loop.
    bool StopLoop();
    // The loop's next page, the first again after the last; the selection goes. False, and
    // nothing changes, outside the loop.
    bool NextLoopPage(int channelCount);
    // Seconds each page shows, kept within 3..9; the running page keeps its time.
    void SetLoopSeconds(int seconds);

    // A click on cell `cell` of the split (-1: none under the point). In the split it selects a
    // cell that may hold a channel (one of the first `channelCount`).
    Pick Click(int cell, int channelCount);
    // From the split to the selected cell's camera alone, or from the single view back to the
    // split. False, and nothing changes, in the loop or with no cell selected.
    bool ToggleSingleView();
    // The split's selected cell shows `channel` from now on. False, and nothing changes, outside
    // the split, with no cell selected, or for a channel not among the first `channelCount`.
    bool AssignChannel(int channel, int channelCount);

    // Where the owner has put the panel: over the whole screen or at its place.
    void SetWholeScreen(bool on) { m_wholeScreen = on; }
    // Black in place of the video, while another program uses the screen or the station stops.
    void SetBlackout(bool on) { m_blackout = on; }

    Mode CurrentMode() const { return m_mode; }
    bool IsSingleView() const { return m_mode == Mode::Single; }
    bool IsLoopActive() const { return m_mode == Mode::Loop; }
    // The split's cells and the channel of each; in the single view, the split it returns to.
    int ScreenCount() const { return m_screenCount; }
    const display_grid::CellMap& Cells() const { return m_cells; }
    int SelectedCell() const { return m_selectedCell; }
    // The selected cell's channel; -1 when none is selected or the cell shows none.
    int SelectedChannel() const;
    Composed ComposedScreen() const;

    int LoopSeconds() const { return m_loopSeconds; }
    int LoopCells() const { return m_loopCells; }
    int LoopPage() const { return m_loopPage; }

    bool WholeScreen() const { return m_wholeScreen; }
    bool Blackout() const { return m_blackout; }

private:
    void ShowLoopPage(int channelCount);

    Mode m_mode = Mode::Split;
    int m_screenCount = 0;
    display_grid::CellMap m_cells{};
    int m_selectedCell = -1;
    int m_loopCells = 4;
    int m_loopSeconds = 3;
    int m_loopPage = 0;  // in the loop only
    bool m_wholeScreen = false;
    bool m_blackout = false;
};
