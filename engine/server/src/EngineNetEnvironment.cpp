/*
 * Answers the channel count and video standard from the engine's shared values and hands log
 * events to the log.
 */
#include "rec/EngineNetEnvironment.h"

#include "rec/EngineValues.h"

namespace rec {

int EngineNetEnvironment::ChannelCount() const { return Engine().channelCount; }

bool EngineNetEnvironment::IsNtsc() const { return Engine().standard == 0; }

void EngineNetEnvironment::PostLog(int32_t code, const void* payload, int length) { log_.Post(code, payload, length); }

}  // namespace rec
