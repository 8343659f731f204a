#include "rec/EngineValues.h"

namespace rec {

bool EngineValues::SetStandard(int32_t newStandard) {
    if (newStandard != 0 && newStandard != 1) return false;
    standard = newStandard;
    width = 352;
    height = newStandard == 1 ? 288 : 240;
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
