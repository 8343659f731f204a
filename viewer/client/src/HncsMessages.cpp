/*
 * Builds the requests for a station as zero-filled byte vectors and picks the fields of its
 * answers out of raw bytes, at offsets written out by hand. A request starts in Make with a
 * 12-byte head of tag, class and command, and its body fields follow from offset 12. For an
 * answer, PrepareAnswer fills the buffer beforehand, AnswerClass and AnswerCommand read its head,
 * and the Parse functions read its body. The functions share no state.
 */
#include "client/HncsMessages.h"

#include <cstring>

#include "channels/ViewerDefs.h"

namespace kvl::hncs {
namespace {

// The size counts the head, so it must be at least 12. Body bytes that a builder doesn't write
// stay zero.
Message Make(size_t size, int32_t messageClass, int32_t command) {
    Message m(size, 0);
    std::memcpy(m.data(), "HNCS", 4);
    PutLe32(m.data() + 4, messageClass);
    PutLe32(m.data() + 8, command);
    return m;
}

// The text with its NUL in a 32-byte field: at most 31 bytes of it.
void PutName(uint8_t* field, const char* text) {
    if (!text) return;
    // The copy brings no NUL along: the field's last byte keeps the zero from Make, which ends
    // even a name that was cut.
    const size_t length = strnlen(text, kNameFieldSize - 1);
    std::memcpy(field, text, length);
}

// Requests carry the time with day of week and milliseconds 0.
void PutRequestTime(uint8_t* at, SYSTEMTIME time) {
    // The time is a copy, so the caller's own keeps these two fields.
    time.wDayOfWeek = 0;
    time.wMilliseconds = 0;
    PutSystemTime(at, time);
}

// Low byte first: E8 07 gives 0x07E8, which is 2024.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Reads 16 bytes, with the day of week standing between month and day.
SYSTEMTIME GetSystemTime(const uint8_t* at) {
    SYSTEMTIME t;
    t.wYear = Le16(at);
    t.wMonth = Le16(at + 2);
    t.wDayOfWeek = Le16(at + 4);
    t.wDay = Le16(at + 6);
    t.wHour = Le16(at + 8);
    t.wMinute = Le16(at + 10);
    t.wSecond = Le16(at + 12);
    t.wMilliseconds = Le16(at + 14);
    return t;
}

void PutSystemTime(uint8_t* at, const SYSTEMTIME& t) {
    const uint16_t fields[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    for (int i = 0; i < 8; ++i) {
        at[2 * i] = static_cast<uint8_t>(fields[i]);
        at[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
}

// The name fields take bytes 12 to 43 and 44 to 75. A longer name is cut without an error.
Message LoginRequest(const char* user, const char* password) {
    Message m = Make(kLoginRequestSize, CLASS_LOGIN, CMD_LOGIN);
    PutName(m.data() + 12, user);
    PutName(m.data() + 44, password);
    return m;
}

Message LogoutRequest() { return Make(76, CLASS_LOGIN, CMD_LOGOUT); }

Message LiveOpenRequest(int32_t channel) {
    Message m = Make(16, CLASS_MEDIA, CMD_LIVE_OPEN);
    PutLe32(m.data() + 12, channel);
    return m;
}

Message LiveCloseRequest(int32_t channel) {
    Message m = Make(16, CLASS_MEDIA, CMD_LIVE_CLOSE);
    PutLe32(m.data() + 12, channel);
    return m;
}

Message SearchRequest(int32_t channel, int32_t searchType, const SYSTEMTIME& day) {
    Message m = Make(36, CLASS_MEDIA, CMD_SEARCH);
    PutLe32(m.data() + 12, channel);
    PutLe32(m.data() + 16, searchType);
    PutRequestTime(m.data() + 20, day);
    return m;
}

Message PlaybackStartRequest(int32_t channel, const SYSTEMTIME& recordTime, int32_t driveLetter, int32_t playbackId) {
    Message m = Make(40, CLASS_MEDIA, CMD_PLAYBACK_START);
    PutLe32(m.data() + 12, channel);
    PutRequestTime(m.data() + 16, recordTime);
    PutLe32(m.data() + 32, driveLetter);
    PutLe32(m.data() + 36, playbackId);
    return m;
}

// Without a drive letter in this request, the playback id stands at 32, not at 36 as in the start
// request.
Message PlaybackStopRequest(int32_t channel, const SYSTEMTIME& recordTime, int32_t playbackId) {
    Message m = Make(36, CLASS_MEDIA, CMD_PLAYBACK_STOP);
    PutLe32(m.data() + 12, channel);
    PutRequestTime(m.data() + 16, recordTime);
    PutLe32(m.data() + 32, playbackId);
    return m;
}

Message PtzRequest(int32_t channel, int32_t code, int32_t param1, int32_t param2) {
    Message m = Make(28, CLASS_PTZ, 0);
    PutLe32(m.data() + 12, channel);
    PutLe32(m.data() + 16, code);
    PutLe32(m.data() + 20, param1);
    PutLe32(m.data() + 24, param2);
    return m;
}

Message Heartbeat() { return Make(16, CLASS_HEARTBEAT, 0); }

// Clearing first means that fields a short answer doesn't reach read as zero.
void PrepareAnswer(uint8_t* answer, size_t size, int32_t messageClass, int32_t command) {
    std::memset(answer, 0, size);
    std::memcpy(answer, "HNCS", 4);
    PutLe32(answer + 4, messageClass);
    PutLe32(answer + 8, command);
}

int32_t AnswerClass(const uint8_t* answer) { return GetLe32(answer + 4); }
int32_t AnswerCommand(const uint8_t* answer) { return GetLe32(answer + 8); }

// Reads up to byte 24 whatever was received, so the buffer must be that long. The version is taken
// just from an answer of full length.
LoginAnswer ParseLoginAnswer(const uint8_t* answer, size_t received) {
    LoginAnswer a;
    a.result = GetLe32(answer + 12);
    a.channelCount = GetLe32(answer + 16);
    a.palFlag = GetLe32(answer + 20);
    if (received >= kLoginAnswerSize) std::memcpy(a.version.data(), answer + 24, 4);
    return a;
}

// Reads 64 bytes: the hour flags at 20 to 43, the start time at 44 to 59, then the drive letter.
SearchAnswer ParseSearchAnswer(const uint8_t* answer) {
    SearchAnswer a;
    a.searchType = GetLe32(answer + 12);
    a.status = GetLe32(answer + 16);
    std::memcpy(a.hourFlags.data(), answer + 20, 24);
    a.recordStart = GetSystemTime(answer + 44);
    a.driveLetter = GetLe32(answer + 60);
    return a;
}

}  // namespace kvl::hncs
