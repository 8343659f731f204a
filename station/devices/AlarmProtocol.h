#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kAlarmFrameBytes = 8;
constexpr int kAlarmReplyMax = 19;
constexpr int kAlarmPoints = 16;

struct AlarmFrameLayout {
    uint8_t HostAddr = 0, HostAddrNum = 0, Addr = 0, AddrNum = 0, Parity = 0, Cmd = 0;
    std::array<uint8_t, kAlarmFrameBytes> Code{};
};

struct AlarmProtocol {
    AlarmFrameLayout QryIn, RpyIn, SetOut;
    uint8_t HostAddrFrom = 0;
    int Baudrate = 0;
    std::string Total;
};

// Reads "config/Alarm/<name>.xml"; the record is zeroed first. A name with a path in it is
// refused (false, record zeroed).
bool LoadAlarmProtocol(const std::string& folder, const std::string& name, AlarmProtocol& protocol);

// The output frame: the template with outputs 1..8 in byte Addr and 9..16 in the next, and the
// 8-bit sum of the bytes before Parity in byte Parity. Positions outside the frame are skipped.
std::array<uint8_t, kAlarmFrameBytes> BuildAlarmOutputFrame(const AlarmFrameLayout& setOut,
                                                             const std::array<int, kAlarmPoints>& outputs);

// True when reply (count bytes) is a valid reply; inputs then holds its 16 input states. Invalid
// unless the command byte and both input bytes lie within what was received.
bool ParseAlarmReply(const AlarmFrameLayout& rpyIn, const uint8_t* reply, int count,
                     std::array<int, kAlarmPoints>& inputs);
