#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "rec/TransportLink.h"
#include "rec/Worker.h"

namespace rec {

// What a playback worker needs of the server.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;
    // Queues the packet on the transport connection of the control connection that started the
    // playback; false (nothing sent) when that viewer has no transport connection (any more).
    virtual bool SendPlaybackPacket(uint64_t connectionId, const StreamPacketRef& packet,
                                    const std::atomic<bool>& cancel) = 0;
    // Called with each wait between two pictures; false: send at once without waiting.
    // cancel turns true when the playback is asked to stop.
    virtual bool PacePlayback(int32_t playbackId, uint32_t waitMs, const std::atomic<bool>& cancel) = 0;
};

// Which playback a worker runs, and for whom.
struct PlaybackBinding {
    uint64_t connectionId = 0;  // the control connection that started it
    int32_t playbackId = 0;
    int channel = 0;
    std::string nativePath;     // the record file
};

// One of the eight remote playbacks: reads a record file's video chunks in index order and
// sends each, paced by the capture times in the pictures, then an end-of-playback packet.
// Other threads only ask it to stop; the worker closes its own file, so a stop never pulls the
// file out from under a read.
class PlaybackSession : public Worker {
public:
    static constexpr uint32_t kMaxPaceMs = 500;

    explicit PlaybackSession(PlaybackHost& host) : host_(host) {}
    ~PlaybackSession() override;

    // Claims an idle worker (under the server's playback lock, so two sessions never claim the
    // same one). A claimed worker counts as busy until its playback ends.
    bool TryClaim();
    // Gives back a claim that was not begun.
    void Unclaim();
    // Binds a claimed worker and wakes it.
    void Begin(const PlaybackBinding& binding);
    // Asks the running playback to end (no end packet); it stops at its next picture or wait.
    void RequestStop();
    // RequestStop when bound to that connection (and, when given, that playbackId).
    bool StopIfBoundTo(uint64_t connectionId, std::optional<int32_t> playbackId);
    // Ends the running playback early for another viewer: it stops at its next picture or wait
    // and sends its end packet, so its viewer's cell ends as at the end of the file. False when
    // it is not running one, or is already ending.
    bool Yield();
    // Waits until the worker is idle; false when it still is not after the limit.
    bool WaitIdle(uint32_t limitMs);
    // The connection whose playback the worker runs, unless it is ending.
    std::optional<uint64_t> Holder();
    bool Busy();
    // After the worker has stopped: a playback that was bound but whose pass never ran (the stop
    // came first) is given up, so the worker is free at the next start.
    void Release();
    // Busy with a playback that connection started.
    bool BoundTo(uint64_t connectionId);

protected:
    void Run() override;
    void OnStopRequest() override { stopRequested_ = true; }

private:
    void Play(const PlaybackBinding& binding);
    // The wait before a picture from its capture time; updates the previous time.
    uint32_t PaceFor(const uint8_t* picture, size_t length);
    void Wait(uint32_t milliseconds);

    PlaybackHost& host_;
    std::mutex lock_;
    std::condition_variable stopSignal_;
    std::condition_variable idleSignal_;
    bool busy_ = false;
    bool bound_ = false;
    bool yielding_ = false;  // stopping for another viewer: the end packet still goes out
    PlaybackBinding binding_;
    std::atomic<bool> stopRequested_{false};
    // The previous picture's capture time of day in ms; kept across playbacks of this worker.
    int64_t previousMs_ = 0;
};

}  // namespace rec
