/*
 * Turns one decoded HNDS request into a table change or lookup, and an answer where the request
 * has one. Handle takes the mutex and picks the handler by request code; the handlers, the
 * budgets, the log and the table all rely on that lock. Logon, Register and Logout first check
 * whether the station is still held by another address, and only then change the table. Answers
 * start out as refused, failed or not found, and are raised to success when every check has
 * passed.
 */
#include "ddnsd/DdnsService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "plat/Socket.h"
#include "fmt/StationName.h"

namespace ddnsd {
namespace {

template <typename Bytes>
std::vector<uint8_t> ToVector(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A NUL-padded text field up to its first NUL.
template <typename Field>
std::string FieldText(const Field& field) {
    // A field filled to its last byte has no NUL; find then returns the end and the whole field is
    // taken.
    auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

// Viewers type host names, and registered names are lower case.
std::string LowerAscii(std::string text) {
    // Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

constexpr int64_t kBudgetWindowSeconds = 60;

// The log names stations by name and address only: the identity is the station's credential.
std::string Named(const char* what, const std::string& name) {
    // The name may come straight from a request, so it goes through Printable before it stands
    // between quotes.
    return std::string(what) + " name=\"" + Printable(name) + "\"";
}

}  // namespace

// The parameter is moved into options_ first, so the later members must read options_ and not
// options. This holds because the class declares options_ ahead of them.
DdnsService::DdnsService(StationTable& table, ServiceOptions options)
    : table_(table),
      options_(std::move(options)),
      registrations_(options_.registrationsPerMinute, kBudgetWindowSeconds),
      newStations_(options_.newStationsPerMinute, kBudgetWindowSeconds),
      log_(options_.log) {}

void DdnsService::Note(uint32_t senderAddress, const std::string& text) { log_.Note(senderAddress, Now(), text); }

// With a hold of 300 seconds, a station last seen at second 1000 is refused elsewhere at 1299 and
// admitted at 1300. The sender's own address is never held against it.
bool DdnsService::HeldElsewhere(const StationRecord& station, uint32_t senderAddress) const {
    return station.address != plat::FormatIpv4(senderAddress) &&
           Now() - station.lastSeen < options_.addressHoldSeconds;
}

int64_t DdnsService::Now() const { return options_.clock ? options_.clock() : static_cast<int64_t>(std::time(nullptr)); }

std::optional<std::vector<uint8_t>> DdnsService::Handle(const uint8_t* request, size_t size, uint32_t senderAddress) {
    // Held for the whole request, so a check and the table change that follows it cannot be split
    // by another thread. The handlers must not call Handle again, as the mutex is not recursive.
    std::lock_guard guard(mutex_);
    switch (rec::PeekRequestCode(request, size)) {
        case rec::HNDS_LOGON:
            if (auto logon = rec::DecodeLogonRequest(request, size)) return Logon(*logon, senderAddress);
            break;
        case rec::HNDS_REGISTER:
            if (auto registration = rec::DecodeRegisterRequest(request, size))
                return Register(*registration, senderAddress);
            break;
        case rec::HNDS_LOGOUT:
            if (auto logout = rec::DecodeLogoutRequest(request, size)) Logout(*logout, senderAddress);
            break;
        case rec::HNDS_QUERY:
            if (auto query = rec::DecodeQuery(request, size)) return Query(*query);
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::vector<uint8_t> DdnsService::Logon(const rec::HndsLogonRequest& request, uint32_t senderAddress) {
    rec::HndsLogonAnswer answer;
    answer.detail = options_.logonDetail;
    // The early returns below send this result unchanged.
    answer.result = rec::HNDS_LOGON_REFUSED;
    if (options_.refusedIdentities.count(request.identity)) {
        Note(senderAddress, "logon refused");
        return ToVector(answer.Encode());
    }
    const auto known = table_.FindByIdentity(request.identity);
    if (known && HeldElsewhere(*known, senderAddress)) {
        Note(senderAddress, Named("logon refused: the station is online at another address,", known->name));
        return ToVector(answer.Encode());
    }
    // Take counts the request, so it is asked only for unknown identities; a known station can log
    // on again without using up its address's budget.
    if (!known && !newStations_.Take(senderAddress, Now())) {
        Note(senderAddress, "logon refused: too many new stations from this address");
        return ToVector(answer.Encode());
    }
    table_.RecordLogon(request.identity, plat::FormatIpv4(senderAddress), request.transportPort, request.controlPort,
                       Now());
    // Read again after the write, so the answer reflects what the table now holds. If no record
    // comes back, the station is told it is not registered.
    auto station = table_.FindByIdentity(request.identity);
    if (station && !station->name.empty()) {
        answer.result = rec::HNDS_LOGON_REGISTERED;
        std::memcpy(answer.name.data(), station->name.data(), std::min(station->name.size(), answer.name.size()));
    } else {
        answer.result = rec::HNDS_LOGON_NOT_REGISTERED;
    }
    Note(senderAddress, Named("logon", station ? station->name : ""));
    return ToVector(answer.Encode());
}

std::vector<uint8_t> DdnsService::Register(const rec::HndsRegisterRequest& request, uint32_t senderAddress) {
    rec::HndsRegisterAnswer answer{rec::HNDS_REGISTER_FAILED};
    std::string name = FieldText(request.name);
    const auto known = table_.FindByIdentity(request.identity);
    const std::string address = plat::FormatIpv4(senderAddress);
    // A station that holds a name may rename itself; one more name is what the budget and the
    // cap of its address bound.
    const bool newName = !known || known->name.empty();
    // The order matters: the budget is charged only once the hold and the name rules have passed,
    // so a malformed name costs nothing. A request stopped by the cap has already been charged.
    const char* refusal = nullptr;
    if (known && HeldElsewhere(*known, senderAddress)) {
        refusal = "registration refused: the station is online at another address,";
    } else if (!rec::IsValidStationName(name)) {
        refusal = "registration refused: not a station name,";
    } else if (newName && !registrations_.Take(senderAddress, Now())) {
        refusal = "registration refused: too many registrations from this address,";
    } else if (newName && table_.CountNamesAt(address, request.identity) >= options_.namesPerAddress) {
        refusal = "registration refused: this address holds too many names,";
    }
    if (refusal) {
        Note(senderAddress, Named(refusal, name));
        return ToVector(answer.Encode());
    }
    switch (table_.Register(request.identity, name, address, request.transportPort, request.controlPort, Now())) {
        case RegisterOutcome::Registered: answer.result = rec::HNDS_REGISTER_OK; break;
        case RegisterOutcome::NameTaken: answer.result = rec::HNDS_REGISTER_NAME_TAKEN; break;
        // The answer keeps the failure result it was created with.
        case RegisterOutcome::Failed: break;
    }
    Note(senderAddress, Named(answer.result == rec::HNDS_REGISTER_OK ? "registered" : "registration refused", name));
    return ToVector(answer.Encode());
}

void DdnsService::Logout(const rec::HndsLogoutRequest& request, uint32_t senderAddress) {
    const auto station = table_.FindByIdentity(request.identity);
    // An unknown identity is dropped without a log line or a table entry.
    if (!station) return;
    if (HeldElsewhere(*station, senderAddress)) {
        Note(senderAddress, Named("logout refused: the station is online at another address,", station->name));
        return;
    }
    table_.RecordLogout(request.identity, Now());
    Note(senderAddress, Named("logout", station->name));
}

std::vector<uint8_t> DdnsService::Query(const rec::HndsQuery& query) {
    rec::HndsQueryAnswer answer;
    answer.result = rec::HNDS_QUERY_NOT_FOUND;
    auto station = table_.FindByName(LowerAscii(FieldText(query.deviceName)));
    // The limit is inclusive: with 300 seconds, a station last seen at second 1000 is still found
    // at 1300 but not at 1301. A logout clears the online flag, which hides a station however
    // recent it is.
    bool fresh = station && (options_.onlineSeconds <= 0 || Now() - station->lastSeen <= options_.onlineSeconds);
    if (station && station->online && fresh) {
        answer.result = rec::HNDS_QUERY_FOUND;
        answer.transportPort = station->transportPort;
        answer.controlPort = station->controlPort;
        std::memcpy(answer.address.data(), station->address.data(),
                    std::min(station->address.size(), answer.address.size() - 1));
    }
    return ToVector(answer.Encode());
}

}  // namespace ddnsd
