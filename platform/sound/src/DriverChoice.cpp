/*
 * Holds the process-wide choice of sound driver and the list of existing loops that the manual
 * clock steps. A setting is split into name and argument and looked up in kDrivers, either when
 * SetSoundDriver is called or, failing that, from the environment the first time the driver is
 * asked for. The choice and the loop list have separate mutexes, so feeding loops does not hold up
 * a driver lookup.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "SoundSink.h"

namespace plat {

namespace {

std::mutex g_choiceMutex;
bool g_chosen = false;
const SoundDriver* g_driver = nullptr;
std::string g_argument;
std::atomic<bool> g_manualClock{false};

std::mutex g_loopsMutex;
std::vector<SoundLoop*> g_loops;

// Every backend, the default first. The setting names one; nothing else chooses.
const SoundDriver* const kDrivers[] = {&kAlsaSoundDriver, &kFileSoundDriver, &kNoneSoundDriver};

const SoundDriver* DriverNamed(const std::string& name) {
    for (const SoundDriver* driver : kDrivers)
        if (name == driver->name) return driver;
    return nullptr;
}

std::string KnownDrivers() {
    std::string known;
    for (const SoundDriver* driver : kDrivers) known += (known.empty() ? "" : ", ") + std::string(driver->usage);
    return known;
}

// The caller holds g_choiceMutex. Only the first colon splits: "file:/tmp/a:b" gives the name
// "file" and the argument "/tmp/a:b". Without a colon the whole setting is the name and the
// argument is empty.
void Choose(const std::string& setting) {
    const size_t colon = setting.find(':');
    const std::string name = setting.empty() ? kDrivers[0]->name : setting.substr(0, colon);
    g_argument = colon == std::string::npos ? std::string() : setting.substr(colon + 1);
    g_driver = DriverNamed(name);
    if (!g_driver) {
        // A mistyped setting must not play somewhere the operator did not ask for: no sound,
        // and the reason said once.
        std::fprintf(stderr, "sound: DVR_AUDIO_SINK \"%s\" names no sound driver (known: %s); sound is off\n",
                     setting.c_str(), KnownDrivers().c_str());
        // Keeps g_driver non-null after every choice, which ChosenSoundDriver relies on when it
        // dereferences it.
        g_driver = &kNoneSoundDriver;
        g_argument.clear();
    }
    g_chosen = true;
}

}  // namespace

void SetSoundDriver(const std::string& setting) {
    std::lock_guard<std::mutex> guard(g_choiceMutex);
    Choose(setting);
}

// The argument is copied out under the lock; the returned reference stays valid because the
// drivers are objects with static lifetime.
const SoundDriver& ChosenSoundDriver(std::string* argument) {
    std::lock_guard<std::mutex> guard(g_choiceMutex);
    if (!g_chosen) {
        const char* env = std::getenv("DVR_AUDIO_SINK");
        Choose(env ? env : "");
    }
    *argument = g_argument;
    return *g_driver;
}

std::string SoundDriverName() {
    std::string argument;
    return ChosenSoundDriver(&argument).name;
}

void SetManualSoundClock(bool manual) { g_manualClock.store(manual); }
bool ManualSoundClock() { return g_manualClock.load(); }

void RegisterSoundLoop(SoundLoop* loop) {
    std::lock_guard<std::mutex> guard(g_loopsMutex);
    g_loops.push_back(loop);
}

void UnregisterSoundLoop(SoundLoop* loop) {
    std::lock_guard<std::mutex> guard(g_loopsMutex);
    g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), loop), g_loops.end());
}

void AdvanceSoundClock(size_t bytes) {
    // Held while feeding, so a loop being destroyed waits in UnregisterSoundLoop until this step
    // is done with it.
    std::lock_guard<std::mutex> guard(g_loopsMutex);
    for (SoundLoop* loop : g_loops) {
        if (loop->IsPlaying()) loop->Feed(bytes);
    }
}

}  // namespace plat
