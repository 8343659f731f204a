#pragma once
// The DDNS protocol "HNDS": fixed-size little-endian messages that begin with the magic "HNDS" and
// an int32 code. Stations log on, register and log out; viewers look names up. Receivers of answers
// take any answer of the expected size; the service checks magic, code and size of each request.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace rec {

inline constexpr int HNDS_TCP_PORT = 9202;  // the service's TCP port, after the UDP tries
inline constexpr int HNDS_UDP_PORT = 9200;  // the service's UDP port the viewer uses

// Message codes.
inline constexpr int32_t HNDS_QUERY = 1000;
inline constexpr int32_t HNDS_QUERY_ANSWER = 1001;
inline constexpr int32_t HNDS_LOGON = 1002;
inline constexpr int32_t HNDS_REGISTER = 1003;
inline constexpr int32_t HNDS_LOGOUT = 1004;
inline constexpr int32_t HNDS_LOGON_ANSWER = 1005;
inline constexpr int32_t HNDS_REGISTER_ANSWER = 1006;

// Results.
inline constexpr int32_t HNDS_QUERY_NOT_FOUND = 1100;
inline constexpr int32_t HNDS_QUERY_FOUND = 1101;
inline constexpr int32_t HNDS_LOGON_NOT_REGISTERED = 1200;
inline constexpr int32_t HNDS_LOGON_REFUSED = 1201;
inline constexpr int32_t HNDS_LOGON_REGISTERED = 1202;
inline constexpr int32_t HNDS_REGISTER_OK = 1203;
inline constexpr int32_t HNDS_REGISTER_NAME_TAKEN = 1204;
inline constexpr int32_t HNDS_REGISTER_FAILED = 1205;
// Logon answer details (`HndsDetailCode`), passed on without meaning.
inline constexpr int32_t HNDS_DETAIL_FIRST = 1400;
inline constexpr int32_t HNDS_DETAIL_LAST = 1404;

// Field sizes.
inline constexpr size_t kHndsIdentitySize = 15;
inline constexpr size_t kHndsNameSize = 12;
inline constexpr size_t kHndsDeviceNameSize = 16;
inline constexpr size_t kHndsAddressSize = 16;

// Message sizes.
inline constexpr size_t kHndsHeaderSize = 8;
inline constexpr size_t kHndsQuerySize = 24;
inline constexpr size_t kHndsQueryAnswerSize = 36;
inline constexpr size_t kHndsLogonRequestSize = 32;
inline constexpr size_t kHndsLogonAnswerSize = 32;
inline constexpr size_t kHndsRegisterRequestSize = 88;
inline constexpr size_t kHndsRegisterAnswerSize = 12;
inline constexpr size_t kHndsLogoutRequestSize = 24;
inline constexpr size_t kHndsLargestMessage = kHndsRegisterRequestSize;

// The 15 bytes of a board identity, as the board gave them.
using BoardIdentityBytes = std::array<uint8_t, kHndsIdentitySize>;
// A station name field: UTF-8, NUL-padded, no terminator when all 12 bytes are used.
using HndsName = std::array<char, kHndsNameSize>;
// A viewer's lookup name field.
using HndsDeviceName = std::array<char, kHndsDeviceNameSize>;

template <size_t N>
using HndsBytes = std::array<uint8_t, N>;

struct HndsQuery {
    HndsDeviceName deviceName{};
    HndsBytes<kHndsQuerySize> Encode() const;
};

struct HndsQueryAnswer {
    int32_t result = 0;
    int32_t transportPort = 0;
    int32_t controlPort = 0;
    std::array<char, kHndsAddressSize> address{};  // dotted IPv4 text, NUL-padded
    HndsBytes<kHndsQueryAnswerSize> Encode() const;
};

struct HndsLogonRequest {
    int32_t transportPort = 0;
    int32_t controlPort = 0;
    BoardIdentityBytes identity{};
    HndsBytes<kHndsLogonRequestSize> Encode() const;
};

struct HndsLogonAnswer {
    int32_t result = 0;
    int32_t detail = 0;
    HndsName name{};
    HndsBytes<kHndsLogonAnswerSize> Encode() const;
};

struct HndsRegisterRequest {
    int32_t transportPort = 0;
    int32_t controlPort = 0;
    HndsName name{};
    BoardIdentityBytes identity{};
    HndsBytes<kHndsRegisterRequestSize> Encode() const;
};

struct HndsRegisterAnswer {
    int32_t result = 0;
    HndsBytes<kHndsRegisterAnswerSize> Encode() const;
};

struct HndsLogoutRequest {
    BoardIdentityBytes identity{};
    HndsBytes<kHndsLogoutRequestSize> Encode() const;
};

// Answers are taken by their size alone: nothing when the size differs.
std::optional<HndsQueryAnswer> DecodeQueryAnswer(const uint8_t* data, size_t size);
std::optional<HndsLogonAnswer> DecodeLogonAnswer(const uint8_t* data, size_t size);
std::optional<HndsRegisterAnswer> DecodeRegisterAnswer(const uint8_t* data, size_t size);

// The code of a request with the right magic, or 0 when the header is not "HNDS".
int32_t PeekRequestCode(const uint8_t* data, size_t size);
// The size a request of that code has, or 0 for a code that is no request.
size_t RequestSize(int32_t code);

// Requests are checked strictly: magic, code and exact size.
std::optional<HndsQuery> DecodeQuery(const uint8_t* data, size_t size);
std::optional<HndsLogonRequest> DecodeLogonRequest(const uint8_t* data, size_t size);
std::optional<HndsRegisterRequest> DecodeRegisterRequest(const uint8_t* data, size_t size);
std::optional<HndsLogoutRequest> DecodeLogoutRequest(const uint8_t* data, size_t size);

}  // namespace rec
