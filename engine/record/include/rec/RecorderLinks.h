#pragma once
// What the recorder needs from outside its own folder, as narrow interfaces the integrator
// connects: the capture channel's live settings, the network server's live sending and the
// application's motion callback.
#include <cstddef>
#include <cstdint>

#include "Recbase.h"
#include "plat/Lock.h"
#include "plat/SystemTime.h"
#include "rec/LiveStream.h"

namespace rec {

// The capture channel's settings the recorder reads on its capture thread.
class RecorderChannel {
public:
    virtual ~RecorderChannel() = default;
    // mask: (height / 16) x (width / 16) entries, row by row; nonzero = watched.
    virtual void GetMotion(int* mask, int* sensitivity) const = 0;
    // The channel serves live viewers from its network stream rather than its main stream.
    virtual bool Wan() const = 0;
    // Wakes the channel's network-stream worker (which then runs NetStreamPass).
    virtual void WakeNetStream() = 0;
};

// The registered motion callback, shared by every channel; set from the API thread, fired from
// the capture threads.
class MotionCallbackSlot {
public:
    void Set(KvlMotionCallBack callback, void* user) {
        plat::ScopedLock hold(lock_);
        callback_ = callback;
        user_ = user;
    }
    void Fire(int channel, const SYSTEMTIME& frameTime) {
        plat::ScopedLock hold(lock_);
        if (callback_ != nullptr) callback_(user_, channel, &frameTime);
    }

private:
    plat::Lock lock_;
    KvlMotionCallBack callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace rec
