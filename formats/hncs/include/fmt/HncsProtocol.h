#pragma once
// The "HNCS" control protocol between the station and its viewers, and the 12-byte head of the
// transport stream. Every message has a fixed size and begins with a 12-byte header; integers
// are little-endian, times are SYSTEMTIME's eight 16-bit fields, text fields NUL-padded. There
// is no length field: a receive of at most kMaxRequest bytes holds one request, or several
// requests that TCP joined, told apart by their sizes (RequestFramer.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plat/SystemTime.h"

namespace rec::hncs {

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kMaxRequest = 128;
inline constexpr int kMaxUsers = 8;
inline constexpr int kMaxConnections = 16;
inline constexpr int kMaxPlaybacks = 8;
inline constexpr int kErrorLimit = 10;
inline constexpr int kMaxLiveChannels = 32;  // live flags per connection
inline constexpr size_t kNameFieldSize = 32;
inline constexpr int kMaxPtzCode = 54;       // PTZ code slots 0..54
inline constexpr int kIdleIndex = 60000;      // index and channel of an idle session or playback

enum Class : int32_t { CLASS_LOGIN = 1, CLASS_MEDIA = 2, CLASS_PTZ = 3, CLASS_HEARTBEAT = 4 };
enum LoginCommand : int32_t { CMD_LOGIN = 1, CMD_LOGOUT = 2 };
enum MediaCommand : int32_t {
    CMD_LIVE_OPEN = 1,
    CMD_LIVE_CLOSE = 2,
    CMD_SEARCH = 3,
    CMD_PLAYBACK_START = 4,
    CMD_PLAYBACK_STOP = 6,
};
// Answers carry these commands (the search and playback answers not those of their requests).
inline constexpr int32_t kSearchAnswerCommand = 2;
inline constexpr int32_t kPlaybackStartAnswerCommand = 3;

enum LoginResult : int32_t { LOGIN_OK = 1, LOGIN_NO_USER = 2, LOGIN_BAD_PASSWORD = 3, LOGIN_DISABLED = 4 };
// A refusal for now: LOGIN_DISABLED whose answer says, in the fields a refusal leaves unused
// (the channel count and the standard flag), how many seconds to wait before trying again and
// why. An answer 4 with no seconds is a user without the right to log in. Viewers that know
// only the four results read it as a refusal, as before.
enum LoginHold : int32_t {
    HOLD_ADDRESS_LOCKED = 1,  // failed logins from this address: it is locked for a while
    HOLD_USER_BUSY = 2,       // many wrong passwords for this user: its checks are spaced out
    HOLD_NO_ROOM = 3,         // every place for a login is taken by others proving themselves
};
inline constexpr size_t kLoginRetrySecondsOffset = 16;
inline constexpr size_t kLoginHoldOffset = 20;
enum SearchType : int32_t { SEARCH_HOURS = 1, SEARCH_RECORDS = 2 };
enum SearchStatus : int32_t { SEARCH_DONE = 1, SEARCH_DATA = 2 };
enum PlaybackResult : int32_t { PLAYBACK_OK = 1, PLAYBACK_BUSY = 2, PLAYBACK_NO_FILE = 3 };

// Message sizes.
inline constexpr size_t kLoginRequestSize = 76;
inline constexpr size_t kLoginAnswerSize = 28;
inline constexpr size_t kLoginAnswerOldSize = 24;  // stations that send no version
inline constexpr size_t kLogoutRequestSize = 76;
inline constexpr size_t kLiveRequestSize = 16;
inline constexpr size_t kLiveOpenAnswerSize = 16;
inline constexpr size_t kSearchRequestSize = 36;
inline constexpr size_t kSearchAnswerSize = 64;
inline constexpr size_t kPlaybackStartRequestSize = 40;
inline constexpr size_t kPlaybackStartAnswerSize = 16;
inline constexpr size_t kPlaybackStopRequestSize = 36;
inline constexpr size_t kPtzRequestSize = 28;
inline constexpr size_t kHeartbeatSize = 16;

// Field offsets.
inline constexpr size_t kLoginUserOffset = 12;
inline constexpr size_t kLoginPasswordOffset = 44;
inline constexpr size_t kChannelOffset = 12;           // live, search, playback, PTZ requests
inline constexpr size_t kSearchTypeOffset = 16;
inline constexpr size_t kSearchDayOffset = 20;
inline constexpr size_t kPlaybackStartTimeOffset = 16;
inline constexpr size_t kPlaybackDriveOffset = 32;
inline constexpr size_t kPlaybackStartIdOffset = 36;
inline constexpr size_t kPlaybackStopIdOffset = 32;
inline constexpr size_t kPtzCodeOffset = 16;
inline constexpr size_t kPtzParam1Offset = 20;
inline constexpr size_t kPtzParam2Offset = 24;
inline constexpr size_t kSystemTimeSize = 16;
inline constexpr size_t kAnswerResultOffset = 12;      // login, live-open and playback-start answers
inline constexpr size_t kLoginChannelCountOffset = 16;
inline constexpr size_t kLoginPalFlagOffset = 20;
inline constexpr size_t kLoginVersionOffset = 24;

// PTZ commands (a PTZ request's ptzCode: a code slot of the station's PTZ protocol). A held key
// sends its press code while held and its release code, which stops the movement, when let go;
// a switch sends one code to turn its function on and another to turn it off.
struct PtzPair {
    int32_t press;
    int32_t release;
};
struct PtzSwitch {
    int32_t on;
    int32_t off;
};
namespace ptz {
inline constexpr PtzPair kUp{2, 3};
inline constexpr PtzPair kLeft{6, 7};
inline constexpr PtzPair kRight{8, 9};
inline constexpr PtzPair kDown{12, 13};
inline constexpr PtzPair kZoomIn{16, 17};
inline constexpr PtzPair kLensIn{18, 19};
inline constexpr PtzPair kFocusIn{20, 21};
inline constexpr PtzPair kZoomOut{22, 23};
inline constexpr PtzPair kLensOut{24, 25};
inline constexpr PtzPair kFocusOut{26, 27};
inline constexpr PtzPair kPairs[] = {kUp,     kLeft,   kRight,   kDown,    kZoomIn,
                                     kLensIn, kFocusIn, kZoomOut, kLensOut, kFocusOut};
inline constexpr PtzSwitch kAuto{29, 28};
inline constexpr PtzSwitch kLamp{33, 32};
inline constexpr PtzSwitch kWiper{31, 30};

// Whether the code stops a held movement (a release code of one of the pairs).
constexpr bool IsStopCode(int32_t code) {
    for (const PtzPair& pair : kPairs)
        if (pair.release == code) return true;
    return false;
}
}  // namespace ptz

// Transport stream.
enum StreamKind : int32_t { STREAM_LIVE = 1, STREAM_PLAYBACK = 2, STREAM_PLAYBACK_END = 3 };
inline constexpr size_t kStreamHeadSize = 12;
inline constexpr size_t kStreamMaxPayload = 65536;

int32_t GetLe32(const uint8_t* at);
void PutLe32(uint8_t* at, int32_t value);
SYSTEMTIME GetSystemTime(const uint8_t* at);
void PutSystemTime(uint8_t* at, const SYSTEMTIME& time);
void PutHeader(uint8_t* at, int32_t messageClass, int32_t command);
int32_t HeaderClass(const uint8_t* message);
int32_t HeaderCommand(const uint8_t* message);

// A received request: the zero-filled receive buffer (so fields past the bytes received read 0).
struct Request {
    std::array<uint8_t, kMaxRequest> bytes{};
    size_t received = 0;

    int32_t MessageClass() const { return GetLe32(bytes.data() + 4); }
    int32_t Command() const { return GetLe32(bytes.data() + 8); }
    int32_t Int(size_t offset) const { return GetLe32(bytes.data() + offset); }
    SYSTEMTIME Time(size_t offset) const { return GetSystemTime(bytes.data() + offset); }
    const uint8_t* At(size_t offset) const { return bytes.data() + offset; }
};

struct LoginAnswerFields {
    int32_t result = 0;
    int32_t channelCount = 0;
    int32_t palFlag = 1;
    std::array<uint8_t, 4> version{};  // zeros from a station that sends the old, shorter answer
    // Of a refusal for now (result LOGIN_DISABLED): the seconds to wait (0: the user is
    // disabled) and the LoginHold.
    int32_t RetrySeconds() const { return result == LOGIN_DISABLED ? channelCount : 0; }
    int32_t Hold() const { return RetrySeconds() > 0 ? palFlag : 0; }
};

struct SearchAnswerFields {
    int32_t searchType = 0;
    int32_t status = 0;
    std::array<uint8_t, 24> hourFlags{};
    SYSTEMTIME recordStart{};
    int32_t driveLetter = 0;
};

using Message = std::vector<uint8_t>;

// Answers (engine side).
Message LoginAnswer(int32_t result, int32_t channelCount, int32_t palFlag, const std::array<uint8_t, 4>& version);
// A refusal for now: LOGIN_DISABLED with the seconds to wait and the reason.
Message LoginHoldAnswer(int32_t retrySeconds, LoginHold hold, const std::array<uint8_t, 4>& version);
Message LiveOpenAnswer();
Message SearchAnswer(const SearchAnswerFields& fields);
Message PlaybackStartAnswer(int32_t result);

// Requests (viewer side; also what the tests speak).
Message LoginRequest(std::string_view user, std::string_view password);
Message LogoutRequest();
Message LiveRequest(int32_t command, int32_t channel);
Message SearchRequest(int32_t channel, int32_t searchType, const SYSTEMTIME& day);
Message PlaybackStartRequest(int32_t channel, const SYSTEMTIME& recordStart, int32_t driveLetter, int32_t playbackId);
Message PlaybackStopRequest(int32_t channel, const SYSTEMTIME& recordStart, int32_t playbackId);
Message PtzRequest(int32_t channel, int32_t ptzCode, int32_t param1, int32_t param2);
Message Heartbeat();

// The time as a viewer's requests carry it: day of week and milliseconds 0 (the viewer keeps a
// record's drive letter in the day of week, which the station must not see there).
SYSTEMTIME RequestTime(const SYSTEMTIME& time);

// An answer buffer before its receive: the header the answer should carry, then zeros, so a
// short answer reads as the expected kind with its missing fields 0.
void PrepareAnswer(uint8_t* answer, size_t size, int32_t messageClass, int32_t command);
// The version is read only from an answer of the full size.
LoginAnswerFields ParseLoginAnswer(const uint8_t* answer, size_t received);
// Whether a live-open answer accepts the channel (a result of 0 refuses it).
bool ParseLiveOpenAnswer(const uint8_t* answer);
// A playback-start answer's result (PlaybackResult).
int32_t ParsePlaybackStartAnswer(const uint8_t* answer);
SearchAnswerFields ParseSearchAnswer(const uint8_t* answer);

void PutStreamHead(uint8_t* at, int32_t id, int32_t kind, int32_t length);

}  // namespace rec::hncs
