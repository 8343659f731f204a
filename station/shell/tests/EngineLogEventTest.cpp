/*
 * Builds the engine's event payloads byte by byte and checks the log rows they are translated
 * into, both the row's code and its exact text. The helpers lay out little-endian 32-bit words;
 * fault payloads add an errno and a text at fixed offsets, net logins a field of 16-bit name units
 * and four address bytes. The translation gets the event code and a bare pointer without a length,
 * so a payload has to be as long as its event's layout. The remaining tests cover events that make
 * no row, the decoded login and the texts of the row codes.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineLogEvent.h"
#include "LogEventCode.h"

namespace {

void PutInt32(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value)
{
    // Shifting puts the low byte first on whatever machine runs the test: 0x1234 becomes 34 12 00
    // 00. The vector must already hold offset + 4 bytes, as [] does not grow it.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::vector<unsigned char> TwoWords(std::int32_t first, std::int32_t second)
{
    std::vector<unsigned char> bytes(8);
    // The cast to unsigned keeps the bit pattern, so negative words survive: -17 is stored as EF
    // FF FF FF.
    PutInt32(bytes, 0, static_cast<std::uint32_t>(first));
    PutInt32(bytes, 4, static_cast<std::uint32_t>(second));
    return bytes;
}

std::vector<unsigned char> Words(std::initializer_list<std::int32_t> words)
{
    std::vector<unsigned char> bytes(4 * words.size());
    std::size_t at = 0;
    for (const std::int32_t word : words) {
        PutInt32(bytes, at, static_cast<std::uint32_t>(word));
        at += 4;
    }
    return bytes;
}

// The disk-recycled cases use the last three words for the free megabytes, the number of
// recordings deleted and their day as yyyymmdd.
std::vector<unsigned char> FourWords(std::int32_t first, std::int32_t second, std::int32_t third, std::int32_t fourth)
{
    return Words({first, second, third, fourth});
}

// A fault the engine reports with the operation that failed: the two words, errno and where.
std::vector<unsigned char> FaultBytes(std::int32_t reason, std::int32_t detail, int error, const std::string& where)
{
    // The zero fill ends a where text shorter than its field; memcpy copies no NUL of its own and
    // checks no length, so where must fit in kFaultWhereBytes.
    std::vector<unsigned char> bytes(kFaultWhereOffset + kFaultWhereBytes, 0);
    PutInt32(bytes, 0, static_cast<std::uint32_t>(reason));
    PutInt32(bytes, 4, static_cast<std::uint32_t>(detail));
    PutInt32(bytes, kFaultErrnoOffset, static_cast<std::uint32_t>(error));
    std::memcpy(bytes.data() + kFaultWhereOffset, where.data(), where.size());
    return bytes;
}

// A net-login payload as the engine builds it: each name byte widened with its sign.
std::vector<unsigned char> NetLoginPayload(const std::string& name, unsigned char a, unsigned char b, unsigned char c,
                                           unsigned char d)
{
    std::vector<unsigned char> bytes(kNetLoginPayloadBytes, 0);
    PutInt32(bytes, 0, 1);
    // A name that fills the whole field leaves no zero behind it: of the 26 letters in the table
    // 20 are kept, and the decoder has to stop at the field's end.
    for (std::size_t i = 0; i < name.size() && i < kNetLoginNameUnits; ++i) {
        // Going through signed char gives the same result where plain char is unsigned: byte 0xE9
        // becomes the unit 0xFFE9, stored as E9 FF. The expected text has U+00E9, so the high byte
        // may not count as part of the character.
        const auto unit = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(name[i])));
        bytes[4 + 2 * i] = static_cast<unsigned char>(unit);
        bytes[5 + 2 * i] = static_cast<unsigned char>(unit >> 8);
    }
    // The address follows the whole name field however short the name is: with 20 units it begins
    // at byte 44.
    const std::size_t address = 4 + 2 * kNetLoginNameUnits;
    bytes[address] = a;
    bytes[address + 1] = b;
    bytes[address + 2] = c;
    bytes[address + 3] = d;
    return bytes;
}

// A net-lock payload: what was locked, the name and address as in a net login, the seconds.
std::vector<unsigned char> NetLockPayload(int what, const std::string& name, unsigned char d, int seconds)
{
    std::vector<unsigned char> bytes = NetLoginPayload(name, 127, 0, 0, d);
    PutInt32(bytes, 0, static_cast<std::uint32_t>(what));
    // The vector has to grow first, because PutInt32 writes the extra word past the net-login
    // layout.
    bytes.resize(kNetLoginPayloadBytes + 4);
    // The meaning of this last word depends on what: with 1 the row says locked for 300 s, with 2
    // the value 10 is the number of wrong passwords.
    PutInt32(bytes, kNetLoginPayloadBytes, static_cast<std::uint32_t>(seconds));
    return bytes;
}

// A viewer dropped because nothing came from it: a net login's layout with that reason.
std::vector<unsigned char> SilentDropPayload(const std::string& name, unsigned char a, unsigned char b,
                                             unsigned char c, unsigned char d)
{
    std::vector<unsigned char> bytes = NetLoginPayload(name, a, b, c, d);
    // NetLoginPayload leaves 1 here, which the same event turns into a viewer that stopped reading
    // its stream, so the reason has to be replaced.
    PutInt32(bytes, 0, KVL_NET_DROPPED_SILENT);
    return bytes;
}

}  // namespace

// The messages for ENOSPC, EROFS, ENOTDIR and EACCES are spelled out as the Linux C library words
// them in English, so these rows depend on the platform. An errno of 0 adds no message: the
// brackets then hold the where text alone.
TEST(EngineLogEvent, EventsBecomeRows)
{
    // The engine's number is code and the resulting row's is rowCode; several engine events share
    // a row code, such as LogNetFault, and then only value tells them apart.
    struct EventCase {
        const char* what;
        int code;
        std::vector<unsigned char> payload;
        int rowCode;
        wxString value;
    };
    // Several words are packed. A day with a camera is yyyymmdd times 100 plus the camera:
    // 2026121503 is camera 3 on 2026-12-15, which still fits a signed 32-bit word. A drive with a
    // count has the letter in the low byte and the count above it: 'E' | 12 << 8 is 69 + 3072 =
    // 3141, drive E with 12 files. The time 94012 is 09:40:12, its leading zero restored. Video
    // events count channels from 0, so channel 15 is Camera 16, while the fault words carry the
    // camera number as shown.
    const EventCase cases[] = {
        {"video lost on channel 0", EngineLogVideoState, TwoWords(0, 0), LogSignalLost, "Camera 1"},
        {"video back on channel 15", EngineLogVideoState, TwoWords(15, 1), LogSignalRecovered, "Camera 16"},
        {"any nonzero video word is present", EngineLogVideoState, TwoWords(3, 0x1234), LogSignalRecovered, "Camera 4"},
        {"disk recycled", EngineLogDiskRecycled, FourWords(0, 52345, 32, 20261214), LogClearDisk,
         "free space: 52345 MB (32 recordings of 2026-12-14 deleted)"},
        {"one recording recycled", EngineLogDiskRecycled, FourWords(0, 300, 1, 20261201), LogClearDisk,
         "free space: 300 MB (1 recording of 2026-12-01 deleted)"},
        {"disk recycled by an engine that does not count", EngineLogDiskRecycled, FourWords(0, 52345, 0, 0),
         LogClearDisk, "free space: 52345 MB"},
        {"net login", EngineLogNetLogin, NetLoginPayload("guard", 192, 168, 1, 20), LogNetLogon, "guard Logon"},
        {"net login with a quote", EngineLogNetLogin, NetLoginPayload("o'neil", 10, 0, 0, 1), LogNetLogon,
         "o'neil Logon"},
        {"net login name in UTF-8", EngineLogNetLogin, NetLoginPayload("J\xC3\xBCrgen", 10, 0, 0, 1), LogNetLogon,
         wxString::FromUTF8("J\xC3\xBCrgen Logon")},
        {"net login name byte 0xE9 alone", EngineLogNetLogin, NetLoginPayload("Ren\xE9", 10, 0, 0, 1), LogNetLogon,
         wxString::FromUTF8("Ren\xC3\xA9 Logon")},
        {"net login name of 20 bytes has no NUL", EngineLogNetLogin,
         NetLoginPayload("abcdefghijklmnopqrstuvwxyz", 1, 2, 3, 4), LogNetLogon, "abcdefghijklmnopqrst Logon"},
        {"an address locked", EngineLogNetLocked, NetLockPayload(1, "admin", 2, 300), LogNetLocked,
         "127.0.0.2 locked for 300 s (last try as admin)"},
        {"a failed write", EngineLogDiskFault, FaultBytes(1, 'D', 0, "recording goes on on drive E"), LogDiskFault,
         "drive D: write failed (recording goes on on drive E)"},
        {"a vanished drive", EngineLogDiskFault,
         FaultBytes(2, 'C', 0, "no other drive takes recordings: recording stops"), LogDiskFault,
         "drive C: gone (no other drive takes recordings: recording stops)"},
        {"no usable drive", EngineLogDiskFault,
         FaultBytes(3, 0, 0, "drive E: 64 MB free, a drive needs more than 128 MB"), LogDiskFault,
         "no drive can take recordings, recording stopped (drive E: 64 MB free, a drive needs more than 128 MB)"},
        {"no usable drive from an engine that gives no reason", EngineLogDiskFault, FaultBytes(3, 0, 0, ""),
         LogDiskFault, "no drive can take recordings, recording stopped"},
        {"a drive too small", EngineLogDiskFault,
         FaultBytes(4, 100, 0, "drive E holds 100 MB in all, a drive needs more than 128 MB free; no drive takes "
                               "recordings: recording stops"),
         LogDiskFault,
         "recycling cannot free enough space: 100 MB free (drive E holds 100 MB in all, a drive needs more than 128 MB "
         "free; no drive takes recordings: recording stops)"},
        {"a full drive left", EngineLogDiskFault,
         FaultBytes(11, 'E' | 'F' << 8, 0, "drive E: 99 MB free, a drive needs more than 128 MB; recording moves to "
                                           "drive F"),
         LogDiskFault, "drive E: 99 MB free, a drive needs more than 128 MB; recording moves to drive F"},
        {"recording resumed", EngineLogDiskFault,
         FaultBytes(12, 'E', 0, "drive E takes recordings again: recording goes on"), LogDiskFault,
         "drive E takes recordings again: recording goes on"},
        {"a damaged day index", EngineLogDiskFault, TwoWords(5, 2026121503), LogDiskFault,
         "day index of camera 3 for 2026-12-15 damaged: kept as .damaged, rebuilt"},
        {"record files set aside", EngineLogDiskFault, TwoWords(6, 'E' | 12 << 8), LogDiskFault,
         "drive E: 12 unreadable record files set aside as .damaged"},
        {"index entry not written", EngineLogDiskFault, TwoWords(7, 3), LogDiskFault,
         "camera 3: day index entry could not be written"},
        {"files a crash left open", EngineLogDiskFault, Words({20, 'C' | 16 << 8, 51, 20261216, 94012}), LogDiskFault,
         "drive C: recording stopped at 2026-12-16 09:40:12 by a crash or power cut, 51 s before the restart; 16 "
         "recordings left open were finished and indexed"},
        {"files cut short", EngineLogDiskFault, TwoWords(21, 'E' | 2 << 8), LogDiskFault,
         "drive E: 2 recordings cut short found and mended: cut to their last whole picture, re-indexed"},
        {"an address locked after names that are no user's", EngineLogNetLocked, NetLockPayload(1, "", 95, 300),
         LogNetLocked, "127.0.0.95 locked for 300 s (last try as unknown name)"},
        {"a user name slowed", EngineLogNetLocked, NetLockPayload(2, "admin", 9, 10), LogNetLocked,
         "user admin: 10 wrong passwords, its password checks are slowed (last try from 127.0.0.9)"},
        {"trusted addresses not saved", EngineLogNetTrustFile, TwoWords(1, ENOSPC), LogNetFault,
         "addresses of viewers that logged in cannot be saved (No space left on device)"},
        {"trusted addresses saved again", EngineLogNetTrustFile, TwoWords(2, 0), LogNetFault,
         "addresses of viewers that logged in saved again"},
        {"trusted addresses unreadable", EngineLogNetTrustFile, TwoWords(3, 0), LogNetFault,
         "addresses of viewers that logged in were unreadable: kept as .damaged, started afresh"},
        {"a record folder not made", EngineLogDiskFault,
         FaultBytes(8, 'E', EROFS, "mkdir /d/DVR_FILES/2026-12-16"), LogDiskFault,
         "drive E: record folder could not be made (mkdir /d/DVR_FILES/2026-12-16: Read-only file system)"},
        {"the index folder not made", EngineLogDiskFault, FaultBytes(8, 0, ENOTDIR, "mkdir /w/INDEX"), LogDiskFault,
         "day index folder could not be made (mkdir /w/INDEX: Not a directory)"},
        {"a recording not deleted", EngineLogDiskFault, FaultBytes(9, 'C', EACCES, "unlink /c/a.avi"), LogDiskFault,
         "drive C: recycling could not delete (unlink /c/a.avi: Permission denied)"},
        {"pictures of another size", EngineLogRecordFault, FaultBytes(1, 3, 0, "capture camera 3 176x144 picture"),
         LogRecordFault,
         "camera 3: pictures not of the video standard's size, nothing recorded (capture camera 3 176x144 picture)"},
        {"no coded picture", EngineLogRecordFault, FaultBytes(2, 4, 0, "encode camera 4 picture"), LogRecordFault,
         "camera 4: the encoder gave no picture, nothing recorded"},
        {"the disk check not started", EngineLogDiskFault, TwoWords(10, 0), LogDiskFault,
         "disk check not started: free space is not watched, nothing is recycled"},
        {"a board's capture not started", EngineLogCaptureFault, TwoWords(1, 2), LogRecordFault,
         "capture board 2 not started: none of its cameras records, the live view stands still"},
        {"a camera not opened", EngineLogCaptureFault, TwoWords(2, 5), LogRecordFault,
         "camera 5: capture not started, nothing recorded"},
        {"a camera's network stream not started", EngineLogCaptureFault, TwoWords(3, 6), LogRecordFault,
         "camera 6: network stream not started, viewers get no live picture of it (it records)"},
        {"the clock set forward", EngineLogClockStep, TwoWords(3600, 0), LogRecordFault,
         "clock stepped forward by 3600 s while recording: the files end at the old time, recording goes on under "
         "the new one"},
        {"the clock set back", EngineLogClockStep, TwoWords(-17, 0), LogRecordFault,
         "clock stepped back by 17 s while recording: the files end at the old time, recording goes on under the "
         "new one"},
        {"a port held by another program", EngineLogNetPort, TwoWords(1, 9881), LogNetFault,
         "port 9881 cannot be bound: viewers cannot connect"},
        {"the port bound after all", EngineLogNetPort, TwoWords(2, 9881), LogNetFault, "port 9881 bound after all"},
        {"the server not started", EngineLogNetPort, TwoWords(3, 9881), LogNetFault,
         "server for viewers not started (port 9881): viewers cannot connect"},
        {"a flood of connections", EngineLogNetPort, TwoWords(4, 9881), LogNetFault,
         "port 9881 flooded by connections that do not log in: viewers may have to wait"},
        {"the flood over", EngineLogNetPort, TwoWords(5, 9881), LogNetFault,
         "port 9881: the flood of connections is over"},
        {"a stalled viewer dropped", EngineLogNetDropped, NetLoginPayload("guard", 192, 168, 1, 20), LogNetFault,
         "viewer guard at 192.168.1.20 dropped: it stopped reading its stream"},
        {"a silent viewer dropped", EngineLogNetDropped, SilentDropPayload("guard", 192, 168, 1, 20), LogNetFault,
         "viewer guard at 192.168.1.20 dropped: nothing came from it, not even a heartbeat"},
        {"a doubtful pairing ended", EngineLogNetPairingDoubtful, NetLoginPayload("guard", 192, 168, 1, 20),
         LogNetFault,
         "viewer guard at 192.168.1.20 logged out: another stream connection came from its address, its video may "
         "have gone there; it logs in again"},
        {"the DDNS logon refused", EngineLogDdnsLogon, TwoWords(1, 1400), LogNetFault,
         "DDNS logon refused (detail 1400): viewers cannot find the station by its name"},
        {"the DDNS logon accepted again", EngineLogDdnsLogon, TwoWords(2, 1400), LogNetFault,
         "DDNS logon accepted again"},
    };
    // Fault reasons built with TwoWords give the translation 8 bytes only, so it may read errno
    // and where just for the reasons that bring them.
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<EngineLogRow> row = TranslateEngineLogEvent(c.code, c.payload.data());
        // Dereferencing an empty optional is undefined, so a missing row has to end the test here;
        // the cases after it are then not run.
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->eventCode, c.rowCode);
        // The comparison covers the full text, including the singular for a count of 1 and the
        // brackets left out when where is empty.
        EXPECT_EQ(row->value, c.value);
    }
}

TEST(EngineLogEvent, OtherEventsAndMissingPayloadsMakeNoRow)
{
    // A well-formed payload, so the first three calls come back empty because of their code.
    // LogLogin is a row code of the station's own log, not an engine event.
    const std::vector<unsigned char> payload = TwoWords(0, 0);
    EXPECT_FALSE(TranslateEngineLogEvent(1500, payload.data()).has_value());
    EXPECT_FALSE(TranslateEngineLogEvent(1599, payload.data()).has_value());
    EXPECT_FALSE(TranslateEngineLogEvent(LogLogin, payload.data()).has_value());
    // Here the code is a known one, and the null pointer alone must prevent the row.
    EXPECT_FALSE(TranslateEngineLogEvent(EngineLogVideoState, nullptr).has_value());
}

TEST(EngineLogEvent, NetLoginCarriesTheClientAddressInNetworkOrder)
{
    const std::vector<unsigned char> payload = NetLoginPayload("admin", 192, 168, 7, 42);
    const NetLoginEvent event = DecodeNetLogin(payload.data());
    EXPECT_EQ(event.userName, "admin");
    // The address bytes are printed in the order they are stored, 192 first, unlike the
    // little-endian words; four different numbers make a reversed order fail.
    EXPECT_EQ(event.clientAddress, "192.168.7.42");
}

TEST(LogEventCode, TextsOfTheCodes)
{
    // The codes are written as plain numbers, so a text that moved to another number would show
    // up. The empty texts test the edges: 89999 lies just below the first code, 90019 just after
    // the unbroken run from 90000 to 90018, and 90024 stands apart beyond the gap.
    const std::pair<int, const char*> texts[] = {
        {90000, "Login"},          {90001, "Logout"},         {90002, "Lock Control"}, {90003, "Signal Recovered"},
        {90004, "Signal Lost"},    {90005, "Clear Disk"},     {90006, "Motion Record"}, {90007, "Enter Playback"},
        {90008, "Leave Playback"}, {90009, "Enter System"},   {90010, "Leave System"}, {90011, "Net Logon"},
        {90012, "Net Login Locked"}, {90013, "Settings Damaged"}, {90014, "Log Damaged"},
        {90015, "Disk Fault"},     {90016, "Net Fault"},      {90017, "Record Fault"}, {90018, "Device Fault"}, {90024, "Settings Not Saved"},
        {89999, ""},               {90019, ""},               {0, ""},                 {-90000, ""},
    };
    for (const auto& [code, text] : texts) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetEventText(code), text);
    }
    // Ties the constant used in the rows above to its number, which the table gives without a
    // name.
    EXPECT_EQ(LogNetLogon, 90011);
}
