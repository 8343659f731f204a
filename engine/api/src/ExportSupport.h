#pragma once
#include "EngineContext.h"
#include "rec/EngineValues.h"

namespace rec {

inline bool ChannelInRange(int channel) { return channel >= 0 && channel < Engine().channelCount; }

}  // namespace rec

// Every per-channel export checks its channel before anything else, then finds the channel.
#define KVL_CHANNEL_OR_RETURN(name, channelNumber)                            \
    if (!rec::ChannelInRange(channelNumber)) return KVL_ERR_CHANNEL;          \
    rec::EngineContext* const context_ = rec::Context();                     \
    rec::CaptureChannel* const name = context_ != nullptr ? context_->Channel(channelNumber) : nullptr; \
    if (name == nullptr) return KVL_ERR_CHANNEL

// Exports without a channel need the engine context.
#define KVL_CONTEXT_OR_RETURN(name)                      \
    rec::EngineContext* const name = rec::Context();     \
    if (name == nullptr) return KVL_ERR_INVALID_ARG
