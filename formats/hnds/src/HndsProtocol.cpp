/*
 * Encodes and decodes the DDNS messages through one table of byte offsets, so that both directions
 * agree on the layout. Each Encode starts from a zeroed array that already has magic and code,
 * then writes its fields. Request decoders go through IsRequest, while answer decoders compare the
 * size only. Field values such as ports, results and names are passed on unchecked, so judging
 * them is left to the caller.
 */
#include "fmt/HndsProtocol.h"

#include "LittleEndian.h"

namespace rec {
namespace {

// Byte offsets of the fields, named once.
constexpr size_t kCodeAt = 4;
constexpr size_t kQueryNameAt = 8;
// Offsets repeat between messages because each body begins right after the 8-byte header; a
// constant is valid only for its own message.
constexpr size_t kQueryResultAt = 8, kQueryTransportAt = 12, kQueryControlAt = 16, kQueryAddressAt = 20;
// The 15-byte identity ends at 31, so one zero byte pads the message to 32.
constexpr size_t kLogonTransportAt = 8, kLogonControlAt = 12, kLogonIdentityAt = 16;
constexpr size_t kLogonResultAt = 8, kLogonDetailAt = 12, kLogonNameAt = 16;
// The name takes 12 bytes, 16 to 28, and the identity starts only at 32. The gap and everything
// from 47 to 88 are sent as zeros.
constexpr size_t kRegisterTransportAt = 8, kRegisterControlAt = 12, kRegisterNameAt = 16, kRegisterIdentityAt = 32;
constexpr size_t kRegisterResultAt = 8;
constexpr size_t kLogoutIdentityAt = 8;

// N is the whole message size and must cover the 8-byte header. The zeroed array keeps bytes that
// no field covers at 0.
template <size_t N>
HndsBytes<N> Header(int32_t code) {
    HndsBytes<N> bytes{};
    bytes[0] = 'H';
    bytes[1] = 'N';
    bytes[2] = 'D';
    bytes[3] = 'S';
    le::Put32(bytes.data() + kCodeAt, code);
    return bytes;
}

// The size is compared first, so a message of the wrong length is turned down before its bytes are
// read. The code must not be 0, which PeekRequestCode returns for a bad header.
bool IsRequest(const uint8_t* data, size_t size, int32_t code, size_t expected) {
    return size == expected && PeekRequestCode(data, size) == code;
}

}  // namespace

HndsBytes<kHndsQuerySize> HndsQuery::Encode() const {
    auto bytes = Header<kHndsQuerySize>(HNDS_QUERY);
    le::PutBytes(bytes.data() + kQueryNameAt, deviceName);
    return bytes;
}

// The address takes the last 16 bytes, 20 to 36, so this message has no padding.
HndsBytes<kHndsQueryAnswerSize> HndsQueryAnswer::Encode() const {
    auto bytes = Header<kHndsQueryAnswerSize>(HNDS_QUERY_ANSWER);
    le::Put32(bytes.data() + kQueryResultAt, result);
    le::Put32(bytes.data() + kQueryTransportAt, transportPort);
    le::Put32(bytes.data() + kQueryControlAt, controlPort);
    le::PutBytes(bytes.data() + kQueryAddressAt, address);
    return bytes;
}

HndsBytes<kHndsLogonRequestSize> HndsLogonRequest::Encode() const {
    auto bytes = Header<kHndsLogonRequestSize>(HNDS_LOGON);
    le::Put32(bytes.data() + kLogonTransportAt, transportPort);
    le::Put32(bytes.data() + kLogonControlAt, controlPort);
    le::PutBytes(bytes.data() + kLogonIdentityAt, identity);
    return bytes;
}

// As long as a logon request, 32 bytes: the size cannot tell the two apart, only the code at
// offset 4 can.
HndsBytes<kHndsLogonAnswerSize> HndsLogonAnswer::Encode() const {
    auto bytes = Header<kHndsLogonAnswerSize>(HNDS_LOGON_ANSWER);
    le::Put32(bytes.data() + kLogonResultAt, result);
    le::Put32(bytes.data() + kLogonDetailAt, detail);
    le::PutBytes(bytes.data() + kLogonNameAt, name);
    return bytes;
}

HndsBytes<kHndsRegisterRequestSize> HndsRegisterRequest::Encode() const {
    auto bytes = Header<kHndsRegisterRequestSize>(HNDS_REGISTER);
    le::Put32(bytes.data() + kRegisterTransportAt, transportPort);
    le::Put32(bytes.data() + kRegisterControlAt, controlPort);
    le::PutBytes(bytes.data() + kRegisterNameAt, name);
    le::PutBytes(bytes.data() + kRegisterIdentityAt, identity);
    return bytes;
}

HndsBytes<kHndsRegisterAnswerSize> HndsRegisterAnswer::Encode() const {
    auto bytes = Header<kHndsRegisterAnswerSize>(HNDS_REGISTER_ANSWER);
    le::Put32(bytes.data() + kRegisterResultAt, result);
    return bytes;
}

HndsBytes<kHndsLogoutRequestSize> HndsLogoutRequest::Encode() const {
    auto bytes = Header<kHndsLogoutRequestSize>(HNDS_LOGOUT);
    le::PutBytes(bytes.data() + kLogoutIdentityAt, identity);
    return bytes;
}

// A value comes back for every message of 36 bytes, also for a name not found, so the result must
// be looked at before ports and address are used. Nothing here makes sure that the address holds a
// NUL.
std::optional<HndsQueryAnswer> DecodeQueryAnswer(const uint8_t* data, size_t size) {
    if (size != kHndsQueryAnswerSize) return std::nullopt;
    HndsQueryAnswer answer;
    answer.result = le::Get32(data + kQueryResultAt);
    answer.transportPort = le::Get32(data + kQueryTransportAt);
    answer.controlPort = le::Get32(data + kQueryControlAt);
    le::GetBytes(data + kQueryAddressAt, answer.address);
    return answer;
}

// The name may use all 12 bytes without a terminator, so it must be read with its length.
std::optional<HndsLogonAnswer> DecodeLogonAnswer(const uint8_t* data, size_t size) {
    if (size != kHndsLogonAnswerSize) return std::nullopt;
    HndsLogonAnswer answer;
    answer.result = le::Get32(data + kLogonResultAt);
    answer.detail = le::Get32(data + kLogonDetailAt);
    le::GetBytes(data + kLogonNameAt, answer.name);
    return answer;
}

std::optional<HndsRegisterAnswer> DecodeRegisterAnswer(const uint8_t* data, size_t size) {
    if (size != kHndsRegisterAnswerSize) return std::nullopt;
    return HndsRegisterAnswer{le::Get32(data + kRegisterResultAt)};
}

// The size test stands first because the tests after it read the bytes. The code itself is not
// judged: an answer's code or an unknown one is returned as it is.
int32_t PeekRequestCode(const uint8_t* data, size_t size) {
    if (size < kHndsHeaderSize || data[0] != 'H' || data[1] != 'N' || data[2] != 'D' || data[3] != 'S') return 0;
    return le::Get32(data + kCodeAt);
}

// Gives 0 for answer codes too. With PeekRequestCode, the first 8 bytes are enough to learn a
// request's full length: code 1003 means 88 bytes.
size_t RequestSize(int32_t code) {
    switch (code) {
        case HNDS_QUERY: return kHndsQuerySize;
        case HNDS_LOGON: return kHndsLogonRequestSize;
        case HNDS_REGISTER: return kHndsRegisterRequestSize;
        case HNDS_LOGOUT: return kHndsLogoutRequestSize;
        default: return 0;
    }
}

std::optional<HndsQuery> DecodeQuery(const uint8_t* data, size_t size) {
    if (!IsRequest(data, size, HNDS_QUERY, kHndsQuerySize)) return std::nullopt;
    HndsQuery query;
    le::GetBytes(data + kQueryNameAt, query.deviceName);
    return query;
}

// Ports come out as signed 32-bit numbers and may be negative or above 65535.
std::optional<HndsLogonRequest> DecodeLogonRequest(const uint8_t* data, size_t size) {
    if (!IsRequest(data, size, HNDS_LOGON, kHndsLogonRequestSize)) return std::nullopt;
    HndsLogonRequest request;
    request.transportPort = le::Get32(data + kLogonTransportAt);
    request.controlPort = le::Get32(data + kLogonControlAt);
    le::GetBytes(data + kLogonIdentityAt, request.identity);
    return request;
}

// The name is copied as sent; whether it may be registered is a separate question, for
// IsValidStationName.
std::optional<HndsRegisterRequest> DecodeRegisterRequest(const uint8_t* data, size_t size) {
    if (!IsRequest(data, size, HNDS_REGISTER, kHndsRegisterRequestSize)) return std::nullopt;
    HndsRegisterRequest request;
    request.transportPort = le::Get32(data + kRegisterTransportAt);
    request.controlPort = le::Get32(data + kRegisterControlAt);
    le::GetBytes(data + kRegisterNameAt, request.name);
    le::GetBytes(data + kRegisterIdentityAt, request.identity);
    return request;
}

// The identity is all that a logout carries, so it alone tells which station is leaving.
std::optional<HndsLogoutRequest> DecodeLogoutRequest(const uint8_t* data, size_t size) {
    if (!IsRequest(data, size, HNDS_LOGOUT, kHndsLogoutRequestSize)) return std::nullopt;
    HndsLogoutRequest request;
    le::GetBytes(data + kLogoutIdentityAt, request.identity);
    return request;
}

}  // namespace rec
