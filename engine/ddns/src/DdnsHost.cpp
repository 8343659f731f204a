/*
 * Puts one process-wide DDNS client behind plain functions that return 0 or a KVL error code. Init
 * creates or reconfigures the client and starts it. Logon, register and logout then only queue a
 * request, whose outcome is read later through the getters. One mutex guards the client and the
 * settings used to build it.
 */
#include "rec/DdnsHost.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "fmt/StationName.h"

namespace rec {
namespace {

// Not recursive: code holding it must not call another function here that locks it.
std::mutex hostMutex;
std::unique_ptr<DdnsClient> client;
DdnsTiming timing;
DdnsEventSink eventSink;

int QueueRequest(int code, const char* name = nullptr) {
    std::lock_guard guard(hostMutex);
    if (!client) return KVL_ERR_DDNS_NOT_READY;
    client->Request(code, name);
    return 0;
}

// Copies the whole fixed-size name and adds no terminator, so a name that fills all 12 bytes
// arrives without a NUL.
int CopyName(char* out, HndsName (DdnsClient::*read)() const) {
    std::lock_guard guard(hostMutex);
    if (!client) return KVL_ERR_DDNS_NOT_READY;
    if (!out) return KVL_ERR_INVALID_ARG;
    HndsName name = (client.get()->*read)();
    std::memcpy(out, name.data(), name.size());
    return 0;
}

}  // namespace

int DdnsHostInit(int udpPort, const void* identity, const char* serverName, int transportPort, int controlPort) {
    std::lock_guard guard(hostMutex);
    bool ready = false;
    try {
        // Timing and sink are handed over only when a client is created, so set them before the
        // first init; a repeated init just reconfigures.
        if (!client) client = std::make_unique<DdnsClient>(timing, eventSink);
        ready = client->Configure(udpPort, static_cast<const uint8_t*>(identity), serverName, transportPort,
                                  controlPort) &&
                client->Start(true);
    } catch (const std::bad_alloc&) {
        ready = false;  // no memory: released below like a refused configuration
    }
    if (!ready) {
        // The client is still null if its own allocation threw.
        if (!client) return KVL_ERR_DDNS_NOT_READY;
        // A refused reconfiguration releases the client too, as uninit would.
        client->Shutdown();
        client.reset();
        return KVL_ERR_DDNS_NOT_READY;
    }
    return 0;
}

int DdnsHostLogon() { return QueueRequest(DDNS_REQUEST_LOGON); }
int DdnsHostRegister(const char* name) {
    // A null or over-long name skips the rule check and goes on to the client. "Cam01" fits but
    // breaks the rule, so it is refused here.
    const bool withinLength = name != nullptr && std::strlen(name) <= kHndsNameSize;
    if (withinLength && !IsValidStationName(name)) {
        std::lock_guard guard(hostMutex);
        return client ? KVL_ERR_INVALID_ARG : KVL_ERR_DDNS_NOT_READY;
    }
    return QueueRequest(DDNS_REQUEST_REGISTER, name);
}
int DdnsHostLogout() { return QueueRequest(DDNS_REQUEST_LOGOUT); }

int DdnsGetLogonResult(int* result, int* detail) {
    std::lock_guard guard(hostMutex);
    if (!client) return KVL_ERR_DDNS_NOT_READY;
    if (!result || !detail) return KVL_ERR_INVALID_ARG;
    int heldResult = 0, heldDetail = 0;
    if (!client->GetLogonResult(heldResult, heldDetail)) return KVL_ERR_DDNS_NO_LOGON_ANSWER;
    // A held value outside its known range leaves the caller's variable untouched, though the call
    // still returns 0.
    if (heldResult >= HNDS_LOGON_NOT_REGISTERED && heldResult <= HNDS_LOGON_REGISTERED) *result = heldResult;
    if (heldDetail >= HNDS_DETAIL_FIRST && heldDetail <= HNDS_DETAIL_LAST) *detail = heldDetail;
    return 0;
}

int DdnsGetRegisterResult(int* result) {
    std::lock_guard guard(hostMutex);
    if (!client) return KVL_ERR_DDNS_NOT_READY;
    if (!result) return KVL_ERR_INVALID_ARG;
    int held = 0;
    if (!client->GetRegisterResult(held)) return KVL_ERR_DDNS_NO_REG_ANSWER;
    if (held >= HNDS_REGISTER_OK && held <= HNDS_REGISTER_FAILED) *result = held;
    return 0;
}

int DdnsGetLogonName(char name[12]) { return CopyName(name, &DdnsClient::LogonName); }
int DdnsGetRegisterName(char name[12]) { return CopyName(name, &DdnsClient::RegistrationName); }

int DdnsHostUninit() {
    std::lock_guard guard(hostMutex);
    if (!client) return KVL_ERR_DDNS_NOT_READY;
    client->Shutdown();
    client.reset();
    return 0;
}

void DdnsSetTiming(const DdnsTiming& newTiming) {
    std::lock_guard guard(hostMutex);
    timing = newTiming;
}

void DdnsSetEventSink(DdnsEventSink sink) {
    std::lock_guard guard(hostMutex);
    eventSink = std::move(sink);
}

// The lock covers only the read: the pointer dangles once uninit or a refused init releases the
// client.
DdnsClient* DdnsCurrentClient() {
    std::lock_guard guard(hostMutex);
    return client.get();
}

}  // namespace rec
