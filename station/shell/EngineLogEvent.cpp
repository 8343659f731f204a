/*
 * Turns the engine's raw event payloads into rows for the event log. TranslateEngineLogEvent
 * chooses by event code, reads 32-bit words at fixed offsets and words the row itself, or leaves
 * that to DiskFaultRow for disk faults; DecodeNetLogin unpacks the name and address that several
 * network events share. Payloads come without a length, so the caller must hand over as many bytes
 * as the layout of that code takes. No state is kept between calls.
 */
#include "EngineLogEvent.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "DiskFaultText.h"
#include "LogEventCode.h"

namespace {

const unsigned char* Bytes(const void* payload) { return static_cast<const unsigned char*>(payload); }

// Puts the word together from single bytes, lowest first, so the payload needs no alignment and
// the host's byte order does not matter. Bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300; four
// bytes FF give -1.
std::int32_t ReadInt32(const void* payload, int offset)
{
    const unsigned char* p = Bytes(payload) + offset;
    const std::uint32_t word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                               std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(word);
}

// " (<operation> <path>: <errno text>)" of a fault payload that says what failed.
wxString FailedOperation(const void* payload)
{
    const char* where = static_cast<const char*>(payload) + kFaultWhereOffset;
    // The length is capped because a text that fills the field has no NUL to end it.
    const std::string text(where, strnlen(where, kFaultWhereBytes));
    if (text.empty())
        return wxString();
    // Zero means no system error came with the fault; the brackets then hold the operation and
    // path alone.
    const int error = static_cast<int>(ReadInt32(payload, kFaultErrnoOffset));
    wxString shown = " (" + wxString::FromUTF8(text.data(), text.size());
    if (error != 0)
        shown += ": " + wxString::FromUTF8(std::strerror(error));
    return shown + ")";
}

// The drive letter in the low byte of a detail that counts files above it.
wxString LetterOf(int detail)
{
    const int letter = detail & 0xFF;
    // Control characters, the space and bytes from 127 up show as "?", so a bad letter cannot
    // garble the row.
    return letter > ' ' && letter < 127 ? wxString(wxUniChar(letter)) : wxString("?");
}

// The row of a disk fault, in the words its reason's row of the table gives.
EngineLogRow DiskFaultRow(const void* payload)
{
    const int reason = static_cast<int>(ReadInt32(payload, 0));
    const int detail = static_cast<int>(ReadInt32(payload, 4));
    const DiskFaultText* text = FindDiskFaultText(reason);
    // A reason without a table row is still logged, by its number, so the fault is not lost.
    if (!text)
        return EngineLogRow{LogDiskFault, wxString::Format("reason %d", reason)};
    wxString value;
    // The detail kind decides which arguments go to the format in text->row, so the placeholders
    // of a table row must match its kind in number, order and type.
    switch (text->detail) {
    case DiskFaultDetail::kNone:
        value = text->row;
        break;
    case DiskFaultDetail::kLetter:
        // A zero detail means no drive letter is known. The row's second wording is used if it has
        // one; otherwise the letter shows as "?".
        if (detail == 0 && text->rowWithoutLetter)
            value = text->rowWithoutLetter;
        else
            value = wxString::Format(text->row, detail > ' ' && detail < 127 ? wxString(wxUniChar(detail)) : wxString("?"));
        break;
    case DiskFaultDetail::kMegabytes:
    case DiskFaultDetail::kCamera:
        value = wxString::Format(text->row, detail);
        break;
    case DiskFaultDetail::kDayCamera: {
        // The detail is the date as YYYYMMDD times 100, plus the camera. 2024031507 splits into
        // date 20240315 and camera 7, then into 2024, 3 and 15. The camera goes to the format
        // first.
        const int date = detail / 100;
        value = wxString::Format(text->row, detail % 100, date / 10000, date / 100 % 100, date % 100);
        break;
    }
    case DiskFaultDetail::kLetterCount:
        // A detail of 0x0344 gives the letter D from the low byte 0x44 and the count 3 from the
        // bits above it.
        value = wxString::Format(text->row, LetterOf(detail), detail >> 8);
        break;
    case DiskFaultDetail::kCrashRepaired: {
        // Then the seconds lost and the last recorded instant as YYYYMMDD and HHMMSS.
        const int date = static_cast<int>(ReadInt32(payload, 12));
        const int time = static_cast<int>(ReadInt32(payload, 16));
        // A date of 20240315 and a time of 93005 give 2024, 3, 15 and 9, 30, 5. The seconds lost,
        // read at offset 8, and the file count follow them, so the row must name them in that
        // order.
        value = wxString::Format(text->row, LetterOf(detail), date / 10000, date / 100 % 100, date % 100,
                                 time / 10000, time / 100 % 100, time % 100, static_cast<int>(ReadInt32(payload, 8)),
                                 detail >> 8);
        break;
    }
    case DiskFaultDetail::kWhereOnly:
        // The value stays empty here; the text from the payload can still fill it below.
        break;
    }
    // Runs after the switch because kAppended adds to the value built there, while kIsRow replaces
    // it with the payload's own text.
    if (text->where == DiskFaultWhere::kAppended) {
        value += FailedOperation(payload);
    } else if (text->where == DiskFaultWhere::kIsRow) {
        const char* where = static_cast<const char*>(payload) + kFaultWhereOffset;
        value = wxString::FromUTF8(where, strnlen(where, kFaultWhereBytes));
    }
    return EngineLogRow{LogDiskFault, value};
}

}  // namespace

// The layout is a four-byte word, the name in two-byte units, then four address bytes. The first
// word is skipped, as its meaning depends on the event; callers that need it read it themselves.
NetLoginEvent DecodeNetLogin(const void* payload)
{
    NetLoginEvent event;
    std::string name;
    for (int unit = 0; unit < kNetLoginNameUnits; ++unit) {
        const unsigned char* p = Bytes(payload) + 4 + 2 * unit;
        if (p[0] == 0)  // the name ends at its NUL; a zero low byte can only be that
            break;
        // Only the low byte of each unit is kept, so the name is gathered as a byte string whose
        // encoding is settled after the loop.
        name.push_back(static_cast<char>(p[0]));
    }
    event.userName = wxString::FromUTF8(name.data(), name.size());
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8. Latin-1 has a character
    // for each byte value, so a name such as the lone byte E9 still shows, as é.
    if (event.userName.empty() && !name.empty())
        event.userName = wxString(name.data(), wxConvISO8859_1, name.size());

    // The address travels in network byte order: its bytes are a, b, c, d of a.b.c.d.
    const unsigned char* address = Bytes(payload) + 4 + 2 * kNetLoginNameUnits;
    event.clientAddress = wxString::Format("%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return event;
}

std::optional<EngineLogRow> TranslateEngineLogEvent(int engineCode, const void* payload)
{
    // Without a payload nothing can be read, so even a known code gives no row.
    if (!payload)
        return std::nullopt;
    switch (engineCode) {
    case EngineLogVideoState: {
        // Channels count from 0 in the payload and from 1 in the log: channel 0 is "Camera 1". The
        // wide type keeps the addition from overflowing.
        const long long channel = ReadInt32(payload, 0);
        const bool present = ReadInt32(payload, 4) != 0;
        return EngineLogRow{present ? LogSignalRecovered : LogSignalLost,
                            wxString::Format("Camera %lld", channel + 1)};
    }
    case EngineLogDiskRecycled: {
        wxString value = wxString::Format("free space: %d MB", static_cast<int>(ReadInt32(payload, 4)));
        const int recordings = static_cast<int>(ReadInt32(payload, 8));
        const int day = static_cast<int>(ReadInt32(payload, 12));
        // With no recordings deleted the row ends at the free space and the day is not used. A day
        // of 20240305 shows as 2024-03-05.
        if (recordings > 0)
            value += wxString::Format(" (%d recording%s of %04d-%02d-%02d deleted)", recordings,
                                      recordings == 1 ? "" : "s", day / 10000, day / 100 % 100, day % 100);
        return EngineLogRow{LogClearDisk, value};
    }
    case EngineLogNetLogin:
        return EngineLogRow{LogNetLogon, wxString::Format("%s Logon", DecodeNetLogin(payload).userName)};
    case EngineLogDiskFault:
        return DiskFaultRow(payload);
    case EngineLogRecordFault: {
        const int reason = static_cast<int>(ReadInt32(payload, 0));
        const int camera = static_cast<int>(ReadInt32(payload, 4));
        // This reason also reads the operation text and errno, so its payload must reach to the
        // end of those fields; the other record faults need the first two words.
        if (reason == KVL_RECORD_FAULT_BAD_PICTURE)
            return EngineLogRow{LogRecordFault, wxString::Format("camera %d: pictures not of the video standard's size, "
                                                                 "nothing recorded", camera) + FailedOperation(payload)};
        if (reason == KVL_RECORD_FAULT_NOT_CODED)
            return EngineLogRow{LogRecordFault,
                                wxString::Format("camera %d: the encoder gave no picture, nothing recorded", camera)};
        return EngineLogRow{LogRecordFault, wxString::Format("camera %d: reason %d", camera, reason)};
    }
    case EngineLogCaptureFault: {
        const int reason = static_cast<int>(ReadInt32(payload, 0));
        // Holds the board's number for a board that did not start, and the camera's for the two
        // reasons after it. The last row says just "capture", since for an unknown reason it could
        // be either.
        const int number = static_cast<int>(ReadInt32(payload, 4));
        if (reason == KVL_CAPTURE_FAULT_BOARD_NOT_STARTED)
            return EngineLogRow{LogRecordFault, wxString::Format("capture board %d not started: none of its cameras "
                                                                 "records, the live view stands still", number)};
        if (reason == KVL_CAPTURE_FAULT_CHANNEL_NOT_OPENED)
            return EngineLogRow{LogRecordFault,
                                wxString::Format("camera %d: capture not started, nothing recorded", number)};
        if (reason == KVL_CAPTURE_FAULT_STREAM_NOT_STARTED)
            return EngineLogRow{LogRecordFault, wxString::Format("camera %d: network stream not started, viewers get "
                                                                 "no live picture of it (it records)", number)};
        return EngineLogRow{LogRecordFault, wxString::Format("capture %d: reason %d", number, reason)};
    }
    case EngineLogClockStep: {
        // Widened before the sign is turned, since the lowest 32-bit value has no positive
        // counterpart in 32 bits. A step of -3600 reads "back by 3600 s".
        const long long seconds = ReadInt32(payload, 0);
        return EngineLogRow{LogRecordFault,
                            wxString::Format("clock stepped %s by %lld s while recording: the files end at the old "
                                             "time, recording goes on under the new one",
                                             seconds < 0 ? "back" : "forward", seconds < 0 ? -seconds : seconds)};
    }
    case EngineLogNetLocked: {
        const NetLoginEvent who = DecodeNetLogin(payload);
        // This word follows the login layout and its meaning depends on the first word: wrong
        // passwords counted when that is 2, otherwise the seconds the address stays locked.
        const int value = static_cast<int>(ReadInt32(payload, kNetLoginPayloadBytes));
        // The engine passes a name only when it is a user's: what strangers type stays out.
        const wxString name = who.userName.empty() ? wxString("unknown name") : who.userName;
        if (ReadInt32(payload, 0) == 2)
            return EngineLogRow{LogNetLocked, wxString::Format("user %s: %d wrong passwords, its password checks are "
                                                               "slowed (last try from %s)",
                                                               name, value, who.clientAddress)};
        return EngineLogRow{LogNetLocked, wxString::Format("%s locked for %d s (last try as %s)", who.clientAddress,
                                                           value, name)};
    }
    case EngineLogNetTrustFile: {
        const int state = static_cast<int>(ReadInt32(payload, 0));
        const int error = static_cast<int>(ReadInt32(payload, 4));
        // strerrordesc_np returns null for a number it does not know; the row then shows the bare
        // number, as it does for zero.
        const char* why = error ? strerrordesc_np(error) : nullptr;
        const wxString reason = why ? wxString::FromUTF8(why) : wxString::Format("error %d", error);
        if (state == KVL_NET_TRUST_FILE_CANNOT_SAVE)
            return EngineLogRow{LogNetFault,
                                wxString::Format("addresses of viewers that logged in cannot be saved (%s)", reason)};
        if (state == KVL_NET_TRUST_FILE_SAVED)
            return EngineLogRow{LogNetFault, "addresses of viewers that logged in saved again"};
        // Reached by any state other than the two tested above, so a new state needs its own test
        // before this line.
        return EngineLogRow{LogNetFault,
                            "addresses of viewers that logged in were unreadable: kept as .damaged, started afresh"};
    }
    case EngineLogNetPort: {
        const int state = static_cast<int>(ReadInt32(payload, 0));
        const int port = static_cast<int>(ReadInt32(payload, 4));
        if (state == KVL_NET_PORT_CANNOT_BIND)
            return EngineLogRow{LogNetFault,
                                wxString::Format("port %d cannot be bound: viewers cannot connect", port)};
        if (state == KVL_NET_PORT_BOUND)
            return EngineLogRow{LogNetFault, wxString::Format("port %d bound after all", port)};
        if (state == KVL_NET_PORT_NOT_STARTED)
            return EngineLogRow{LogNetFault,
                                wxString::Format("server for viewers not started (port %d): viewers cannot connect", port)};
        if (state == KVL_NET_PORT_FLOODED)
            return EngineLogRow{LogNetFault, wxString::Format("port %d flooded by connections that do not log in: "
                                                              "viewers may have to wait",
                                                              port)};
        if (state == KVL_NET_PORT_FLOOD_OVER)
            return EngineLogRow{LogNetFault, wxString::Format("port %d: the flood of connections is over", port)};
        // An unknown state is logged with its number rather than taken for one of the known ones.
        return EngineLogRow{LogNetFault, wxString::Format("port %d: state %d", port, state)};
    }
    case EngineLogDdnsLogon: {
        // Any first word other than the refusal is logged as accepted.
        if (ReadInt32(payload, 0) == KVL_DDNS_LOGON_REFUSED)
            return EngineLogRow{LogNetFault, wxString::Format("DDNS logon refused (detail %d): viewers cannot find "
                                                              "the station by its name",
                                                              static_cast<int>(ReadInt32(payload, 4)))};
        return EngineLogRow{LogNetFault, "DDNS logon accepted again"};
    }
    case EngineLogNetDropped: {
        const NetLoginEvent who = DecodeNetLogin(payload);
        // The first word, which DecodeNetLogin skips, tells a silent viewer from one that stopped
        // reading; any value but the silent one gets the second wording.
        if (ReadInt32(payload, 0) == KVL_NET_DROPPED_SILENT)
            return EngineLogRow{LogNetFault, wxString::Format("viewer %s at %s dropped: nothing came from it, not even a heartbeat",
                                                              who.userName, who.clientAddress)};
        return EngineLogRow{LogNetFault, wxString::Format("viewer %s at %s dropped: it stopped reading its stream",
                                                          who.userName, who.clientAddress)};
    }
    case EngineLogNetPairingDoubtful: {
        const NetLoginEvent who = DecodeNetLogin(payload);
        return EngineLogRow{LogNetFault,
                            wxString::Format("viewer %s at %s logged out: another stream connection came from its "
                                             "address, its video may have gone there; it logs in again",
                                             who.userName, who.clientAddress)};
    }
    default:
        // A code without a case gives no row, whereas a known code with an unknown reason still
        // gives one.
        return std::nullopt;
    }
}
