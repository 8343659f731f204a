/*
 * Holds which channel sits in which cell and moves between the split, the single view and the
 * loop. ChooseLayout and StartLoop set the mode outright; the other mode changes test it first and
 * refuse through their return value. The caller passes in the channel count where it is needed,
 * and can then read ComposedScreen for what to put on screen.
 */
#include "DisplayViewState.h"

namespace grid = display_grid;

DisplayViewState::DisplayViewState() : m_cells(grid::LayoutMap(0)) {}

void DisplayViewState::ChooseLayout(int layoutIndex, int channelCount)
{
    m_mode = Mode::Split;
    m_loopPage = 0;
    m_screenCount = m_loopCells = grid::LayoutCells(layoutIndex);
    m_cells = grid::LayoutMap(channelCount);
}

void DisplayViewState::StartLoop(int channelCount)
{
    m_mode = Mode::Loop;
    m_loopPage = 0;
    ShowLoopPage(channelCount);
}

bool DisplayViewState::StopLoop()
{
    if (m_mode != Mode::Loop)
        return false;
    m_mode = Mode::Split;
    m_loopPage = 0;
    return true;
}

bool DisplayViewState::NextLoopPage(int channelCount)
{
    if (m_mode != Mode::Loop)
        return false;
    // The next page may put another channel in the cell, so a kept selection would change camera
    // unnoticed.
    m_selectedCell = -1;
    m_loopPage = grid::NextSequencePage(channelCount, m_loopCells, m_loopPage);
    ShowLoopPage(channelCount);
    return true;
}

void DisplayViewState::SetLoopSeconds(int seconds)
{
    m_loopSeconds = grid::ClampLoopSeconds(seconds);
}

void DisplayViewState::ShowLoopPage(int channelCount)
{
    m_screenCount = m_loopCells;
    m_cells = grid::SequenceMap(channelCount, m_loopCells, m_loopPage);
}

DisplayViewState::Pick DisplayViewState::Click(int cell, int channelCount)
{
    switch (m_mode) {
    case Mode::Single:
        // The split is not on screen here, so the cell number is not looked at.
        return Pick::Kept;
    case Mode::Loop:
        // The pages turn by themselves: a cell selected would soon show another channel.
        m_selectedCell = -1;
        return Pick::Cleared;
    case Mode::Split:
        break;
    }
    // Tested against the channel count, not the split: with 8 channels, cell 7 is selected but
    // cell 8 is missed.
    if (cell < 0 || cell >= channelCount)
        return Pick::Missed;
    m_selectedCell = cell;
    return Pick::Selected;
}

bool DisplayViewState::ToggleSingleView()
{
    if (m_mode == Mode::Single) {
        m_mode = Mode::Split;
        return true;
    }
    if (m_mode != Mode::Split || m_selectedCell < 0)
        return false;
    // m_cells and m_screenCount stay untouched, so the way back changes the mode alone and keeps
    // channels set by AssignChannel.
    m_mode = Mode::Single;
    return true;
}

bool DisplayViewState::AssignChannel(int channel, int channelCount)
{
    if (m_mode != Mode::Split || m_selectedCell < 0 || channel < 0 || channel >= channelCount)
        return false;
    m_cells[m_selectedCell] = channel;
    return true;
}

int DisplayViewState::SelectedChannel() const
{
    return (m_selectedCell >= 0 && m_selectedCell < grid::kMaxCells) ? m_cells[m_selectedCell] : -1;
}

DisplayViewState::Composed DisplayViewState::ComposedScreen() const
{
    if (m_mode != Mode::Single)
        return {m_screenCount, m_cells};
    // One cell: the engine reads only the first tile.
    Composed single;
    single.split = 1;
    single.tiles.fill(0);
    single.tiles[0] = SelectedChannel();
    return single;
}
