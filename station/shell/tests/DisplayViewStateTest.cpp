// The live view's modes and the operator's actions between them: for each mode the view can be
// in and each action, the mode it ends in and what the engine is then asked to compose.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayViewState.h"

namespace {

using Mode = DisplayViewState::Mode;
using Pick = DisplayViewState::Pick;

// One fewer than the nine cells of the larger layout, so its last cell stays empty and cell 8
// serves as a click past the channels. Pages of four cells make exactly two loop pages.
constexpr int kChannels = 8;
constexpr int kLayoutOf4 = 1, kLayoutOf9 = 2;  // the start layout for 8 channels

// The actions as the display panel hands them over. True when the action applied; for a click,
// when it hit (the panel's hit test).
using Action = std::function<bool(DisplayViewState&)>;

// A click in the loop answers Cleared, which counts as no hit like Missed, so an action can report
// false and still have changed the selection.
bool Hit(Pick pick)
{
    return pick == Pick::Selected || pick == Pick::Kept;
}

Action Click(int cell)
{
    return [cell](DisplayViewState& view) { return Hit(view.Click(cell, kChannels)); };
}

// As the panel takes it: the first press's click, then, on a hit, the change of view.
Action DoubleClick(int cell)
{
    // The && keeps a missed click from changing the view: past the channels or in the loop
    // ToggleSingleView is not reached. In the single view the click answers Kept, a hit, so the
    // same action brings the split back.
    return [cell](DisplayViewState& view) { return Hit(view.Click(cell, kChannels)) && view.ToggleSingleView(); };
}

// The change of view alone, as a double click would ask for it after a hit.
Action ToggleSingleView()
{
    // Leaves out the click, which in the loop would clear the selection first; the table can so
    // ask the loop for a single view while cell 2 is still selected.
    return [](DisplayViewState& view) { return view.ToggleSingleView(); };
}

Action Layout(int index)
{
    // Reports true whatever ChooseLayout does, so for these rows only the mode, the cells and the
    // selection tell whether the layout took effect.
    return [index](DisplayViewState& view) {
        view.ChooseLayout(index, kChannels);
        return true;
    };
}

Action StartLoop()
{
    return [](DisplayViewState& view) {
        view.StartLoop(kChannels);
        return true;
    };
}

Action StopLoop()
{
    return [](DisplayViewState& view) { return view.StopLoop(); };
}

Action LoopTimer()
{
    // Turns the page directly, so no test waits for LoopSeconds to pass; outside the loop
    // NextLoopPage answers false.
    return [](DisplayViewState& view) { return view.NextLoopPage(kChannels); };
}

Action ChannelMenu(int channel)
{
    return [channel](DisplayViewState& view) { return view.AssignChannel(channel, kChannels); };
}

// The views the operator gets to, each by the actions that lead there.
struct From {
    const char* name;
    std::vector<Action> steps;

    // Builds a new view and replays the steps on it, so no test case sees what another one did.
    // EXPECT_TRUE is used since gtest's ASSERT macros cannot stand in a function that returns a
    // value; a failed step is reported and the remaining ones still run.
    DisplayViewState Reach() const
    {
        DisplayViewState view;
        for (const Action& step : steps)
            EXPECT_TRUE(step(view)) << "on the way to " << name;
        return view;
    }
};

const From kNothingYet{"before any layout", {}};
const From kSplit{"the split of 9", {Layout(kLayoutOf9)}};
const From kSplitWith5{"the split of 9, cell 5 selected", {Layout(kLayoutOf9), Click(5)}};
const From kSplitOf4With2{"the split of 4, cell 2 selected", {Layout(kLayoutOf4), Click(2)}};
const From kSingle5{"the single view of cell 5", {Layout(kLayoutOf9), DoubleClick(5)}};
const From kLoopPage0{"the loop's first page of 4, cell 2 selected", {Layout(kLayoutOf4), Click(2), StartLoop()}};
const From kLoopPage1{"the loop's second page of 4", {Layout(kLayoutOf4), StartLoop(), LoopTimer()}};

// Cell n shows channel n; the ninth cell has no channel and holds -1.
const std::vector<int> kNineInOrder{0, 1, 2, 3, 4, 5, 6, 7, -1};

// One row of the table: the steps of from are replayed, then action runs and its answer must equal
// applied. A selectedCell of -1 means that no cell is selected.
struct Transition {
    std::string behaviour;
    From from;
    Action action;
    bool applied;
    Mode mode;
    std::vector<int> composed;  // the engine's cells, one channel each
    int selectedCell;
};

TEST(DisplayViewState, EachActionMovesTheViewAsTheOperatorExpects)
{
    // Two rows show rules that are easy to break. Choosing channel 0 for cell 5 leaves it in cell
    // 0 as well, so one channel may fill two cells. Changing from the single view of cell 5 to
    // four cells keeps 5 as the selection although the new layout ends at cell 3.
    const Transition table[] = {
        {"a click on a cell of the split selects it", kSplit, Click(2), true, Mode::Split, kNineInOrder, 2},
        {"a click on a cell past the channels selects nothing", kSplitWith5, Click(8), false, Mode::Split,
         kNineInOrder, 5},
        {"a click where the grid does not fit selects nothing", kSplitWith5, Click(-1), false, Mode::Split,
         kNineInOrder, 5},
        {"a double click on a camera of the split shows it alone", kSplit, DoubleClick(5), true, Mode::Single, {5}, 5},
        {"a double click past the channels leaves the split", kSplit, DoubleClick(8), false, Mode::Split,
         kNineInOrder, -1},
        {"a click in the single view keeps its camera", kSingle5, Click(0), true, Mode::Single, {5}, 5},
        {"a double click in the single view brings the split back, the camera still selected", kSingle5,
         DoubleClick(0), true, Mode::Split, kNineInOrder, 5},
        {"the loop opens no single view, also while the cell selected before it still is", kLoopPage0,
         ToggleSingleView(), false, Mode::Loop, {0, 1, 2, 3}, 2},
        {"a click in the loop clears the selection and the loop runs on", kLoopPage0, Click(1), false, Mode::Loop,
         {0, 1, 2, 3}, -1},
        {"a double click in the loop opens no single view", kLoopPage1, DoubleClick(0), false, Mode::Loop,
         {4, 5, 6, 7}, -1},
        {"the loop starts on its first page, the selection kept until the page turns", kSplitOf4With2, StartLoop(),
         true, Mode::Loop, {0, 1, 2, 3}, 2},
        {"the loop's pages are the last layout's cells", kSingle5, StartLoop(), true, Mode::Loop,
         {0, 1, 2, 3, 4, 5, 6, 7, -1}, 5},
        {"before any layout the loop shows four cells a page", kNothingYet, StartLoop(), true, Mode::Loop,
         {0, 1, 2, 3}, -1},
        {"starting the loop again goes back to its first page", kLoopPage1, StartLoop(), true, Mode::Loop,
         {0, 1, 2, 3}, -1},
        {"the loop's timer turns the page and clears the selection", kLoopPage0, LoopTimer(), true, Mode::Loop,
         {4, 5, 6, 7}, -1},
        {"after its last page the loop starts over", kLoopPage1, LoopTimer(), true, Mode::Loop, {0, 1, 2, 3}, -1},
        {"the loop's timer outside the loop changes nothing", kSingle5, LoopTimer(), false, Mode::Single, {5}, 5},
        {"stopping the loop keeps its page as the split", kLoopPage1, StopLoop(), true, Mode::Split, {4, 5, 6, 7},
         -1},
        {"stopping a loop that does not run changes nothing", kSingle5, StopLoop(), false, Mode::Single, {5}, 5},
        {"a layout ends the loop with the channels in order", kLoopPage1, Layout(kLayoutOf9), true, Mode::Split,
         kNineInOrder, -1},
        {"a layout closes the single view, the selected cell kept", kSingle5, Layout(kLayoutOf4), true, Mode::Split,
         {0, 1, 2, 3}, 5},
        {"a channel chosen for the selected cell shows there", kSplitWith5, ChannelMenu(0), true, Mode::Split,
         {0, 1, 2, 3, 4, 0, 6, 7, -1}, 5},
        {"a channel the station lacks is not shown", kSplitWith5, ChannelMenu(kChannels), false, Mode::Split,
         kNineInOrder, 5},
        {"a channel chosen with no cell selected goes nowhere", kSplit, ChannelMenu(0), false, Mode::Split,
         kNineInOrder, -1},
        {"a channel chosen in the single view changes nothing", kSingle5, ChannelMenu(0), false, Mode::Single, {5},
         5},
        {"a channel chosen in the loop changes nothing", kLoopPage0, ChannelMenu(7), false, Mode::Loop,
         {0, 1, 2, 3}, 2},
    };
    for (const Transition& t : table) {
        SCOPED_TRACE(t.behaviour + " (from " + t.from.name + ")");
        DisplayViewState view = t.from.Reach();
        EXPECT_EQ(t.action(view), t.applied);
        EXPECT_EQ(view.CurrentMode(), t.mode);
        const DisplayViewState::Composed screen = view.ComposedScreen();
        // Only the first split entries of tiles belong to the picture; in the single view split is
        // 1, which gives {5}.
        EXPECT_EQ(std::vector<int>(screen.tiles.begin(), screen.tiles.begin() + screen.split), t.composed);
        EXPECT_EQ(view.SelectedCell(), t.selectedCell);
    }
}

// What a click did tells the panel what to redraw and whether the live audio follows.
TEST(DisplayViewState, AClickSaysWhatItDidInEachMode)
{
    DisplayViewState split = kSplit.Reach();
    EXPECT_EQ(split.Click(3, kChannels), Pick::Selected);
    // Cell 8 exists in the split of nine but has no channel, so the click misses.
    EXPECT_EQ(split.Click(kChannels, kChannels), Pick::Missed);
    DisplayViewState single = kSingle5.Reach();
    EXPECT_EQ(single.Click(0, kChannels), Pick::Kept);
    DisplayViewState loop = kLoopPage0.Reach();
    // The first click clears cell 2, selected before the loop started; the second finds no
    // selection and gets the same answer.
    EXPECT_EQ(loop.Click(0, kChannels), Pick::Cleared);
    EXPECT_EQ(loop.Click(0, kChannels), Pick::Cleared) << "also with nothing selected";
}

// The frames and names of the single view come from the split it was opened from.
TEST(DisplayViewState, TheSingleViewKeepsTheSplitItReturnsTo)
{
    DisplayViewState view = kSplitWith5.Reach();
    // Channel 7 in cell 5 makes cell and channel numbers differ, so the checks below can tell a
    // cell index from a channel.
    ASSERT_TRUE(ChannelMenu(7)(view));
    ASSERT_TRUE(DoubleClick(5)(view));
    EXPECT_TRUE(view.IsSingleView());
    EXPECT_FALSE(view.IsLoopActive());
    EXPECT_EQ(view.ScreenCount(), 9);
    EXPECT_EQ(view.Cells()[5], 7);
    EXPECT_EQ(view.SelectedChannel(), 7);
    EXPECT_EQ(view.ComposedScreen().tiles[0], 7);
    ASSERT_TRUE(view.ToggleSingleView());
    EXPECT_EQ(view.ComposedScreen().tiles[5], 7) << "the chosen channel is still in its cell";
}

TEST(DisplayViewState, TheLoopRunsThroughThePagesOfAPartlyFilledLastPage)
{
    DisplayViewState view;
    // Six channels on pages of four make two pages, the second with channels 4 and 5 and two empty
    // cells; the next turn goes back to page 0.
    view.ChooseLayout(kLayoutOf4, 6);
    view.StartLoop(6);
    ASSERT_TRUE(view.NextLoopPage(6));
    EXPECT_EQ(view.LoopPage(), 1);
    const DisplayViewState::Composed page = view.ComposedScreen();
    EXPECT_EQ(std::vector<int>(page.tiles.begin(), page.tiles.begin() + page.split), (std::vector<int>{4, 5, -1, -1}));
    ASSERT_TRUE(view.NextLoopPage(6));
    EXPECT_EQ(view.LoopPage(), 0);
}

TEST(DisplayViewState, LoopSecondsStayWithinTheirRangeAndOutliveTheLoop)
{
    DisplayViewState view = kLoopPage1.Reach();
    EXPECT_EQ(view.LoopSeconds(), 3);
    // Out-of-range values are moved to the nearest limit, not refused: 20 becomes 9 and 1 becomes
    // 3.
    view.SetLoopSeconds(20);
    EXPECT_EQ(view.LoopSeconds(), 9);
    view.SetLoopSeconds(1);
    EXPECT_EQ(view.LoopSeconds(), 3);
    // Differs from the starting value 3, so a loop that reset its seconds on restart would be
    // noticed.
    view.SetLoopSeconds(5);
    ASSERT_TRUE(view.StopLoop());
    view.StartLoop(kChannels);
    EXPECT_EQ(view.LoopSeconds(), 5);
}

// Whole screen and blackout are where the panel is and whether it shows video: no change of view
// touches them, and they touch no view.
TEST(DisplayViewState, WholeScreenAndBlackoutStayThroughEveryChangeOfView)
{
    DisplayViewState view = kSplitWith5.Reach();
    view.SetWholeScreen(true);
    view.SetBlackout(true);
    EXPECT_EQ(view.CurrentMode(), Mode::Split);
    EXPECT_EQ(view.SelectedCell(), 5);
    // The order matters: the first double click opens the single view and the second closes it,
    // then the loop starts, turns a page, takes a click and stops before the layout is chosen.
    for (const Action& action : {DoubleClick(5), DoubleClick(5), StartLoop(), LoopTimer(), Click(0), StopLoop(),
                                 Layout(kLayoutOf4)}) {
        // The answer is ignored because the click in the loop rightly reports false.
        action(view);
        EXPECT_TRUE(view.WholeScreen());
        EXPECT_TRUE(view.Blackout());
    }
    view.SetWholeScreen(false);
    view.SetBlackout(false);
    EXPECT_FALSE(view.WholeScreen());
    EXPECT_FALSE(view.Blackout());
    EXPECT_EQ(view.CurrentMode(), Mode::Split);
}

}  // namespace
