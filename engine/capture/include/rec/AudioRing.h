#pragma once
#include <cstdint>
#include <memory>

#include "plat/Lock.h"

namespace rec {

// The channel's most recent audio: 10,240 bytes (1.28 s at 8 kHz), silence (128) at first.
class AudioRing {
public:
    static constexpr int kBytes = 10240;

    AudioRing();
    void Write(const uint8_t* samples, int count);
    // Copies out what is buffered, oldest first, and empties the ring; returns the byte count.
    int Read(uint8_t* out);

private:
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* ring_;
    int writePosition_ = 0;
    int buffered_ = 0;
    plat::Lock lock_;
};

}  // namespace rec
