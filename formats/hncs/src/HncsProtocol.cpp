/*
 * Builds and reads the control messages byte by byte at fixed offsets, so neither the host's byte
 * order nor a struct's layout reaches the wire. The message builders start from a zero-filled
 * buffer of the message's full size and then write their fields, so whatever they leave out is
 * sent as 0. The parsers check neither magic, class nor command and trust the caller's buffer to
 * be long enough, which is why PrepareAnswer belongs before the receive. No state is kept between
 * calls.
 */
#include "fmt/HncsProtocol.h"

#include <algorithm>
#include <cstring>

namespace rec::hncs {
namespace {

// Four characters without a closing NUL, so that sizeof gives exactly the 4 bytes that stand
// before the class.
constexpr uint8_t kMagic[4] = {'H', 'N', 'C', 'S'};

// The low byte comes first: E8 07 reads as 0x07E8, the year 2024.
uint16_t GetLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
void PutLe16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Needs a size of at least kHeaderSize, since the header is written without a check. The zero fill
// also supplies the NULs that PutText relies on.
Message Start(size_t size, int32_t messageClass, int32_t command) {
    Message message(size, 0);
    PutHeader(message.data(), messageClass, command);
    return message;
}

// Copies at most 31 bytes of the text so the field always ends with a NUL.
void PutText(uint8_t* at, std::string_view text) {
    // Neither the NUL nor the padding is written here; both are zeros already in the field, so a
    // field must not be filled twice.
    std::memcpy(at, text.data(), std::min(text.size(), kNameFieldSize - 1));
}

}  // namespace

// Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted by
// 24 would not fit a signed int. FF FF FF FF reads as -1.
int32_t GetLe32(const uint8_t* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                                (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

// Shifting the unsigned copy gives negative values their two's complement bytes: -2 becomes FE FF
// FF FF.
void PutLe32(uint8_t* at, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(u);
    at[1] = static_cast<uint8_t>(u >> 8);
    at[2] = static_cast<uint8_t>(u >> 16);
    at[3] = static_cast<uint8_t>(u >> 24);
}

// The day of week stands between month and day, as in SYSTEMTIME itself. No field is
// range-checked, so an all-zero time comes back with month 0 and day 0.
SYSTEMTIME GetSystemTime(const uint8_t* at) {
    SYSTEMTIME time;
    time.wYear = GetLe16(at);
    time.wMonth = GetLe16(at + 2);
    time.wDayOfWeek = GetLe16(at + 4);
    time.wDay = GetLe16(at + 6);
    time.wHour = GetLe16(at + 8);
    time.wMinute = GetLe16(at + 10);
    time.wSecond = GetLe16(at + 12);
    time.wMilliseconds = GetLe16(at + 14);
    return time;
}

// Writes 16 bytes and keeps day of week and milliseconds as given. The request builders do not
// clear them either: a viewer passes its time through RequestTime first.
void PutSystemTime(uint8_t* at, const SYSTEMTIME& time) {
    PutLe16(at, time.wYear);
    PutLe16(at + 2, time.wMonth);
    PutLe16(at + 4, time.wDayOfWeek);
    PutLe16(at + 6, time.wDay);
    PutLe16(at + 8, time.wHour);
    PutLe16(at + 10, time.wMinute);
    PutLe16(at + 12, time.wSecond);
    PutLe16(at + 14, time.wMilliseconds);
}

void PutHeader(uint8_t* at, int32_t messageClass, int32_t command) {
    std::memcpy(at, kMagic, sizeof kMagic);
    PutLe32(at + 4, messageClass);
    PutLe32(at + 8, command);
}

// Both read within the first 12 bytes, which must be present, and neither looks at the magic.
int32_t HeaderClass(const uint8_t* message) { return GetLe32(message + 4); }
int32_t HeaderCommand(const uint8_t* message) { return GetLe32(message + 8); }

// The fill has to come before the header, or it would wipe it. If nothing is received, the result
// field reads 0, which is no LoginResult and which ParseLiveOpenAnswer takes as a refusal.
void PrepareAnswer(uint8_t* answer, size_t size, int32_t messageClass, int32_t command) {
    std::memset(answer, 0, size);
    PutHeader(answer, messageClass, command);
}

SYSTEMTIME RequestTime(const SYSTEMTIME& time) {
    SYSTEMTIME sent = time;
    sent.wDayOfWeek = 0;
    sent.wMilliseconds = 0;
    return sent;
}

Message LoginAnswer(int32_t result, int32_t channelCount, int32_t palFlag, const std::array<uint8_t, 4>& version) {
    Message m = Start(kLoginAnswerSize, CLASS_LOGIN, CMD_LOGIN);
    PutLe32(&m[kAnswerResultOffset], result);
    PutLe32(&m[kLoginChannelCountOffset], channelCount);
    PutLe32(&m[kLoginPalFlagOffset], palFlag);
    std::copy(version.begin(), version.end(), m.begin() + kLoginVersionOffset);
    return m;
}

// The seconds travel as the channel count and the hold as the standard flag: 30 seconds with
// HOLD_USER_BUSY goes out as 4, 30, 2. The seconds must be above 0, or LoginAnswerFields::Hold
// reports no hold.
Message LoginHoldAnswer(int32_t retrySeconds, LoginHold hold, const std::array<uint8_t, 4>& version) {
    return LoginAnswer(LOGIN_DISABLED, retrySeconds, hold, version);
}

// Can only accept: the result is fixed at 1, and the reader takes any value but 0 as acceptance.
Message LiveOpenAnswer() {
    Message m = Start(kLiveOpenAnswerSize, CLASS_MEDIA, CMD_LIVE_OPEN);
    PutLe32(&m[kAnswerResultOffset], 1);
    return m;
}

// The fields fill the message without a gap: 24 hour flags from 20 to 44, the time to 60, the
// drive letter to 64. Its command, 2, is CMD_LIVE_CLOSE among requests, so an answer must not be
// sized with RequestSize.
Message SearchAnswer(const SearchAnswerFields& fields) {
    Message m = Start(kSearchAnswerSize, CLASS_MEDIA, kSearchAnswerCommand);
    PutLe32(&m[12], fields.searchType);
    PutLe32(&m[16], fields.status);
    std::copy(fields.hourFlags.begin(), fields.hourFlags.end(), m.begin() + 20);
    PutSystemTime(&m[44], fields.recordStart);
    PutLe32(&m[60], fields.driveLetter);
    return m;
}

// Reads 24 bytes whatever was received, so the buffer must hold at least that many, zeroed
// beforehand for a short answer.
LoginAnswerFields ParseLoginAnswer(const uint8_t* answer, size_t received) {
    LoginAnswerFields fields;
    fields.result = GetLe32(answer + kAnswerResultOffset);
    fields.channelCount = GetLe32(answer + kLoginChannelCountOffset);
    fields.palFlag = GetLe32(answer + kLoginPalFlagOffset);
    // A 24-byte answer ends where the version would begin; the version then keeps its zeros.
    if (received >= kLoginAnswerSize)
        std::copy(answer + kLoginVersionOffset, answer + kLoginVersionOffset + 4, fields.version.begin());
    return fields;
}

bool ParseLiveOpenAnswer(const uint8_t* answer) { return GetLe32(answer + kAnswerResultOffset) != 0; }

int32_t ParsePlaybackStartAnswer(const uint8_t* answer) { return GetLe32(answer + kAnswerResultOffset); }

// Mirrors SearchAnswer's offsets and needs 64 readable bytes; a change to one must be made in
// both.
SearchAnswerFields ParseSearchAnswer(const uint8_t* answer) {
    SearchAnswerFields fields;
    fields.searchType = GetLe32(answer + 12);
    fields.status = GetLe32(answer + 16);
    std::copy(answer + 20, answer + 44, fields.hourFlags.begin());
    fields.recordStart = GetSystemTime(answer + 44);
    fields.driveLetter = GetLe32(answer + 60);
    return fields;
}

Message PlaybackStartAnswer(int32_t result) {
    Message m = Start(kPlaybackStartAnswerSize, CLASS_MEDIA, kPlaybackStartAnswerCommand);
    PutLe32(&m[kAnswerResultOffset], result);
    return m;
}

// Two 32-byte text fields fill the body: user from 12 to 44, password from 44 to 76. Longer texts
// are cut without notice.
Message LoginRequest(std::string_view user, std::string_view password) {
    Message m = Start(kLoginRequestSize, CLASS_LOGIN, CMD_LOGIN);
    PutText(&m[kLoginUserOffset], user);
    PutText(&m[kLoginPasswordOffset], password);
    return m;
}

Message LogoutRequest() { return Start(kLogoutRequestSize, CLASS_LOGIN, CMD_LOGOUT); }

// Opening and closing share one layout; only the command differs.
Message LiveRequest(int32_t command, int32_t channel) {
    Message m = Start(kLiveRequestSize, CLASS_MEDIA, command);
    PutLe32(&m[kChannelOffset], channel);
    return m;
}

Message SearchRequest(int32_t channel, int32_t searchType, const SYSTEMTIME& day) {
    Message m = Start(kSearchRequestSize, CLASS_MEDIA, CMD_SEARCH);
    PutLe32(&m[kChannelOffset], channel);
    PutLe32(&m[kSearchTypeOffset], searchType);
    PutSystemTime(&m[kSearchDayOffset], day);
    return m;
}

Message PlaybackStartRequest(int32_t channel, const SYSTEMTIME& recordStart, int32_t driveLetter, int32_t playbackId) {
    Message m = Start(kPlaybackStartRequestSize, CLASS_MEDIA, CMD_PLAYBACK_START);
    PutLe32(&m[kChannelOffset], channel);
    PutSystemTime(&m[kPlaybackStartTimeOffset], recordStart);
    PutLe32(&m[kPlaybackDriveOffset], driveLetter);
    PutLe32(&m[kPlaybackStartIdOffset], playbackId);
    return m;
}

// Carries no drive letter, so the id moves up to 32, where a start request has its drive. The two
// id offsets are not interchangeable.
Message PlaybackStopRequest(int32_t channel, const SYSTEMTIME& recordStart, int32_t playbackId) {
    Message m = Start(kPlaybackStopRequestSize, CLASS_MEDIA, CMD_PLAYBACK_STOP);
    PutLe32(&m[kChannelOffset], channel);
    PutSystemTime(&m[kPlaybackStartTimeOffset], recordStart);
    PutLe32(&m[kPlaybackStopIdOffset], playbackId);
    return m;
}

// The command stays 0, as RequestSize knows a PTZ request by its class alone; the action is in
// ptzCode.
Message PtzRequest(int32_t channel, int32_t ptzCode, int32_t param1, int32_t param2) {
    Message m = Start(kPtzRequestSize, CLASS_PTZ, 0);
    PutLe32(&m[kChannelOffset], channel);
    PutLe32(&m[kPtzCodeOffset], ptzCode);
    PutLe32(&m[kPtzParam1Offset], param1);
    PutLe32(&m[kPtzParam2Offset], param2);
    return m;
}

Message Heartbeat() { return Start(kHeartbeatSize, CLASS_HEARTBEAT, 0); }

// Unlike a control message, the head has no magic: the id comes first. The length is not checked
// against kStreamMaxPayload here.
void PutStreamHead(uint8_t* at, int32_t id, int32_t kind, int32_t length) {
    PutLe32(at, id);
    PutLe32(at + 4, kind);
    PutLe32(at + 8, length);
}

}  // namespace rec::hncs
