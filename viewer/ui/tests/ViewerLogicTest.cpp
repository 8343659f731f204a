#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kvlie/ViewerLogic.h"
#include "fmt/HncsProtocol.h"
#include "kvlres/ResourceIds.h"

namespace {
using namespace kvlie;
using namespace kvlres;

TEST(CellSelection, IntegerDivisionAtBordersAndEdges) {
    // 4-cell layout of 704 x 576.
    EXPECT_EQ(CellAt(0, 0, 704, 576, 2), 0);
    EXPECT_EQ(CellAt(703, 0, 704, 576, 2), 1);
    EXPECT_EQ(CellAt(0, 575, 704, 576, 2), 2);
    EXPECT_EQ(CellAt(703, 575, 704, 576, 2), 3);
    EXPECT_EQ(CellAt(352, 288, 704, 576, 2), 3);
    EXPECT_EQ(CellAt(704, 576, 704, 576, 4), 15);  // a point on the far edge stays inside
}

TEST(ZoomMapTest, SelectedChannelComesFirst) {
    auto map = ZoomMap(5);
    EXPECT_EQ(map[0], 5);
    EXPECT_EQ(map[5], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(ZoomMap(0), IdentityMap());
}

TEST(StationNamesTest, FiveEntriesReplaceByAddress) {
    StationNames names;
    names.Set(0, "ignored");
    for (uint32_t a = 1; a <= 5; ++a) names.Set(a, "s" + std::to_string(a));
    names.Set(6, "no room");
    names.Set(3, "renamed");
    EXPECT_EQ(names.Get(3), "renamed");
    EXPECT_EQ(names.Get(6), "");
    EXPECT_EQ(names.Get(0), "");
}

TEST(PageUrl, DdnsNamesPrefillTheHost) {
    EXPECT_EQ(HostFromPageUrl("http://Shop1.ddns.example/index.htm", "ddns.example", "old"), "shop1.ddns.example");
    EXPECT_EQ(HostFromPageUrl("http://www.ddns.example/", "ddns.example", "old"), "old");
    EXPECT_EQ(HostFromPageUrl("http://192.168.1.5/", "ddns.example", "old"), "old");
    EXPECT_EQ(HostFromPageUrl("", "ddns.example", "old"), "old");
}

TEST(HostRouteTest, DdnsNameLengthRules) {
    EXPECT_EQ(RouteForHost("192.168.1.5", "ddns.example").kind, HostRoute::Resolve);
    auto ok = RouteForHost("shop1.ddns.example", "ddns.example");
    EXPECT_EQ(ok.kind, HostRoute::Ddns);
    EXPECT_EQ(ok.deviceName, "shop1");
    EXPECT_EQ(RouteForHost("abcdefghijkl.ddns.example", "ddns.example").kind, HostRoute::Ddns);     // 12
    EXPECT_EQ(RouteForHost("abcdefghijklm.ddns.example", "ddns.example").kind, HostRoute::Refuse);  // 13
    EXPECT_EQ(RouteForHost(".ddns.example", "ddns.example").kind, HostRoute::Refuse);
    // Five ideographs are 15 UTF-8 bytes: more than the service can hold.
    EXPECT_EQ(RouteForHost("\u4e00\u4e01\u4e02\u4e03\u4e04.ddns.example", "ddns.example").kind, HostRoute::Refuse);
    EXPECT_EQ(RouteForHost("\u4e00\u4e01\u4e02\u4e03.ddns.example", "ddns.example").kind, HostRoute::Ddns);
}

// The shipped defaults name the DDNS service by address and use the same text as the domain:
// dotted addresses, the service's own name and names outside the domain are connected to
// directly; only names under the domain are looked up.
TEST(HostRouteTest, AddressesAndNamesOutsideTheDomainAreConnectedDirectly) {
    const struct {
        const char* host;
        const char* domain;
        HostRoute::Kind kind;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", HostRoute::Resolve},
        {"localhost", "127.0.0.1", HostRoute::Resolve},
        {"ddns.example", "ddns.example", HostRoute::Resolve},
        {"station.lan", "ddns.example", HostRoute::Resolve},
        {"shop1.127.0.0.1", "127.0.0.1", HostRoute::Ddns},
        {"shop1.ddns.example", "ddns.example", HostRoute::Ddns},
    };
    for (const auto& c : cases) EXPECT_EQ(RouteForHost(c.host, c.domain).kind, c.kind) << c.host << " under " << c.domain;
}

TEST(LoginResults, MessageStrings) {
    const std::pair<int, int> cases[] = {{0, 0},
                                         {60004, IDS_LOGIN_ALREADY},
                                         {60005, IDS_LOGIN_NO_FREE_SLOT},
                                         {60007, IDS_LOGIN_NORM_MISMATCH},
                                         {60024, IDS_LOGIN_UNKNOWN_USER},
                                         {60025, IDS_LOGIN_BAD_PASSWORD},
                                         {60026, IDS_LOGIN_USER_DISABLED},
                                         {60029, IDS_LOGIN_ADDRESS_LOCKED},
                                         {60034, IDS_LOGIN_HELD},
                                         {60028, IDS_LOGIN_FAILED},
                                         {60006, IDS_CONNECT_FAILED},
                                         {60010, IDS_CONNECT_FAILED}};
    for (auto [result, id] : cases) EXPECT_EQ(LoginResultString(result), id) << result;
}

namespace ptz = rec::hncs::ptz;

struct PtzFixture {
    bool live = true;
    std::vector<std::pair<int, int>> sent;
    PtzLogic logic{[this] { return live; }, [this](int cell, int cmd) { sent.emplace_back(cell, cmd); }};
};

TEST(PtzPanel, HoldKeysSendAStopForEverySentPress) {
    PtzFixture f;
    f.logic.Press(IDC_PTZ_UP);
    f.logic.Release(IDC_PTZ_UP);
    EXPECT_EQ(f.sent, (std::vector<std::pair<int, int>>{{0, ptz::kUp.press}, {0, ptz::kUp.release}}));
    f.sent.clear();
    f.live = false;  // playback cell: nothing either way
    f.logic.Press(IDC_PTZ_UP);
    f.logic.Release(IDC_PTZ_UP);
    EXPECT_TRUE(f.sent.empty());
    f.live = true;
    f.logic.Press(IDC_PTZ_LEFT);
    f.logic.Press(IDC_PTZ_ZOOM_IN);
    f.live = false;  // the cell emptied while the keys were held
    f.logic.Release(IDC_PTZ_LEFT);
    f.logic.Release(IDC_PTZ_ZOOM_IN);
    EXPECT_EQ(f.sent,
              (std::vector<std::pair<int, int>>{{0, ptz::kLeft.press}, {0, ptz::kZoomIn.press}, {0, ptz::kLeft.release}}));
}

TEST(PtzPanel, TogglesKeepTheirStatePerCell) {
    PtzFixture f;
    EXPECT_TRUE(f.logic.Toggle(IDC_PTZ_AUTO, true));
    EXPECT_EQ(f.sent.back(), std::make_pair(0, ptz::kAuto.on));
    auto other = f.logic.SelectCell(1, MODE_LIVE, CELL_SHOWING);
    EXPECT_TRUE(other.apply);
    EXPECT_FALSE(other.values[0]);
    auto back = f.logic.SelectCell(0, MODE_LIVE, CELL_SHOWING);
    EXPECT_TRUE(back.values[0]);
    EXPECT_FALSE(f.logic.SelectCell(2, MODE_LIVE, CELL_EMPTY).apply);  // live but empty: unchanged
    auto playback = f.logic.SelectCell(3, MODE_PLAYBACK, CELL_SHOWING);
    EXPECT_TRUE(playback.apply);
    EXPECT_FALSE(playback.values[0]);
    f.sent.clear();
    f.logic.SelectCell(0, MODE_LIVE, CELL_SHOWING);
    EXPECT_TRUE(f.logic.Toggle(IDC_PTZ_SPARE, true));  // the spare toggle only changes its look
    EXPECT_TRUE(f.sent.empty());
    f.live = false;
    EXPECT_FALSE(f.logic.Toggle(IDC_PTZ_WIPER, true));  // jumps back
    EXPECT_TRUE(f.sent.empty());
}

// The tree's look at a station's link. A station that ended the session while it stayed up is
// logged in again within one keep-alive pass, so its lost state may never be seen: the count of
// logins again still tells, at whichever look comes next.
TEST(LinkNewsTest, ALoginAgainIsToldEvenWhenTheLostStateWasNeverSeen) {
    struct Case {
        const char* what;
        bool shownLost;
        int state;
        uint32_t seen, now;
        LinkNews news;
    } cases[] = {
        {"linked as before", false, 1, 3, 3, LinkNews::None},
        {"lost", false, 2, 0, 0, LinkNews::Lost},
        {"lost, already shown", true, 2, 0, 0, LinkNews::None},
        {"back after shown lost", true, 1, 0, 1, LinkNews::Back},
        {"back after shown lost, dropped once more meanwhile", true, 1, 0, 2, LinkNews::Back},
        {"dropped and logged in again between two looks", false, 1, 0, 1, LinkNews::Dropped},
        {"dropped twice between two looks", false, 1, 4, 6, LinkNews::Dropped},
        {"dropped, then lost for good before the look", false, 2, 0, 1, LinkNews::Lost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewsOfLink(c.shownLost, c.state, c.seen, c.now), c.news) << c.what;
}

TEST(Osd, LabelsFramesAndNoVideoText) {
    OsdState state;
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) state.cells[static_cast<size_t>(i)].cellIndex = i;
    state.labels.fill(1);
    state.cells[1].state = CELL_SHOWING;
    state.cells[1].channel = 2;
    state.cells[1].address = 7;
    state.names.Set(7, "shop");
    state.cells[2].state = CELL_SHOWING;
    state.labels[2] = 0;
    state.selected = 1;
    plat::Dc dc;
    DrawOsd(dc, {0, 0, 704, 576}, state, [](int) { return ::SYSTEMTIME{}; }, "No video");
    std::vector<std::string> texts;
    int rectangles = 0, redRectangles = 0;
    for (const auto& op : dc.Ops()) {
        if (op.kind == plat::DrawOp::Kind::Text) texts.push_back(op.text);
        if (op.kind == plat::DrawOp::Kind::Rectangle) {
            ++rectangles;
            if (op.penColour == plat::MakeColorRef(255, 0, 0)) {
                ++redRectangles;
                EXPECT_EQ(op.rect.left, 352);
            }
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Cam03 shop", "No video"}));  // cell 2's labels are off
    EXPECT_EQ(rectangles, 4);
    EXPECT_EQ(redRectangles, 1);
}

// A lost station's words stand in every cell that showed it, in yellow, from the moment it is
// known lost: in a cell already closed, and in place of the labels of one still open.
TEST(Osd, LostStationWordsReplaceTheLabelsOfOpenAndClosedCells) {
    OsdState state;
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) state.cells[static_cast<size_t>(i)].cellIndex = i;
    state.labels.fill(1);
    for (int i = 0; i < 3; ++i) {
        state.cells[static_cast<size_t>(i)].state = CELL_SHOWING;
        state.cells[static_cast<size_t>(i)].address = 7;
        state.cells[static_cast<size_t>(i)].channel = i;
    }
    state.cells[3].state = CELL_EMPTY;  // closed already
    state.names.Set(7, "shop");
    for (int i : {0, 1, 3}) state.notes[static_cast<size_t>(i)] = {7, "Link to shop lost", "No answer since 10:00:00"};
    plat::Dc dc;
    DrawOsd(dc, {0, 0, 704, 576}, state, [](int) { return ::SYSTEMTIME{}; }, "No video");
    std::vector<std::pair<std::string, bool>> texts;  // the text, and whether it is drawn in yellow
    for (const auto& op : dc.Ops())
        if (op.kind == plat::DrawOp::Kind::Text) texts.emplace_back(op.text, op.textColour == plat::MakeColorRef(255, 255, 0));
    using T = std::pair<std::string, bool>;
    EXPECT_EQ(texts, (std::vector<T>{{"Link to shop lost", true}, {"No answer since 10:00:00", true},
                                     {"Link to shop lost", true}, {"No answer since 10:00:00", true},
                                     {"Cam03 shop", false}, {"No video", false},  // cell 2: no note
                                     {"Link to shop lost", true}, {"No answer since 10:00:00", true}}));
}

// In the 16-cell layout a cell is narrower than a line of the words: they wrap at spaces, every
// line standing whole inside its cell, and no word is lost.
TEST(Osd, LostStationWordsWrapToStandWholeInNarrowCells) {
    OsdState state;
    state.grid = 4;
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        state.cells[static_cast<size_t>(i)].cellIndex = i;
        state.cells[static_cast<size_t>(i)].state = CELL_SHOWING;
        state.notes[static_cast<size_t>(i)] = {7, "Link to 127.0.0.1 lost", "No answer since 20:19:21"};
    }
    const plat::Rect area{0, 0, 562, 460};
    const int cellWidth = area.Width() / 4;
    plat::Dc dc;
    DrawOsd(dc, area, state, [](int) { return ::SYSTEMTIME{}; }, "No video");
    std::string cellZero;
    int lines = 0;
    for (const auto& op : dc.Ops()) {
        if (op.kind != plat::DrawOp::Kind::Text) continue;
        const int right = (op.x / cellWidth + 1) * cellWidth;
        EXPECT_LE(op.x + plat::text::Measure(op.text, op.font).width, right) << op.text;
        if (op.x < cellWidth && op.y < area.Height() / 4) {
            cellZero += (cellZero.empty() ? "" : " ") + op.text;
            ++lines;
        }
    }
    EXPECT_EQ(cellZero, "Link to 127.0.0.1 lost No answer since 20:19:21");
    EXPECT_GT(lines, 2);

    // Lines kept from frame to frame are the ones wrapped afresh, for cells that widen, narrow
    // and get other words.
    const auto texts = [&](int width, OsdTexts* kept) {
        plat::Dc drawn;
        DrawOsd(drawn, {0, 0, width, 460}, state, [](int) { return ::SYSTEMTIME{}; }, "No video", kept);
        std::vector<std::string> all;
        for (const auto& op : drawn.Ops())
            if (op.kind == plat::DrawOp::Kind::Text) all.push_back(op.text);
        return all;
    };
    OsdTexts kept;
    EXPECT_EQ(texts(562, &kept), texts(562, nullptr));
    EXPECT_EQ(texts(1124, &kept), texts(1124, nullptr));
    state.notes[5].second = "No answer since 2026-12-16 20:19:21";
    EXPECT_EQ(texts(562, &kept), texts(562, nullptr));
}

TEST(Osd, WrappingKeepsEveryWordAndBreaksOnlyAtSpaces) {
    const plat::FontSpec font;
    struct Case {
        std::string text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 100, {}},
        {"No answer since 20:19:21", 10000, {"No answer since 20:19:21"}},
        {"No answer since 20:19:21", 1, {"No", "answer", "since", "20:19:21"}},  // a word wider stands alone
        {"  two   spaces ", 10000, {"two spaces"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapToWidth(c.text, c.width, font), c.lines) << c.text << " in " << c.width;
    const auto wide = WrapToWidth("Link to 127.0.0.1 lost", plat::text::Measure("Link to", font).width, font);
    EXPECT_EQ(wide, (std::vector<std::string>{"Link to", "127.0.0.1", "lost"}));
}

// Texts kept from frame to frame are the ones formatted afresh, whatever changed in between:
// a channel, a name, the second of the time (not its milliseconds), a picture gone.
TEST(Osd, KeptTextsMatchTextsFormattedAfresh) {
    OsdState state;
    state.grid = 2;
    state.labels.fill(1);
    for (int i = 0; i < MAX_VIEW_CELLS; ++i) {
        state.cells[static_cast<size_t>(i)].cellIndex = i;
        state.cells[static_cast<size_t>(i)].state = CELL_SHOWING;
        state.cells[static_cast<size_t>(i)].channel = i;
        state.cells[static_cast<size_t>(i)].address = 7;
        state.cells[static_cast<size_t>(i)].channel = i;
    }
    state.names.Set(7, "shop");
    ::SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 16;
    time.wHour = 14;
    time.wSecond = 1;
    const auto texts = [&](OsdTexts* kept) {
        plat::Dc dc;
        DrawOsd(dc, {0, 0, 704, 576}, state, [&](int cell) { return cell == 3 ? ::SYSTEMTIME{} : time; }, "No video",
                kept);
        std::vector<std::string> out;
        for (const auto& op : dc.Ops())
            if (op.kind == plat::DrawOp::Kind::Text) out.push_back(op.text);
        return out;
    };
    OsdTexts kept;
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] { time.wMilliseconds = 500; },
        [&] { time.wSecond = 2; },
        [&] { state.cells[0].channel = 11; },
        [&] { state.names.Set(7, "a much longer station name"); },
        [&] { state.cells[1].address = 9; },
        [&] { time = {}; },
        [&] { state.zoomed = true; },
        [&] { state.selected = 2; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        EXPECT_EQ(texts(&kept), texts(nullptr)) << "change " << i;
    }
    EXPECT_EQ(texts(&kept).front(), "Cam03 a much longer station name");
}

}  // namespace
