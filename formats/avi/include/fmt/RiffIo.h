#pragma once
#include <cstddef>
#include <cstdint>

#include "plat/SystemTime.h"

// Little-endian fields and FourCCs of RIFF files, written into and read from byte buffers so
// that every layout is the same on any host.
namespace rec::riff {

constexpr uint32_t FourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

inline void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t Get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A chunk head: FourCC then the data size.
inline constexpr size_t kChunkHeadSize = 8;
inline void PutChunkHead(uint8_t* at, uint32_t fourCC, uint32_t size) {
    Put32(at, fourCC);
    Put32(at + 4, size);
}

// SYSTEMTIME as its eight 16-bit fields in order.
inline constexpr size_t kSystemTimeSize = 16;
void PutSystemTime(uint8_t* at, const SYSTEMTIME& time);
SYSTEMTIME GetSystemTime(const uint8_t* at);

}  // namespace rec::riff
