#pragma once

#include <optional>

#include <wx/string.h>

// The engine's log events as its log callback delivers them (payloads little-endian).
enum EngineLogEventCode : int {
    EngineLogVideoState = 1501,    // {int32 channel from 0, int32 video word: nonzero present, 0 lost}
    EngineLogDiskRecycled = 1502,  // {int32 0, int32 free megabytes, int32 recordings deleted, int32 their day YYYYMMDD}
    EngineLogNetLogin = 1503,      // {int32 1, 20 x int16 name bytes widened with sign, uint32 IPv4 address}
    EngineLogDiskFault = 1504,     // {int32 reason (1 write failed, 2 drive vanished, 3 no usable drive,
                                   //  4 recycling cannot help), int32 drive letter, or free megabytes;
                                   //  5 day index damaged: YYYYMMDDCC; 6 files set aside: letter | count << 8;
                                   //  7 index entry not written: camera from 1; 8 folder not
                                   //  made: letter, 0 the index folder; 9 recording not deleted: letter;
                                   //  10 disk check not started: 0; 11 a drive full, recording moves:
                                   //  letter | next letter << 8; 12 recording resumed: letter;
                                   //  20 files a crash left open finished: letter | count << 8, then
                                   //  int32 seconds lost, int32 YYYYMMDD, int32 HHMMSS of the last
                                   //  recorded instant; 21 closed files cut short mended: letter | count << 8}
    // Remote logins throttled: {int32 what, the name and address as in a net login, int32 value}.
    // What 1: an address locked for value seconds, the name last tried (empty unless a user's);
    // what 2: value wrong passwords for a user name, whose password checks are spaced out now.
    EngineLogNetLocked = 1505,
    // A port for viewers: {int32 state (1 cannot be bound, 2 bound after all), int32 port}
    EngineLogNetPort = 1506,
    // A viewer dropped because it stopped reading its stream: the name and address as in a net login
    EngineLogNetDropped = 1507,
    // The file of addresses that logged in: {int32 state (1 cannot be saved, 2 saved after all,
    // 3 damaged and set aside), int32 errno}
    EngineLogNetTrustFile = 1508,
    // A camera's pictures are not recorded: {int32 reason (1 not of the standard's size, 2 not
    // coded), int32 camera from 1, then errno and what failed as a disk fault's}
    EngineLogRecordFault = 1509,
    // Pictures not taken: {int32 reason (1 a board's capture not started: board from 1; 2 a
    // camera not opened, 3 its network stream not started: camera from 1), int32 number}
    EngineLogCaptureFault = 1510,
    // The clock stepped while cameras recorded: {int32 seconds, forward positive, int32 0}
    EngineLogClockStep = 1511,
    // A viewer's session ended because another stream connection came from its address as its
    // own was paired: the name and address as in a net login
    EngineLogNetPairingDoubtful = 1520,
    // The DDNS service's answer to the station's logon: {int32 state (1 refused, 2 accepted
    // again), int32 detail}
    EngineLogDdnsLogon = 1523,
};

// A disk fault of reasons 8 (folder not made) and 9 (recording not deleted) and a record fault
// go on with {int32 errno; char where[240]: the operation and the path, NUL-terminated}; disk
// faults 1 to 4, 11 and 12 with errno 0 and where saying why and whether recording goes on.
constexpr int kFaultErrnoOffset = 8;
constexpr int kFaultWhereOffset = 12;
constexpr int kFaultWhereBytes = 240;

constexpr int kNetLoginNameUnits = 20;
constexpr int kNetLoginPayloadBytes = 4 + 2 * kNetLoginNameUnits + 4;

struct NetLoginEvent {
    wxString userName;
    wxString clientAddress;  // dotted quad
};

// The row an engine event becomes: an event-log code and its value text.
struct EngineLogRow {
    int eventCode = 0;
    wxString value;
};

// Reads a net-login payload (or the name and address of a net-lock payload). The engine widens each name byte with its sign, so only the low
// byte of each unit is kept and the bytes are read as UTF-8 (Latin-1 when they are not UTF-8).
NetLoginEvent DecodeNetLogin(const void* payload);

// Turns one engine event into a row; no row for other codes or a missing payload.
std::optional<EngineLogRow> TranslateEngineLogEvent(int engineCode, const void* payload);
