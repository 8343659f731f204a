#pragma once
#include <cstddef>
#include <cstdint>

namespace rec {

// Which of a channel's two coded streams feeds its live viewers: the main stream (channels
// opened without the network sub-stream) or the network sub-stream.
enum class LiveStream : int32_t { Main = 0, Network = 1 };

// Where coded live pictures go: the network server's viewers.
class LiveSink {
public:
    virtual ~LiveSink() = default;
    virtual bool IsWatched(int channel, LiveStream stream) const = 0;
    // Never blocks: the picture is queued for every watching viewer.
    virtual void SendLive(int channel, LiveStream stream, const uint8_t* picture, size_t length) = 0;
};

}  // namespace rec
