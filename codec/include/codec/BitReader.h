#pragma once
// Reads a bit string most significant bit first from a buffer of known size. Reads past the
// end see zero bits and never touch memory outside the buffer; Exhausted() tells that it
// happened, so a truncated picture damages only what follows the cut.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec {

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size), sizeBits_(size * 8) {}

    // The next n bits (0..32) without consuming them.
    uint32_t Peek(int n) const {
        if (n == 0) {
            return 0;
        }
        return static_cast<uint32_t>(Window() >> (64 - n));
    }
    void Skip(int n) { pos_ += static_cast<size_t>(n); }
    uint32_t Read(int n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    uint32_t ReadBit() { return Read(1); }
    void AlignToByte() { pos_ = (pos_ + 7) & ~static_cast<size_t>(7); }

    // At least this many bits of Window() are the stream's (or zero past its end).
    static constexpr int kWindowBits = 57;
    // 64 bits starting at the read position, left-aligned, for readers that take several codes
    // from one load before they Skip.
    uint64_t Window() const {
        const size_t byte = pos_ >> 3;
        const int shift = static_cast<int>(pos_ & 7);
        uint64_t w = 0;
        if (byte + 8 <= size_) {
            std::memcpy(&w, data_ + byte, 8);
            w = __builtin_bswap64(w);
        } else if (byte < size_) {
            for (int i = 0; i < 8; ++i) {
                const size_t at = byte + static_cast<size_t>(i);
                w = (w << 8) | (at < size_ ? data_[at] : 0u);
            }
        }
        return w << shift;
    }

    size_t Position() const { return pos_; }
    size_t SizeBits() const { return sizeBits_; }
    bool Exhausted() const { return pos_ > sizeBits_; }

private:
    friend class BitBuffer;

    const uint8_t* data_;
    size_t size_;
    size_t sizeBits_;
    size_t pos_ = 0;
};

// A reader's position held in registers through a run of short reads (the coefficients of a
// macroblock): each Refill leaves at least kRefilledBits in the buffer, and its memory load
// waits for nothing read since the refill before, so that the reads themselves wait only for
// each other. Like the reader it reads zero bits past the received bytes and never touches
// memory outside them. Takes the reader's position when made; Store gives it back.
class BitBuffer {
public:
    static constexpr int kRefilledBits = 56;

    explicit BitBuffer(const BitReader& in) : data_(in.data_), size_(in.size_), next_(in.pos_ >> 3) {
        Refill();
        Consume(static_cast<int>(in.pos_ & 7));
    }
    void Store(BitReader& in) const { in.pos_ = Position(); }

    void Refill() {
        uint64_t w = 0;
        if (next_ + 8 <= size_) {
            std::memcpy(&w, data_ + next_, 8);
            w = __builtin_bswap64(w);
        } else {
            for (int i = 0; i < 8; ++i) {
                const size_t at = next_ + static_cast<size_t>(i);
                w = (w << 8) | (at < size_ ? data_[at] : 0u);
            }
        }
        // The buffer's bits below count_ are zero or already these same stream bits.
        bits_ |= w >> count_;
        next_ += static_cast<size_t>(63 - count_) >> 3;
        count_ |= kRefilledBits;
    }
    // The buffer, left-aligned: its top Count() bits are the stream's (or zero past its end).
    uint64_t Bits() const { return bits_; }
    int Count() const { return count_; }
    // n bits (0..Count(), below 64).
    void Consume(int n) {
        bits_ <<= n;
        count_ -= n;
    }

    size_t Position() const { return next_ * 8 - static_cast<size_t>(count_); }
    bool Exhausted() const { return Position() > size_ * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_;  // the byte after the last one loaded whole
    uint64_t bits_ = 0;
    int count_ = 0;
};

}  // namespace codec
