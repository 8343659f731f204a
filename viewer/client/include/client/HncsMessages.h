/*
 * Declares the message layouts with the functions that build requests and take answers apart. For
 * an exchange, a caller sends a built request, readies a buffer with PrepareAnswer, receives into
 * it, compares class and command, and only then parses the fields.
 */
#pragma once
// The viewer's side of the "HNCS" control protocol: fixed-size little-endian messages that begin
// with a 12-byte header {"HNCS", class, command}; times are SYSTEMTIME's eight 16-bit fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plat/SystemTime.h"

namespace kvl::hncs {

enum Class : int32_t { CLASS_LOGIN = 1, CLASS_MEDIA = 2, CLASS_PTZ = 3, CLASS_HEARTBEAT = 4 };
// Numbers repeat between classes and between directions: 2 is a logout, a live close or a search
// answer, and 3 is a search request or a playback start answer. A command means something only
// together with its class and its direction.
enum Command : int32_t {
    CMD_LOGIN = 1,
    CMD_LOGOUT = 2,
    CMD_LIVE_OPEN = 1,
    CMD_LIVE_CLOSE = 2,
    CMD_SEARCH = 3,
    CMD_PLAYBACK_START = 4,
    CMD_PLAYBACK_STOP = 6,
    CMD_SEARCH_ANSWER = 2,
    CMD_PLAYBACK_START_ANSWER = 3,
};
enum LoginResult : int32_t { LOGIN_OK = 1, LOGIN_NO_USER = 2, LOGIN_BAD_PASSWORD = 3, LOGIN_DISABLED = 4 };
enum SearchType : int32_t { SEARCH_HOURS = 1, SEARCH_RECORDS = 2 };
// An answer has room for one record, so a records search brings a series of answers that
// SEARCH_DONE ends.
enum SearchStatus : int32_t { SEARCH_DONE = 1, SEARCH_DATA = 2 };
enum PlaybackResult : int32_t { PLAYBACK_OK = 1, PLAYBACK_BUSY = 2, PLAYBACK_NO_FILE = 3 };

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kNameFieldSize = 32;
// The 12-byte header and two name fields of 32 bytes: 12 + 64 = 76.
inline constexpr size_t kLoginRequestSize = 76;
// The header, three 32-bit fields and the 4 version bytes: 12 + 12 + 4 = 28. Without the version
// it is 24.
inline constexpr size_t kLoginAnswerSize = 28;
inline constexpr size_t kLoginAnswerOldSize = 24;  // stations that send no version
inline constexpr size_t kLiveOpenAnswerSize = 16;
// The header 12, type and status 8, hour flags 24, start time 16 and drive letter 4 make 64.
inline constexpr size_t kSearchAnswerSize = 64;
inline constexpr size_t kPlaybackStartAnswerSize = 16;

using Message = std::vector<uint8_t>;

Message LoginRequest(const char* user, const char* password);
Message LogoutRequest();
Message LiveOpenRequest(int32_t channel);
Message LiveCloseRequest(int32_t channel);
Message SearchRequest(int32_t channel, int32_t searchType, const SYSTEMTIME& day);
Message PlaybackStartRequest(int32_t channel, const SYSTEMTIME& recordTime, int32_t driveLetter, int32_t playbackId);
Message PlaybackStopRequest(int32_t channel, const SYSTEMTIME& recordTime, int32_t playbackId);
Message PtzRequest(int32_t channel, int32_t code, int32_t param1, int32_t param2);
Message Heartbeat();

// An answer buffer before its receive: the header the answer should carry, then zeros.
void PrepareAnswer(uint8_t* answer, size_t size, int32_t messageClass, int32_t command);
int32_t AnswerClass(const uint8_t* answer);
int32_t AnswerCommand(const uint8_t* answer);

struct LoginAnswer {
    int32_t result = 0;
    int32_t channelCount = 0;
    int32_t palFlag = 1;
    std::array<uint8_t, 4> version{};
};
// The received length is passed along because both answer sizes are valid and only the longer one
// has room for a version.
LoginAnswer ParseLoginAnswer(const uint8_t* answer, size_t received);

struct SearchAnswer {
    int32_t searchType = 0;
    int32_t status = 0;
    std::array<uint8_t, 24> hourFlags{};
    SYSTEMTIME recordStart{};
    int32_t driveLetter = 0;
};
SearchAnswer ParseSearchAnswer(const uint8_t* answer);

// Both functions work on 16 bytes at the given place, which the caller must have available.
SYSTEMTIME GetSystemTime(const uint8_t* at);
void PutSystemTime(uint8_t* at, const SYSTEMTIME& time);

}  // namespace kvl::hncs
