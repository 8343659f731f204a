#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "ddnsd/StationTable.h"
#include "rec/HndsProtocol.h"

namespace ddnsd {

struct ServiceOptions {
    int32_t logonDetail = rec::HNDS_DETAIL_FIRST;  // the detail every logon answer carries
    // A station counts as online for lookups this long after its last logon (0: until it logs out).
    int64_t onlineSeconds = 300;
    // Identities whose logon is refused, for trying the station's handling of a refusal.
    std::set<rec::BoardIdentityBytes> refusedIdentities;
    // Seconds since the epoch; the system clock when empty.
    std::function<int64_t()> clock;
};

// The protocol logic of the DDNS service, independent of the transport: one request in, at most
// one answer out. Requests with a wrong magic, code or size are ignored. Thread-safe.
class DdnsService {
public:
    DdnsService(StationTable& table, ServiceOptions options = {});

    // The answer to send back to the sender, or nothing (logouts and ignored requests).
    std::optional<std::vector<uint8_t>> Handle(const uint8_t* request, size_t size, uint32_t senderAddress);

private:
    std::vector<uint8_t> Logon(const rec::HndsLogonRequest& request, uint32_t senderAddress);
    std::vector<uint8_t> Register(const rec::HndsRegisterRequest& request, uint32_t senderAddress);
    std::vector<uint8_t> Query(const rec::HndsQuery& query);
    int64_t Now() const;

    std::mutex mutex_;
    StationTable& table_;
    ServiceOptions options_;
};

}  // namespace ddnsd
