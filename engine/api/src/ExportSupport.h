#pragma once
#include <new>
#include <utility>

#include "EngineContext.h"
#include "rec/EngineValues.h"

namespace rec {

inline bool ChannelInRange(int channel) { return channel >= 0 && channel < Engine().channelCount; }

// Runs the work of an export that allocates. Memory running out inside it ends the export with
// `failure` (the objects it was building are freed as the failure unwinds them) and then runs
// `undo`, which releases what the export had set up around them; the host process goes on.
template <typename Work, typename Undo>
int WithoutMemoryFailure(int failure, Work&& work, Undo&& undo) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        undo();
        return failure;
    }
}
template <typename Work>
int WithoutMemoryFailure(int failure, Work&& work) noexcept {
    return WithoutMemoryFailure(failure, std::forward<Work>(work), [] {});
}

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
