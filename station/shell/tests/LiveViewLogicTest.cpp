// The live view's pure rules: grid geometry and hit tests, layout and sequence maps, the
// snapshot doubling and name, and the values handed to the engine at start.
#include <vector>

#include <gtest/gtest.h>

#include "DisplayGrid.h"
#include "EngineStartValues.h"
#include "LiveViewOverlay.h"
#include "LogClock.h"
#include "SnapshotPicture.h"
#include "StationGlobals.h"
#include "UserEntry.h"

namespace grid = display_grid;

TEST(DisplayGrid, StartLayoutIsTheSmallestThatHoldsEveryChannel)
{
    // The pairs sit on both sides of each step: 4 channels fit 4 cells but 5 need 9, and 16 fit 16
    // but 17 need 25. No channels still give one cell.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {4, 4}, {5, 9}, {16, 16}, {17, 25}, {24, 25}};
    for (auto [channels, cells] : cases)
        EXPECT_EQ(grid::LayoutCells(grid::StartLayoutIndex(channels)), cells) << channels;
    // 26 is above the largest layout of 25 cells, and the side falls back to 1.
    EXPECT_EQ(grid::GridSide(26), 1);
}

TEST(DisplayGrid, CellsTileTheAreaExactly)
{
    // 803 and 601 divide evenly by none of the sides 2 to 5, so the leftover pixels must be shared
    // out among the cells.
    for (int side = 1; side <= 5; ++side) {
        long area = 0;
        for (int i = 0; i < side * side; ++i) {
            const grid::CellRect r = grid::Cell(i, side, 8, 48, 803, 601);
            area += long(r.width) * r.height;
            // The last cell of each row has to end on the area's right edge, 8 + 803 = 811, with
            // no strip left over.
            if (i % side == side - 1) {
                EXPECT_EQ(r.left + r.width, 8 + 803);
            }
        }
        EXPECT_EQ(area, 803L * 601);
    }
    // Ten pixels over three columns give widths 4, 3 and 3. Cell 1 therefore starts at 4 and is 3
    // wide, while its row, the first, is 4 high.
    EXPECT_EQ(grid::Cell(1, 3, 0, 0, 10, 10), (grid::CellRect{4, 0, 3, 4}));
}

TEST(DisplayGrid, HitTestRefusesAreasTooSmallForTheGrid)
{
    // Four columns in a width of 3 leave less than one pixel each, so no cell can be named and the
    // answer is -1.
    EXPECT_EQ(grid::CellAt(5, 5, 4, 3, 100), -1);
    // The last pixel of the area, (799, 599), belongs to the last of the 16 cells.
    EXPECT_EQ(grid::CellAt(799, 599, 4, 800, 600), 15);
    EXPECT_EQ(grid::CellAt(805, 620, 3, 800, 600), 8);  // capped at the last column and row
}

TEST(DisplayGrid, MapsKeepTheLastCellEmpty)
{
    const grid::CellMap layout = grid::LayoutMap(24);
    // Cells and channels both count from 0: 24 channels fill cells 0 to 23, and the 25th cell
    // holds -1 for no channel.
    EXPECT_EQ(layout[23], 23);
    EXPECT_EQ(layout[24], -1);
    const grid::CellMap six = grid::LayoutMap(6);
    EXPECT_EQ(six[5], 5);
    EXPECT_EQ(six[6], -1);
}

TEST(DisplayGrid, SequencePagesRunThroughTheChannelsAndStartAgain)
{
    // 20 channels in pages of 9: 1-9, 10-18, 19-20, then the first page again.
    int page = 0;
    std::vector<int> firsts;
    for (int i = 0; i < 4; ++i) {
        firsts.push_back(grid::SequenceMap(20, 9, page)[0]);
        page = grid::NextSequencePage(20, 9, page);
    }
    // The first cell of each page, counted from 0. Page 2 starts at channel 18, and the page after
    // it wraps to 0.
    EXPECT_EQ(firsts, (std::vector<int>{0, 9, 18, 0}));
    const grid::CellMap last = grid::SequenceMap(20, 9, 2);
    EXPECT_EQ(last[1], 19);
    EXPECT_EQ(last[2], -1);
    // Entry 2 is an unused cell of the page and holds -1, but entry 9 lies beyond the page's nine
    // cells and holds 0, which is also a valid channel. Readers must stop at the page size.
    EXPECT_EQ(last[9], 0);
    EXPECT_EQ(grid::NextSequencePage(4, 4, 0), 0);
    // The seconds are held within 3 to 9; 5 passes unchanged.
    for (auto [in, out] : {std::pair{0, 3}, {2, 3}, {5, 5}, {10, 9}})
        EXPECT_EQ(grid::ClampLoopSeconds(in), out);
}

TEST(Snapshot, DoublingAveragesNeighboursAndStaysInsideThePicture)
{
    // 2 x 2 picture, one byte per channel shown for the red channel only.
    const std::vector<uint8_t> src = {0, 0, 0, 100, 0, 0, 50, 0, 0, 201, 0, 0};
    // The filler 7 is none of the expected values, so a checked pixel that was never written shows
    // up.
    std::vector<uint8_t> dst(4 * 4 * 3, 7);
    snapshot::DoublePicture(src.data(), 2, 2, dst.data());
    auto red = [&](int x, int y) { return dst[(y * 4 + x) * 3]; };
    EXPECT_EQ(red(0, 0), 0);
    EXPECT_EQ(red(1, 0), 50);
    EXPECT_EQ(red(0, 1), 25);
    // Even positions copy a source pixel and odd ones average it with the next. Here all four
    // meet: 351 / 4 is 87 in whole numbers.
    EXPECT_EQ(red(1, 1), (0 + 100 + 50 + 201) / 4);
    // Past the last column and row the edge pixel stands in for its neighbours.
    EXPECT_EQ(red(3, 0), 100);
    EXPECT_EQ(red(3, 3), 201);
    EXPECT_EQ(red(2, 3), 201);
}

TEST(Snapshot, UniformPictureDoublesToTheSameColourAtTheExactSize)
{
    std::vector<uint8_t> src(352 * 288 * 3);
    for (std::size_t i = 0; i < src.size(); i += 3) {
        // Three different values reveal swapped or shifted colour bytes.
        src[i] = 10;
        src[i + 1] = 200;
        src[i + 2] = 99;
    }
    // 352 x 288 doubles to 704 x 576. The buffer starts at zero, so a triple left unwritten fails
    // the loop below; the buffer must not be larger than the doubled picture.
    std::vector<uint8_t> dst(snapshot::kBufferBytes, 0);
    snapshot::DoublePicture(src.data(), 352, 288, dst.data());
    for (std::size_t i = 0; i < dst.size(); i += 3)
        ASSERT_TRUE(dst[i] == 10 && dst[i + 1] == 200 && dst[i + 2] == 99) << i;
}

TEST(Snapshot, FileNameAndFolder)
{
    const LogTime t{2009, 3, 5, 14, 22, 7};
    // Date parts are padded to two digits, and channel index 2 appears as 3 in the name.
    EXPECT_EQ(snapshot::FileName("snap", t, "Camera", 2), "snap/2009_03_05_14_22_07_Camera3.bmp");
    EXPECT_EQ(snapshot::ResolveFolder(""), ".");
    EXPECT_EQ(snapshot::ResolveFolder("  "), ".");
    // FileName puts its own slash after the folder, so a trailing one is dropped here. Empty or
    // blank names mean the current folder.
    EXPECT_EQ(snapshot::ResolveFolder("shots/"), "shots");
}

TEST(EngineStart, NetworkQualityAndRemotePtzCommands)
{
    EXPECT_EQ(engine_start::NetVideoQuality(0), 1);
    EXPECT_EQ(engine_start::NetVideoQuality(3), 0);
    EXPECT_EQ(engine_start::NetVideoQuality(9), 1);
    EXPECT_TRUE(engine_start::IsRemotePtzCommand(0));
    EXPECT_TRUE(engine_start::IsRemotePtzCommand(37));
    // 38 directly follows the highest accepted command tested above, and -1 lies just below the
    // lowest.
    for (int refused : {-1, 38, 52, 54, 55, 1000})
        EXPECT_FALSE(engine_start::IsRemotePtzCommand(refused)) << refused;
}

TEST(EngineStart, NetUsersAreCutToTheFieldAndFreeOrEmptyOnesGetNoRight)
{
    UserEntry admin;
    admin.name = "admin";
    admin.password = wxString('x', 40);
    admin.rights[UserEntry::Net] = true;
    const auto fields = engine_start::MakeNetUser(admin);
    EXPECT_STREQ(fields.name.data(), "admin");
    // The 40 characters are cut to 31, and the text still ends in a terminating zero.
    EXPECT_EQ(std::string(fields.password.data()).size(), 31u);
    EXPECT_EQ(fields.right, 1);

    UserEntry free;
    free.rights[UserEntry::Net] = true;
    // The right is ticked, but an entry without name and password gets none.
    EXPECT_EQ(engine_start::MakeNetUser(free).right, 0);
    UserEntry noPassword = admin;
    noPassword.password.clear();
    // A copy of the admin differing only in the password shows that an empty password alone
    // removes the right.
    EXPECT_EQ(engine_start::MakeNetUser(noPassword).right, 0);

    // 31 bytes never end inside a character: 16 two-byte letters give 30 bytes.
    const auto cut = engine_start::FixedField(wxString(wxUniChar(0xE9), 16));
    EXPECT_EQ(std::string(cut.data()).size(), 30u);
}

TEST(StationGlobals, ChannelCountStaysWithinTheTables)
{
    EXPECT_EQ(StationChannelCount(-3), 0);
    EXPECT_EQ(StationChannelCount(16), 16);
    // 24 is the upper limit; a larger count is cut to it, and a negative one becomes 0.
    EXPECT_EQ(StationChannelCount(32), 24);
}

namespace {

// Shared by the overlay tests: a 2 x 2 grid with a plain named cell, a selected named cell, an
// unnamed channel and a cell without a channel.
live_overlay::State FourCellState()
{
    live_overlay::State state;
    state.screenCount = 4;
    state.cellMap = grid::LayoutMap(3);  // the fourth cell has no channel
    state.selectedCell = 1;
    state.names[0] = "Gate";
    state.names[1] = "Yard";
    state.names[2] = "";  // a channel without a name
    state.normal = 0x0000ff;
    state.selected = 0x00ff00;
    return state;
}

}  // namespace

// Both painters draw from this description, so the frames, the names, their places and their
// colours are the same in every display mode.
TEST(LiveViewOverlay, DescribesEachCellsFrameAndTheNamesOfItsChannel)
{
    using Kind = live_overlay::Item::Kind;
    std::vector<live_overlay::Item> items;
    live_overlay::Describe(FourCellState(), 8, 4, 200, 100, items);
    // A cell's name comes directly before its frame, so the order is Gate, frame, Yard, frame,
    // frame, frame.
    ASSERT_EQ(items.size(), 6u);  // two names, four frames
    EXPECT_EQ(items[0].kind, Kind::Name);
    EXPECT_EQ(*items[0].text, "Gate");
    EXPECT_EQ(items[0].x, 8 + live_overlay::kNameInset);
    EXPECT_EQ(items[0].y, 4 + live_overlay::kNameInset);
    EXPECT_EQ(items[0].colour, 0x0000ffu);
    EXPECT_EQ(items[1].kind, Kind::Frame);
    EXPECT_EQ(items[1].rect, grid::Cell(0, 2, 8, 4, 200, 100));
    // Outside the selection only the name takes the normal colour; the frame is grey.
    EXPECT_EQ(items[1].colour, live_overlay::kFrameGrey);
    // The selected cell: name and frame in the selected colour.
    EXPECT_EQ(*items[2].text, "Yard");
    // The area is 200 wide in two columns, so the second cell starts 100 to the right of the
    // first.
    EXPECT_EQ(items[2].x, 8 + 100 + live_overlay::kNameInset);
    EXPECT_EQ(items[2].colour, 0x00ff00u);
    EXPECT_EQ(items[3].rect, grid::Cell(1, 2, 8, 4, 200, 100));
    EXPECT_EQ(items[3].colour, 0x00ff00u);
    // An unnamed channel and a cell without a channel: frames only.
    EXPECT_EQ(items[4].kind, Kind::Frame);
    EXPECT_EQ(items[5].kind, Kind::Frame);
    EXPECT_EQ(items[5].rect, grid::Cell(3, 2, 8, 4, 200, 100));
}

TEST(LiveViewOverlay, SingleViewShowsOnlyTheSelectedChannelsName)
{
    live_overlay::State state = FourCellState();
    state.singleView = true;
    std::vector<live_overlay::Item> items;
    live_overlay::Describe(state, 8, 4, 200, 100, items);
    // One item only: the single view has no frame, and the name sits at the corner of the whole
    // area instead of its grid cell.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(*items[0].text, "Yard");
    EXPECT_EQ(items[0].x, 8 + live_overlay::kNameInset);
    EXPECT_EQ(items[0].y, 4 + live_overlay::kNameInset);
    EXPECT_EQ(items[0].colour, 0x00ff00u);
    state.selectedCell = -1;
    // The list still holds the item from the call before. It must come back empty, so Describe
    // replaces the contents rather than adding to them.
    live_overlay::Describe(state, 0, 0, 200, 100, items);
    EXPECT_TRUE(items.empty());
}
