#pragma once
#include <atomic>
#include <cstdint>

namespace rec {

// The engine-wide values every part of the engine reads: set by initialisation and board
// discovery before any worker starts, and by the two range setters.
struct EngineValues {
    std::atomic<int32_t> standard{1};
    std::atomic<int32_t> width{352};
    std::atomic<int32_t> height{288};
    std::atomic<int32_t> lumaSize{352 * 288};
    std::atomic<int32_t> channelCount{0};
    std::atomic<int32_t> preRecordSeconds{3};
    std::atomic<int32_t> recordFileMinutes{5};

    int32_t PictureSize() const { return lumaSize * 3 / 2; }
    int32_t FramesPerSecond() const { return standard == 0 ? 30 : 25; }
    // Sets standard, width, height and luma size; false for a standard other than 0 or 1.
    bool SetStandard(int32_t newStandard);
    void Reset();
};

EngineValues& Engine();

}  // namespace rec
