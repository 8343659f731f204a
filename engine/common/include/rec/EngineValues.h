#pragma once
#include <atomic>
#include <cstdint>

#include "VideoStandard.h"

namespace rec {

// The engine-wide values every part of the engine reads: set by initialisation and board
// discovery before any worker starts, and by the two range setters.
struct EngineValues {
    std::atomic<int32_t> standard{KVL_STANDARD_PAL};
    std::atomic<int32_t> width{KvlPictureSizeOf(KVL_STANDARD_PAL).width};
    std::atomic<int32_t> height{KvlPictureSizeOf(KVL_STANDARD_PAL).height};
    std::atomic<int32_t> lumaSize{KvlPictureSizeOf(KVL_STANDARD_PAL).width * KvlPictureSizeOf(KVL_STANDARD_PAL).height};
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
