/*
 * Derives the picture width, height and luma size from a standard of 0 or 1, and holds the one
 * process-wide set of values, constructed on the first call of Engine().
 */
#include "rec/EngineValues.h"

#include "VideoStandard.h"

namespace rec {

bool EngineValues::SetStandard(int32_t newStandard) {
    if (newStandard != 0 && newStandard != 1) return false;
    standard = newStandard;
    width = KvlPictureSizeOf(newStandard).width;
    height = KvlPictureSizeOf(newStandard).height;
    lumaSize = width * height;
    return true;
}

void EngineValues::Reset() {
    SetStandard(1);
    channelCount = 0;
    preRecordSeconds = 3;
    recordFileMinutes = 5;
}

EngineValues& Engine() {
    static EngineValues values;
    return values;
}

}  // namespace rec
