#pragma once

// The engine's recording and network-server exports, called through these so that the station
// also runs with an engine build that does not provide them yet: a missing export is skipped
// and reports KVL_ERR_INVALID_ARG.
namespace pending_exports {

int NetSetVideoQuality(int quality);
int NetSetPort(int transportPort, int controlPort);
int NetSetEdition(const char* edition);
int NetAddUser(const char* name, const char* password, int right);
int NetServerStart();
int NetServerStop();
int GetRecordStatus(int channel, int* status);

}  // namespace pending_exports
