#pragma once
// What the network server needs of the rest of the engine, as small interfaces, so that the
// server runs (and is tested) without capture boards.
#include <cstddef>
#include <cstdint>

#include "plat/SystemTime.h"
#include "rec/LiveStream.h"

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

}  // namespace rec
