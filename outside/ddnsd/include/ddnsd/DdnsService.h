#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ddnsd/RequestBudget.h"
#include "ddnsd/ServiceLog.h"
#include "ddnsd/StationTable.h"
#include "fmt/HndsProtocol.h"

namespace ddnsd {

struct ServiceOptions {
    int32_t logonDetail = rec::HNDS_DETAIL_FIRST;  // the detail every logon answer carries
    // A station counts as online for lookups this long after its last logon (0: until it logs out).
    int64_t onlineSeconds = 300;
    // Identities whose logon is refused, for trying the station's handling of a refusal.
    std::set<rec::BoardIdentityBytes> refusedIdentities;
    // The identity travels in clear, so it proves nothing: a station keeps its address this long
    // after its last logon or logout, and logons, registrations and logouts for it from another
    // address are refused meanwhile, so a stranger who saw the identity cannot take the name of
    // a station that stopped. A station whose address changed gets through once the time has
    // passed since it was last seen at the old one.
    int64_t addressHoldSeconds = 300;
    // New names (of stations that hold none yet) each sender address may register in a minute,
    // and the names stations last seen at one address may hold (several stations may share an
    // address behind a router).
    int registrationsPerMinute = 6;
    int namesPerAddress = 16;
    // Logons of identities the service has not seen yet, per sender address and minute.
    int newStationsPerMinute = 6;
    // Where log lines go; standard error when empty.
    ServiceLog::Writer log;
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
    void Logout(const rec::HndsLogoutRequest& request, uint32_t senderAddress);
    // Whether the station was last seen at another address, recently (online or logged out).
    bool HeldElsewhere(const StationRecord& station, uint32_t senderAddress) const;
    void Note(uint32_t senderAddress, const std::string& text);
    int64_t Now() const;

    std::mutex mutex_;
    StationTable& table_;
    ServiceOptions options_;
    RequestBudget registrations_;
    RequestBudget newStations_;
    ServiceLog log_;
};

}  // namespace ddnsd
