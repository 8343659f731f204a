#pragma once
#include "rec/LogQueue.h"
#include "rec/NetEnvironment.h"

namespace rec {

// The server's view of the real engine: channel count and standard from the engine-wide
// values, log events into the engine's log queue.
class EngineNetEnvironment : public NetEngine {
public:
    explicit EngineNetEnvironment(LogQueue& log) : log_(log) {}
    int ChannelCount() const override;
    bool IsNtsc() const override;
    void PostLog(int32_t code, const void* payload, int length) override;

private:
    LogQueue& log_;
};

}  // namespace rec
