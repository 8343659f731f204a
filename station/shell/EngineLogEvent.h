#pragma once

#include <optional>

#include <wx/string.h>

#include "Recbase.h"

// The engine's log events as its log callback delivers them (payloads little-endian), named
// for the station; the codes are Recbase.h's.
enum EngineLogEventCode : int {
    EngineLogVideoState = KVL_LOG_VIDEO_STATE,      // {int32 channel from 0, int32 video word: nonzero present, 0 lost}
    EngineLogDiskRecycled = KVL_LOG_DISK_RECYCLED,  // {int32 0, int32 free megabytes, int32 recordings deleted,
                                                    //  int32 their day YYYYMMDD}
    EngineLogNetLogin = KVL_LOG_NET_LOGIN,          // {int32 1, 20 x int16 name bytes widened with sign, uint32 IPv4}
    EngineLogDiskFault = KVL_LOG_DISK_FAULT,        // {int32 reason, int32 detail, ...}: DiskFaultText.h's table
    // Remote logins throttled: {int32 what, the name and address as in a net login, int32 value}.
    // What 1: an address locked for value seconds, the name last tried (empty unless a user's);
    // what 2: value wrong passwords for a user name, whose password checks are spaced out now.
    EngineLogNetLocked = KVL_LOG_NET_LOCKED,
    EngineLogNetPort = KVL_LOG_NET_PORT,              // {int32 KVL_NET_PORT_*, int32 port}
    // A viewer dropped because it stopped reading its stream: the name and address as in a net login
    EngineLogNetDropped = KVL_LOG_NET_DROPPED,
    EngineLogNetTrustFile = KVL_LOG_NET_TRUST_FILE,   // {int32 KVL_NET_TRUST_FILE_*, int32 errno}
    // {int32 KVL_RECORD_FAULT_*, int32 camera from 1, then errno and what failed as a disk fault's}
    EngineLogRecordFault = KVL_LOG_RECORD_FAULT,
    EngineLogCaptureFault = KVL_LOG_CAPTURE_FAULT,    // {int32 KVL_CAPTURE_FAULT_*, int32 board or camera from 1}
    EngineLogClockStep = KVL_LOG_CLOCK_STEP,          // {int32 seconds, forward positive, int32 0}
    // {int32 1, the name and address as in a net login}
    EngineLogNetPairingDoubtful = KVL_LOG_NET_PAIRING_DOUBTFUL,
    EngineLogDdnsLogon = KVL_LOG_DDNS_LOGON,          // {int32 KVL_DDNS_LOGON_*, int32 detail}
};

// A disk fault whose table row takes the where, and a record fault, go on with {int32 errno;
// char where[240]: the operation and the path, NUL-terminated, or (errno 0) why and whether
// recording goes on}.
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
