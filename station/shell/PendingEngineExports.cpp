/*
 * Lets the station run with an engine that lacks some exports. Each wrapper tests the address of
 * its weakly referenced function and calls it only when it is not null; otherwise it returns
 * KVL_ERR_INVALID_ARG. Calling such a function directly, without the test, would jump to a null
 * address.
 */
#include "PendingEngineExports.h"

#include "Recbase.h"

// Weak references: null when the loaded engine lacks the export.
#pragma weak KvlNetSetVideoQuality
#pragma weak KvlNetSetPort
#pragma weak KvlNetSetEdition
#pragma weak KvlNetAddUser
#pragma weak KvlNetServerStart
#pragma weak KvlNetServerStop
#pragma weak KvlGetRecordStatus

namespace pending_exports {

int NetSetVideoQuality(int quality)
{
    return KvlNetSetVideoQuality ? KvlNetSetVideoQuality(quality) : KVL_ERR_INVALID_ARG;
}

int NetSetPort(int transportPort, int controlPort)
{
    return KvlNetSetPort ? KvlNetSetPort(transportPort, controlPort) : KVL_ERR_INVALID_ARG;
}

int NetSetEdition(const char* edition)
{
    return KvlNetSetEdition ? KvlNetSetEdition(edition) : KVL_ERR_INVALID_ARG;
}

int NetAddUser(const char* name, const char* password, int right)
{
    return KvlNetAddUser ? KvlNetAddUser(name, password, right) : KVL_ERR_INVALID_ARG;
}

int NetServerStart()
{
    return KvlNetServerStart ? KvlNetServerStart() : KVL_ERR_INVALID_ARG;
}

int NetServerStop()
{
    return KvlNetServerStop ? KvlNetServerStop() : KVL_ERR_INVALID_ARG;
}

// When the export is absent, status is left unwritten, so check the result before reading it.
int GetRecordStatus(int channel, int* status)
{
    return KvlGetRecordStatus ? KvlGetRecordStatus(channel, status) : KVL_ERR_INVALID_ARG;
}

}  // namespace pending_exports
