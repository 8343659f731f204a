/*
 * Exports the dynamic DNS client, passing each call to the matching rec function and returning its
 * result unchanged. None of them requires an engine context; only the event sink looks for one, to
 * put the client's events in the log queue. The assertions tie the public answer codes to the
 * service's own, so results need no translation.
 */
#include "Recbase.h"
#include "fmt/HndsProtocol.h"
#include "rec/DdnsHost.h"
#include "EngineContext.h"

// The identity must stay 15 bytes, without padding between or after its fields.
static_assert(sizeof(BoardIdentity) == 15);
// The answers the exports store are the service's own result codes.
static_assert(KVL_DDNS_ANSWER_LOGON_NOT_REGISTERED == rec::HNDS_LOGON_NOT_REGISTERED &&
              KVL_DDNS_ANSWER_LOGON_REFUSED == rec::HNDS_LOGON_REFUSED &&
              KVL_DDNS_ANSWER_LOGON_REGISTERED == rec::HNDS_LOGON_REGISTERED &&
              KVL_DDNS_ANSWER_REGISTER_OK == rec::HNDS_REGISTER_OK &&
              KVL_DDNS_ANSWER_REGISTER_NAME_TAKEN == rec::HNDS_REGISTER_NAME_TAKEN &&
              KVL_DDNS_ANSWER_REGISTER_FAILED == rec::HNDS_REGISTER_FAILED);

KVL_EXPORT int KvlDDnsHostInit(int udpPort, const BoardIdentity* identity, const char* serverName,
                               int transportPort, int controlPort) {
    // The client's events reach the log callback through the engine's log queue, while there is one.
    rec::DdnsSetEventSink([](int32_t code, const void* payload, int length) {
        // The context is looked up anew for each event, so the sink holds no pointer to a released
        // engine; events arriving while there is none are dropped.
        if (rec::EngineContext* context = rec::Context()) context->PostLog(code, payload, length);
    });
    // The sink is already set when the client starts, so events from its start are passed on too.
    return rec::DdnsHostInit(udpPort, identity, serverName, transportPort, controlPort);
}
KVL_EXPORT int KvlDDnsHostLogon(void) { return rec::DdnsHostLogon(); }
KVL_EXPORT int KvlDDnsHostRegiste(const char* name) { return rec::DdnsHostRegister(name); }
KVL_EXPORT int KvlDDnsHostLogout(void) { return rec::DdnsHostLogout(); }
KVL_EXPORT int KvlDDnsGetLogonResult(int* result, int* detail) { return rec::DdnsGetLogonResult(result, detail); }
KVL_EXPORT int KvlDDnsGetRegResult(int* result) { return rec::DdnsGetRegisterResult(result); }
// The 12 in the parameter is not enforced by the language; the caller must really supply that much
// room.
KVL_EXPORT int KvlDDnsGetLogonName(char name[12]) { return rec::DdnsGetLogonName(name); }
KVL_EXPORT int KvlDDnsGetRegName(char name[12]) { return rec::DdnsGetRegisterName(name); }
KVL_EXPORT int KvlDDnsHostUninit(void) { return rec::DdnsHostUninit(); }
