#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "plat/Sound.h"

namespace plat {

// What a backend fills in: an opened output that takes samples in the loop's format.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual bool Configure(const SoundFormat& format) = 0;
    // Paced sinks block until the device has room, so they keep real time themselves; the loop
    // paces the others by the clock.
    virtual bool Paced() const = 0;
    virtual bool Write(const uint8_t* samples, size_t n) = 0;
    // Playback stopped: drop what is queued.
    virtual void Halt() {}
};

// One backend: opens its output from the text after "name:" in the setting.
struct SoundDriver {
    const char* name;
    // How the setting names it, for the list of known drivers ("file:PATH").
    const char* usage;
    SoundOpenResult (*open)(const std::string& argument, std::unique_ptr<SoundSink>* sink);
};

extern const SoundDriver kAlsaSoundDriver;
extern const SoundDriver kFileSoundDriver;
extern const SoundDriver kNoneSoundDriver;

// The driver chosen by the setting, and the argument it was given.
const SoundDriver& ChosenSoundDriver(std::string* argument);
bool ManualSoundClock();
void RegisterSoundLoop(SoundLoop* loop);
void UnregisterSoundLoop(SoundLoop* loop);

}  // namespace plat
