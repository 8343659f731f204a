#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "plat/VideoWindow.h"

namespace plat {

// Hands the newest value from one thread (the display thread) to another (a window's paint on
// the GUI thread) through three persistent buffers: the one being filled, the newest ready one
// and the one being read. Each value is written once, in place; neither thread ever waits for
// the other (the lock only swaps the buffers' roles), and buffers that have grown to a value's
// size are reused, so the steady state allocates nothing.
template <typename Value>
class LatestExchange {
public:
    // Writer: fill (Value&) -> bool writes the next value into the free buffer; when it returns
    // true, that buffer becomes the newest. Returns the new value's serial (1, 2, ...), else 0.
    template <typename Fill>
    uint64_t Publish(Fill&& fill) {
        Value& value = BeginWrite();
        bool keep = false;
        try {
            keep = fill(value);
        } catch (...) {
            EndWrite(false);
            throw;
        }
        return EndWrite(keep);
    }
    // The same in two steps, for a writer that fills the buffer across several calls: BeginWrite
    // hands out the free buffer, EndWrite(true) makes it the newest and returns its serial,
    // EndWrite(false) leaves it free and returns 0. Only the writer waits on the write lock held
    // between them.
    Value& BeginWrite() {
        writeLock_.lock();
        // Only a writer changes which buffer is being filled, so it is read without lock_.
        return values_[filling_];
    }
    uint64_t EndWrite(bool keep) {
        uint64_t serial = 0;
        if (keep) {
            std::lock_guard<std::mutex> guard(lock_);
            std::swap(filling_, ready_);
            readyIsNew_ = true;
            serial = ++serial_;
        }
        writeLock_.unlock();
        return serial;
    }

    // Reader: the newest value. It stays as it is, and where it is, until the reader's next call;
    // the writer never touches it. Before the first value: a default one.
    const Value& Latest() {
        std::lock_guard<std::mutex> guard(lock_);
        if (readyIsNew_) {
            std::swap(reading_, ready_);
            readyIsNew_ = false;
        }
        return values_[reading_];
    }

    uint64_t Published() const {
        std::lock_guard<std::mutex> guard(lock_);
        return serial_;
    }

private:
    std::mutex writeLock_;     // one writer at a time; held while filling, never by the reader
    mutable std::mutex lock_;  // buffer roles and the serial
    std::array<Value, 3> values_{};
    int filling_ = 0, ready_ = 1, reading_ = 2;
    bool readyIsNew_ = false;
    uint64_t serial_ = 0;
};

// A presented frame as a window keeps it.
struct FrameBuffer {
    std::vector<uint8_t> bgrx;  // width x height, pitch 4 x width
    int32_t width = 0;
    int32_t height = 0;
    Rect destination;
    DisplayList drawing;  // in frame coordinates
    uint64_t serial = 0;  // 0 before the first frame

    // Copies the frame's pixels and drawing into the buffer's earlier storage; false (and nothing
    // changed) for a frame without pixels.
    bool CopyFrom(const PresentedFrame& frame);
};

// The software overlay as a window keeps it; frame.yv12 points into pixels while shown.
struct OverlayBuffer {
    OverlayFrame frame;
    std::vector<uint8_t> pixels;
    uint64_t serial = 0;  // 0 before the first update

    void CopyFrom(const OverlayFrame& overlay);
};

// One repaint asked for at a time. The display thread asks when it presented something new and
// posts a repaint only when Ask says so; the paint calls Taken before it reads the newest
// state. Frames presented between two paints post one repaint, not one each, and a frame
// presented after the paint read the state asks again.
class RepaintLatch {
public:
    // Display thread: true when no repaint is pending yet, and one must be posted.
    bool Ask() { return !pending_.exchange(true, std::memory_order_acq_rel); }
    // GUI thread, as a paint takes the newest state.
    void Taken() { pending_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> pending_{false};
};

// The exchanges a VideoWindow implementation uses for its two kinds of update.
class PresentedFrames {
public:
    // Display thread. Return the update's serial, 0 when there was nothing to keep.
    uint64_t Present(const PresentedFrame& frame);
    uint64_t Overlay(const OverlayFrame& overlay);
    // Display thread, a direct frame: the next frame's buffer, made width x height (pitch 4 x
    // width) and shown at the client origin with no drawing over it, then EndDraw(true) makes
    // it the newest (returning its serial) or EndDraw(false) drops it. The buffer keeps its
    // storage from frame to frame; its pixels on entry are an earlier frame's. An empty canvas
    // (no size, no memory) needs no EndDraw.
    FrameCanvas BeginDraw(Size size);
    uint64_t EndDraw(bool show);

    // GUI thread: the newest of each, unchanged until the next call.
    const FrameBuffer& LatestFrame() { return frames_.Latest(); }
    const OverlayBuffer& LatestOverlay() { return overlays_.Latest(); }

    uint64_t FramesPresented() const { return frames_.Published(); }
    uint64_t OverlayUpdates() const { return overlays_.Published(); }

private:
    LatestExchange<FrameBuffer> frames_;
    LatestExchange<OverlayBuffer> overlays_;
};

}  // namespace plat
