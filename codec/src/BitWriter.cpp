/*
 * Drains a bit accumulator into the given buffer, earliest bits first, and aligns the stream with
 * stuffing or zero bits.
 */
#include "codec/BitWriter.h"

#include <cstring>

namespace codec {

BitWriter::BitWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

void BitWriter::FlushWholeBytes() {
    if (pendingBits_ >= 32 && written_ + 4 <= capacity_) {
        pendingBits_ -= 32;
        const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(pending_ >> pendingBits_));
        std::memcpy(buffer_ + written_, &word, 4);
        written_ += 4;
    }
    // Takes what the word store leaves, including the last bytes of a nearly full buffer; beyond
    // capacity, bytes are dropped and overflow_ is set.
    while (pendingBits_ >= 8) {
        pendingBits_ -= 8;
        const uint8_t byte = static_cast<uint8_t>(pending_ >> pendingBits_);
        if (written_ < capacity_) {
            buffer_[written_++] = byte;
        } else {
            overflow_ = true;
        }
    }
    pending_ &= (1ull << pendingBits_) - 1;
}

// Puts a zero bit, then ones up to the byte boundary: 011 after 13 bits, a whole 0x7F when already
// aligned.
void BitWriter::Stuff() {
    const int bits = 8 - static_cast<int>(bitCount_ % 8);  // 1..8
    Put((1u << (bits - 1)) - 1, bits);
}

void BitWriter::PadToWord() {
    const int rest = static_cast<int>(bitCount_ % 32);
    if (rest != 0) {
        Put(0, 32 - rest);
    }
    // Runs even when no padding was put, as whole bytes may still be pending.
    FlushWholeBytes();
}

}  // namespace codec
