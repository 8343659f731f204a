// Holdwatch stand-in: the companion program the station starts at start-up. It waits for the
// station's orderly-exit event "Holdwatch090723" and ends when it is set, or when the station
// is gone without setting it (its single-instance lock is free again). One Holdwatch runs at a
// time. With DVR_HOLDWATCH_TRACE set, it appends "started", then "event set" or "station gone"
// to that file.
#include <cstdio>
#include <cstdlib>

#include "plat/NamedObjects.h"

namespace {

constexpr const char* kEventName = "Holdwatch090723";
constexpr const char* kStationMutex = "VORIM20081022";
constexpr const char* kOwnMutex = "Holdwatch";
constexpr uint32_t kStationCheckMs = 1000;

void Trace(const char* line)
{
    const char* path = std::getenv("DVR_HOLDWATCH_TRACE");
    if (!path || !*path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

bool StationRunning()
{
    plat::NamedMutex probe;
    return probe.Create(kStationMutex) == plat::NamedMutex::Result::AlreadyExists;
}

}  // namespace

int main(int argc, char**)
{
    plat::NamedMutex single;
    if (single.Create(kOwnMutex) != plat::NamedMutex::Result::Created)
        return 0;  // another Holdwatch already watches
    // A signal left from an earlier run must not count as this run's orderly exit.
    plat::NamedEvent::Remove(kEventName);
    plat::NamedEvent exitEvent;
    if (!exitEvent.Open(kEventName))
        return 1;
    Trace(argc == 1 ? "started" : "started with arguments");
    for (;;) {
        if (exitEvent.Wait(kStationCheckMs)) {
            Trace("event set");
            break;
        }
        if (!StationRunning()) {
            Trace("station gone");
            break;
        }
    }
    exitEvent.Close();
    plat::NamedEvent::Remove(kEventName);
    return 0;
}
