/*
 * Holds the shared values' initial settings and bounds the engine's count: 32 becomes 24.
 */
#include "StationGlobals.h"

#include <algorithm>

int ChannelCount = 0;
int VideoStandard = 1;
int VideoMode = 0;
MainLayout* g_mainLayout = nullptr;

int StationChannelCount(int engineChannels)
{
    return std::clamp(engineChannels, 0, kStationMaxChannels);
}
