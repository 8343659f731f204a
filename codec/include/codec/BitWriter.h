#pragma once
// Writes a bit string most significant bit first into a caller's buffer of fixed capacity.
// Nothing is ever written past the capacity: a write that does not fit sets the overflow flag
// and is dropped, so the caller can code the picture again more coarsely.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec {

class BitWriter {
public:
    BitWriter(uint8_t* buffer, size_t capacity);

    // Appends the low `bits` bits of value (bits 0..32). Inline: the coefficient coder calls
    // it for every event.
    void Put(uint32_t value, int bits) {
        if (bits <= 0) {
            return;
        }
        const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
        pending_ = (pending_ << bits) | (value & mask);
        pendingBits_ += bits;
        bitCount_ += static_cast<size_t>(bits);
        if (pendingBits_ >= 32) {
            if (written_ + 4 <= capacity_) {
                // A whole word, most significant byte first; bits above the pending ones are
                // dropped by the shift and the cast.
                pendingBits_ -= 32;
                const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(pending_ >> pendingBits_));
                std::memcpy(buffer_ + written_, &word, 4);
                written_ += 4;
            } else {
                StoreBytesToCapacity();
            }
        }
    }
    void PutBit(uint32_t bit) { Put(bit & 1u, 1); }

    // MPEG-4 stuffing to the next byte boundary: "0", "01", "011" ... "01111111", 8 bits when aligned.
    void Stuff();
    // Zero bits up to the next 32-bit boundary.
    void PadToWord();

    size_t BitPosition() const { return bitCount_; }
    // Bytes written so far, the partial last byte counted.
    size_t ByteLength() const { return (bitCount_ + 7) / 8; }
    bool Overflowed() const { return overflow_; }
    uint8_t* Data() const { return buffer_; }
    size_t Capacity() const { return capacity_; }

private:
    void FlushWholeBytes();
    // The whole bytes pending, as far as the capacity holds them; inline, so that a writer
    // whose state a caller keeps in registers never has its address taken.
    void StoreBytesToCapacity() {
        while (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            if (written_ < capacity_) {
                buffer_[written_++] = static_cast<uint8_t>(pending_ >> pendingBits_);
            } else {
                overflow_ = true;
            }
        }
    }

    uint8_t* buffer_;
    size_t capacity_;
    size_t written_ = 0;      // whole bytes stored in the buffer
    uint64_t pending_ = 0;    // its low pendingBits_ bits are not yet stored
    int pendingBits_ = 0;
    size_t bitCount_ = 0;
    bool overflow_ = false;
};

}  // namespace codec
