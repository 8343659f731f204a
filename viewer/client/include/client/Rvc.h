#pragma once
// The viewer's flat client library. Every function returns 0 or an RvcResult code; none shows a
// message. Stations are named by their IPv4 address in network byte order; cells by 0..24.
// Call RvcInit first and RvcExit last; RvcInitDisplay after RvcInit, RvcExitDisplay before RvcExit.
#include <cstddef>
#include <cstdint>

#include "client/RvcResult.h"
#include "plat/SystemTime.h"
#include "plat/VideoWindow.h"
#include "render/DisplayEngine.h"

// Life cycle and display.
int RvcInit(int norm);  // 1 PAL, 0 NTSC
int RvcExit();
int RvcInitDisplay(plat::VideoWindow* window, int videoMode);  // 0 overlay, other values off-screen
int RvcExitDisplay();
int RvcSetLayout(int cellCount, const int* cellMap);  // cellCount entries: decoding channel per tile, -1 none
int RvcStartRender();
int RvcStopRender();
int RvcSetDrawCallback(kvl::RvcDrawFn fn, void* context);
int RvcSetCellCount(int count);
int RvcGetCellCount(int* count);
int RvcGetVideoSize(int* width, int* height);

// Stations.
int RvcLogin(uint32_t ip, const char* user, const char* password, uint16_t transportPort, uint16_t controlPort);
int RvcOpenChannel(uint32_t ip, int channel, int cell);
int RvcCloseChannel(uint32_t ip, int channel, int cell);
int RvcSearchRecords(uint32_t ip, int channel, const SYSTEMTIME* day, int searchType);  // 1 hours, 2 records
int RvcGetRecordCount(uint32_t ip, int channel, int* count);
int RvcGetRecordHours(uint32_t ip, int channel, uint8_t hours[24]);
// "%c:\ %02d:%02d:%02d" of a record of the last records search.
int RvcGetRecordItem(uint32_t ip, int channel, int index, char* text, size_t size);
// The record's start as RvcStartPlayback takes it (drive letter in the day-of-week field).
int RvcGetRecordTime(uint32_t ip, int channel, int index, SYSTEMTIME* recordTime);
int RvcStartPlayback(uint32_t ip, int channel, const SYSTEMTIME* recordTime, int cell);
int RvcStopPlayback(uint32_t ip, int channel, const SYSTEMTIME* recordTime, int cell);
int RvcGetChannelCount(uint32_t ip, int* count);
int RvcGetLinkState(uint32_t ip, int* state);  // 1 linked, 2 link lost
// *lost 1 while the link is lost, with the local time the station was last heard of in *since;
// else 0 and a zero time.
int RvcGetLinkLost(uint32_t ip, int* lost, SYSTEMTIME* since);
// How often the viewer logged in to the station again by itself since its login (each time the
// station's cells were reset).
int RvcGetReconnectCount(uint32_t ip, uint32_t* count);
// After RVC_E_ADDRESS_LOCKED or RVC_E_LOGIN_HELD: the seconds the station asked to wait.
int RvcGetLoginRetrySeconds(int* seconds);

// Cells (cells outside 0..24 are ignored).
int RvcSetRecord(int cell, int on);
int RvcIsRecording(int cell, int* on);
int RvcSetRecordPath(int cell, const char* folder);
// *failed 1 once after the cell's local recording could not be opened, written or closed (it
// has stopped then), with the file's path; the fault is taken, so the next call gives 0.
int RvcTakeRecordFault(int cell, int* failed, char* path, size_t size);
// 352 x height 24-bit bottom-up rows into pixels (352 x 3 x height bytes), and the picture's time.
int RvcGetSnapshot(int cell, uint8_t* pixels, SYSTEMTIME* time);
// Saves the cell's picture as a BMP in the folder; *saved is 1 when written, 0 when the folder
// does not exist (the caller tells the user), -1 when writing failed. The path written goes to
// path when given.
int RvcSaveSnapshot(int cell, const char* folder, int* saved, char* path, size_t pathSize);
int RvcGetFrameTime(int cell, SYSTEMTIME* time);
int RvcIsPlaybackEnd(int cell, int* ended);
int RvcPtzControl(int cell, int code, int param1, int param2);

// Names and DDNS.
int RvcAddressToString(uint32_t ip, char* text, size_t size);
int RvcResolveHost(const char* host, uint32_t* ip);
int RvcDdnsQuery(const char* server, uint16_t udpPort, const char* deviceName, uint32_t* ip, uint16_t* transportPort,
                 uint16_t* controlPort);
// The DDNS service's TCP port (default 9202) and its answer time-out (default 2000 ms).
int RvcSetDdnsOptions(uint16_t tcpPort, uint32_t timeoutMs);
