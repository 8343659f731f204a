#include "ddnsd/DdnsService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "plat/Socket.h"
#include "rec/StationName.h"

namespace ddnsd {
namespace {

template <typename Bytes>
std::vector<uint8_t> ToVector(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A NUL-padded text field up to its first NUL.
template <typename Field>
std::string FieldText(const Field& field) {
    auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

// Viewers type host names, and registered names are lower case.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Names come from the network: control characters are shown escaped, not written to the log.
std::string Printable(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// The log names stations by name and address only: the identity is the station's credential.
void Note(const char* what, const std::string& name, uint32_t address) {
    std::fprintf(stderr, "ddnsd: %s name=\"%s\" from %s\n", what, Printable(name).c_str(),
                 plat::FormatIpv4(address).c_str());
}

}  // namespace

DdnsService::DdnsService(StationTable& table, ServiceOptions options) : table_(table), options_(std::move(options)) {}

int64_t DdnsService::Now() const { return options_.clock ? options_.clock() : static_cast<int64_t>(std::time(nullptr)); }

std::optional<std::vector<uint8_t>> DdnsService::Handle(const uint8_t* request, size_t size, uint32_t senderAddress) {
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
            if (auto logout = rec::DecodeLogoutRequest(request, size)) {
                table_.RecordLogout(logout->identity);
                Note("logout", "", senderAddress);
            }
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
    if (options_.refusedIdentities.count(request.identity)) {
        answer.result = rec::HNDS_LOGON_REFUSED;
        Note("logon refused", "", senderAddress);
        return ToVector(answer.Encode());
    }
    table_.RecordLogon(request.identity, plat::FormatIpv4(senderAddress), request.transportPort, request.controlPort,
                       Now());
    auto station = table_.FindByIdentity(request.identity);
    if (station && !station->name.empty()) {
        answer.result = rec::HNDS_LOGON_REGISTERED;
        std::memcpy(answer.name.data(), station->name.data(), std::min(station->name.size(), answer.name.size()));
    } else {
        answer.result = rec::HNDS_LOGON_NOT_REGISTERED;
    }
    Note("logon", station ? station->name : "", senderAddress);
    return ToVector(answer.Encode());
}

std::vector<uint8_t> DdnsService::Register(const rec::HndsRegisterRequest& request, uint32_t senderAddress) {
    rec::HndsRegisterAnswer answer{rec::HNDS_REGISTER_FAILED};
    std::string name = FieldText(request.name);
    if (rec::IsValidStationName(name)) {
        switch (table_.Register(request.identity, name, plat::FormatIpv4(senderAddress), request.transportPort,
                                request.controlPort, Now())) {
            case RegisterOutcome::Registered: answer.result = rec::HNDS_REGISTER_OK; break;
            case RegisterOutcome::NameTaken: answer.result = rec::HNDS_REGISTER_NAME_TAKEN; break;
            case RegisterOutcome::Failed: break;
        }
    }
    Note(answer.result == rec::HNDS_REGISTER_OK ? "registered" : "registration refused", name, senderAddress);
    return ToVector(answer.Encode());
}

std::vector<uint8_t> DdnsService::Query(const rec::HndsQuery& query) {
    rec::HndsQueryAnswer answer;
    answer.result = rec::HNDS_QUERY_NOT_FOUND;
    auto station = table_.FindByName(LowerAscii(FieldText(query.deviceName)));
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
