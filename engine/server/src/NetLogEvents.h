#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "rec/LoginThrottle.h"

namespace rec {

class NetEngine;

// The server's log events for the station's event log.
inline constexpr size_t kNetLoginEventSize = 48;
inline constexpr size_t kNetLockEventSize = 52;

// The text of a NUL-padded field (a field without a NUL is all its bytes).
std::string FieldText(const uint8_t* field, size_t size);

// KVL_LOG_NET_LOGIN for the request's 32-byte name field and the peer's address.
void PostNetLoginEvent(NetEngine& engine, const uint8_t* nameField, uint32_t address);
// KVL_LOG_NET_LOCKED for an address lock or a name slowed by the throttle.
void PostNetLockEvent(NetEngine& engine, const LoginThrottle::Event& event);
// KVL_LOG_NET_DROPPED (reason KVL_NET_DROPPED_*) for a viewer dropped, by its user name.
void PostNetDroppedEvent(NetEngine& engine, int32_t reason, const std::string& user, uint32_t address);
// KVL_LOG_NET_PAIRING_DOUBTFUL for a session ended because its pairing was in doubt.
void PostNetPairingDoubtfulEvent(NetEngine& engine, const std::string& user, uint32_t address);
// KVL_LOG_NET_PORT: state KVL_NET_PORT_CANNOT_BIND or KVL_NET_PORT_BOUND.
void PostNetPortEvent(NetEngine& engine, int32_t state, uint16_t port);
// KVL_LOG_NET_TRUST_FILE: state KVL_NET_TRUST_FILE_*, with errno.
void PostNetTrustFileEvent(NetEngine& engine, int32_t state, int error);

}  // namespace rec
