/*
 * Steps the preset tour by hand, one Tick per simulated second, and records at which tick each
 * preset is called. The test changes the shared camera state directly between ticks, and the tour
 * picks the changes up.
 */
#include "PtzTour.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(PtzTour, StepsTourPresetsByStayTime) {
    PtzProtocolTable table;
    table.Load(DVR_SHIPPED_CONFIG "/ptz");
    std::array<CameraPtzState, kPtzCameras> state;
    std::vector<std::pair<int, int>> calls;  // (tick, preset)
    int tick = 0;
    PtzTour tour(table, state, [] { return 4; }, [&](int cam, int preset) {
        EXPECT_EQ(cam, 1);
        calls.emplace_back(tick, preset);
    });
    auto& s = state[1];
    s.protocolIndex = table.IndexOf("D-Dome");
    s.presets[3].inUse = 1, s.presets[3].inTour = 1, s.presets[3].stayTime = 5;
    s.presets[7].inUse = 1, s.presets[7].inTour = 1, s.presets[7].stayTime = 10;
    s.presets[9].inTour = 1;  // in the tour but not in use: never called
    for (tick = 1; tick <= 3; ++tick) EXPECT_EQ(tour.Tick(), 1000) << "tour switch off";
    EXPECT_TRUE(calls.empty());
    s.tour = 1;
    std::vector<int> sleeps;
    for (tick = 1; tick <= 20; ++tick) sleeps.push_back(tour.Tick());
    // The first call comes at tick 2. Preset 3 stays 5 ticks, so 7 follows at tick 7; that stays
    // 10, so 3 returns at tick 17.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 3}, {7, 7}, {17, 3}}));
    EXPECT_EQ(sleeps[1], 970) << "a call shortens the next sleep";
    EXPECT_EQ(sleeps[2], 1000);

    // Preset 32 is followed by preset 1; switching off and on continues after the last one.
    calls.clear();
    s.presets[3].inTour = 0;
    s.presets[7].stayTime = 1;
    s.presets[32].inUse = 1, s.presets[32].inTour = 1, s.presets[32].stayTime = 0;
    s.presets[1].inUse = 1, s.presets[1].inTour = 1, s.presets[1].stayTime = 1;
    s.tour = 0;
    tour.Tick();
    s.tour = 1;
    for (tick = 1; tick <= 5; ++tick) tour.Tick();
    // Preset 3 was called last, so the search resumes at 7. A stay time of 0 still lasts one tick:
    // 32 at tick 3, then 1 at tick 4.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 7}, {3, 32}, {4, 1}, {5, 7}}));
}
