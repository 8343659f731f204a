#pragma once
// What the network server needs of the rest of the engine, as small interfaces, so that the
// server runs (and is tested) without capture boards.
#include <cstddef>
#include <cstdint>

#include "plat/SystemTime.h"

namespace rec {

// The engine as the server sees it.
class NetEngine {
public:
    virtual ~NetEngine() = default;
    // Channels a viewer may open, search and play back (0..count-1).
    virtual int ChannelCount() const = 0;
    // The video standard: true for NTSC (the login answer's palFlag is then 0).
    virtual bool IsNtsc() const = 0;
    // Hands a log event (KVL_LOG_NET_LOGIN) to the engine's log queue; never blocks for long.
    virtual void PostLog(int32_t code, const void* payload, int length) = 0;
};

// Which of a channel's two coded streams feeds its viewers: the main stream (channels opened
// without the network sub-stream) or the network sub-stream.
enum class LiveStream : int32_t { Main = 0, Network = 1 };

// Where coded live pictures go (the server).
class LiveSink {
public:
    virtual ~LiveSink() = default;
    virtual bool IsWatched(int channel, LiveStream stream) const = 0;
    // Never blocks: the picture is queued for every watching viewer.
    virtual void SendLive(int channel, LiveStream stream, const uint8_t* picture, size_t length) = 0;
};

// A channel's newest converted picture (the capture channel's frame buffer).
class LivePictureSource {
public:
    virtual ~LivePictureSource() = default;
    // Under the channel's frame lock: when the newest picture's frame time differs from
    // lastTime, copies the picture (width x height x 3 / 2 bytes, I420) into `picture` and its
    // time into frameTime and returns true; otherwise returns false and copies nothing.
    virtual bool CopyNewestPicture(const SYSTEMTIME& lastTime, uint8_t* picture, SYSTEMTIME& frameTime) = 0;
};

}  // namespace rec
