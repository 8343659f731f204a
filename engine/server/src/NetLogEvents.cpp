/*
 * Packs the server's events into fixed-size payloads and posts them to the engine's log. Payloads
 * with a name share one layout: a 32-bit number at 0, twenty 16-bit name characters at 4 and the
 * peer's address at 44; the lock event adds a value at 48. Each payload starts zeroed, so unused
 * name characters stay zero.
 */
#include "NetLogEvents.h"

#include <cstring>

#include "Recbase.h"
#include "fmt/HncsProtocol.h"
#include "rec/NetEnvironment.h"

namespace rec {
namespace {

constexpr size_t kEventNameChars = 20;

// The first 20 name bytes, each widened with its sign, as the station's log reader expects.
void PutWideName(uint8_t* at, const uint8_t* name, size_t length) {
    for (size_t i = 0; i < kEventNameChars && i < length; ++i) {
        // Going through int8_t extends the sign: byte 0xE9 becomes 0xFFE9, stored low byte first
        // as E9 FF.
        const auto wide = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(name[i])));
        at[2 * i] = static_cast<uint8_t>(wide);
        at[2 * i + 1] = static_cast<uint8_t>(wide >> 8);
    }
}

}  // namespace

std::string FieldText(const uint8_t* field, size_t size) {
    size_t length = 0;
    while (length < size && field[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

void PostNetLoginEvent(NetEngine& engine, const uint8_t* nameField, uint32_t address) {
    uint8_t payload[kNetLoginEventSize] = {};
    hncs::PutLe32(payload, 1);
    // Reads 20 bytes wherever the text ends, so the field must hold at least that many.
    PutWideName(payload + 4, nameField, kEventNameChars);
    std::memcpy(payload + 44, &address, sizeof address);  // network order, as accepted
    engine.PostLog(KVL_LOG_NET_LOGIN, payload, sizeof payload);
}

void PostNetLockEvent(NetEngine& engine, const LoginThrottle::Event& event) {
    uint8_t payload[kNetLockEventSize] = {};
    hncs::PutLe32(payload, static_cast<int32_t>(event.kind));
    // An address lock set off by an unknown name carries no name, so these characters stay zero.
    PutWideName(payload + 4, reinterpret_cast<const uint8_t*>(event.user.data()), event.user.size());
    std::memcpy(payload + 44, &event.address, sizeof event.address);
    // Seconds of lock, rounded up, for an address lock; the failure count for a slowed name.
    hncs::PutLe32(payload + 48, static_cast<int32_t>(event.value));
    engine.PostLog(KVL_LOG_NET_LOCKED, payload, sizeof payload);
}

namespace {

void PostNamedEvent(NetEngine& engine, int32_t code, int32_t what, const std::string& user, uint32_t address) {
    uint8_t payload[kNetLoginEventSize] = {};
    hncs::PutLe32(payload, what);
    PutWideName(payload + 4, reinterpret_cast<const uint8_t*>(user.data()), user.size());
    std::memcpy(payload + 44, &address, sizeof address);
    engine.PostLog(code, payload, sizeof payload);
}

}  // namespace

void PostNetDroppedEvent(NetEngine& engine, int32_t reason, const std::string& user, uint32_t address) {
    PostNamedEvent(engine, KVL_LOG_NET_DROPPED, reason, user, address);
}

void PostNetPairingDoubtfulEvent(NetEngine& engine, const std::string& user, uint32_t address) {
    PostNamedEvent(engine, KVL_LOG_NET_PAIRING_DOUBTFUL, 1, user, address);
}

void PostNetPortEvent(NetEngine& engine, int32_t state, uint16_t port) {
    uint8_t payload[8] = {};
    hncs::PutLe32(payload, state);
    // The 16-bit port is widened to 32 bits, which fills the second half of the payload.
    hncs::PutLe32(payload + 4, port);
    engine.PostLog(KVL_LOG_NET_PORT, payload, sizeof payload);
}

void PostNetTrustFileEvent(NetEngine& engine, int32_t state, int error) {
    uint8_t payload[8] = {};
    hncs::PutLe32(payload, state);
    hncs::PutLe32(payload + 4, error);
    engine.PostLog(KVL_LOG_NET_TRUST_FILE, payload, sizeof payload);
}

}  // namespace rec
