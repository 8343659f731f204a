/*
 * Converts 32-bit integers and byte fields to and from message buffers, integers least significant
 * byte first whatever the host's own order. Nothing here checks bounds: the caller guarantees room
 * for four bytes or the whole field.
 */
#pragma once
#include <cstdint>
#include <cstring>

namespace rec::le {

inline void Put32(uint8_t* at, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t Get32(const uint8_t* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

template <typename Field>
void PutBytes(uint8_t* at, const Field& field) {
    std::memcpy(at, field.data(), field.size());
}

template <typename Field>
void GetBytes(const uint8_t* at, Field& field) {
    std::memcpy(field.data(), at, field.size());
}

}  // namespace rec::le
