#pragma once
// The operations behind the engine's DDNS exports: one process-wide DdnsClient, created by
// DdnsHostInit and freed by DdnsHostUninit. Each function returns 0 or an error code, so an
// export only passes its arguments on and returns the code.
#include <cstdint>

#include "rec/DdnsClient.h"

namespace rec {

// Error codes of the DDNS exports (the same values as the engine's public header).
inline constexpr int KVL_ERR_DDNS_NO_REG_ANSWER = -1769;
inline constexpr int KVL_ERR_DDNS_NO_LOGON_ANSWER = -1770;
inline constexpr int KVL_ERR_DDNS_NOT_READY = -1771;
inline constexpr int KVL_ERR_INVALID_ARG = -1791;

// KvlDDnsHostInit: creates the client when none exists (a later call reconfigures it and keeps
// its answers), configures it and starts its worker waiting for requests. identity points to the
// board's 15 identity bytes. KVL_ERR_DDNS_NOT_READY when the configuration is refused or the
// worker cannot start; a client created by this call is then freed again.
int DdnsHostInit(int udpPort, const void* identity, const char* serverName, int transportPort, int controlPort);
// KvlDDnsHostLogon, KvlDDnsHostRegiste, KvlDDnsHostLogout: queue a request. 0 also when the
// request is refused (a null or over-long name, a registration under way); the result exports
// tell what came of it. KVL_ERR_DDNS_NOT_READY without a client. A registration name of 1 to 12
// bytes that breaks the station-name rule (digits and lower-case letters, or ideographs only) is
// never sent: KVL_ERR_INVALID_ARG, so the caller learns at once that nothing will come of it.
int DdnsHostLogon();
int DdnsHostRegister(const char* name);
int DdnsHostLogout();
// KvlDDnsGetLogonResult: stores the result when it is 1200 to 1202 and the detail when it is 1400
// to 1404. KVL_ERR_DDNS_NO_LOGON_ANSWER while no answer is held; KVL_ERR_INVALID_ARG for a null
// pointer.
int DdnsGetLogonResult(int* result, int* detail);
// KvlDDnsGetRegResult: stores the result when it is 1203 to 1205. KVL_ERR_DDNS_NO_REG_ANSWER while
// no answer is held; KVL_ERR_INVALID_ARG for a null pointer.
int DdnsGetRegisterResult(int* result);
// KvlDDnsGetLogonName, KvlDDnsGetRegName: copy the 12-byte name field (NUL-padded, no terminator
// when all 12 bytes are used). KVL_ERR_INVALID_ARG for a null pointer.
int DdnsGetLogonName(char name[12]);
int DdnsGetRegisterName(char name[12]);
// KvlDDnsHostUninit: ends the client's traffic at once (nothing more is sent), stops its worker and
// frees it.
int DdnsHostUninit();

// Time-outs and TCP port for clients created from now on; the protocol's values by default.
void DdnsSetTiming(const DdnsTiming& timing);
// Where clients created from now on post their log events (none by default).
void DdnsSetEventSink(DdnsEventSink sink);
// The current client, for tests that wait for its passes; null when none exists.
DdnsClient* DdnsCurrentClient();

}  // namespace rec
