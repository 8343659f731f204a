#include "codec/BitWriter.h"

namespace codec {

BitWriter::BitWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

void BitWriter::Put(uint32_t value, int bits) {
    if (bits <= 0) {
        return;
    }
    const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    pending_ = (pending_ << bits) | (value & mask);
    pendingBits_ += bits;
    bitCount_ += static_cast<size_t>(bits);
    if (pendingBits_ >= 32) {
        FlushWholeBytes();
    }
}

void BitWriter::FlushWholeBytes() {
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

void BitWriter::Stuff() {
    const int bits = 8 - static_cast<int>(bitCount_ % 8);  // 1..8
    Put((1u << (bits - 1)) - 1, bits);
}

void BitWriter::PadToWord() {
    const int rest = static_cast<int>(bitCount_ % 32);
    if (rest != 0) {
        Put(0, 32 - rest);
    }
    FlushWholeBytes();
}

}  // namespace codec
