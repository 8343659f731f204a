#pragma once

class MainLayout;

// The station's per-camera tables hold this many channels; the station serves at most these.
constexpr int kStationMaxChannels = 24;

// Process-wide values fixed during start-up and read-only afterwards.
extern int ChannelCount;   // channels the engine reports, at most kStationMaxChannels
extern int VideoStandard;  // 0 NTSC, 1 PAL
extern int VideoMode;      // display mode 0..3
extern MainLayout* g_mainLayout;

// The channel count the station works with for what the engine reports: never negative and
// never more than its tables hold.
int StationChannelCount(int engineChannels);
