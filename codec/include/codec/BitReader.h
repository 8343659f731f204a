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
    const uint8_t* data_;
    size_t size_;
    size_t sizeBits_;
    size_t pos_ = 0;
};

}  // namespace codec
