/*
 * Splits received bytes into requests. After each receive the caller reports the count to Received
 * and then calls Next until it returns false; that last call moves a cut-off request to the front,
 * where the next receive continues it. Reporting a new receive earlier drops whatever was not yet
 * taken.
 */
#include "fmt/RequestFramer.h"

#include <cstring>

namespace rec::hncs {

// The class decides first because commands reuse numbers: 1 is a login in one class and a live
// open in another.
size_t RequestSize(const uint8_t* header) {
    const int32_t command = HeaderCommand(header);
    switch (HeaderClass(header)) {
        case CLASS_LOGIN:
            if (command == CMD_LOGIN) return kLoginRequestSize;
            if (command == CMD_LOGOUT) return kLogoutRequestSize;
            return 0;
        case CLASS_MEDIA:
            switch (command) {
                case CMD_LIVE_OPEN:
                case CMD_LIVE_CLOSE: return kLiveRequestSize;
                case CMD_SEARCH: return kSearchRequestSize;
                case CMD_PLAYBACK_START: return kPlaybackStartRequestSize;
                case CMD_PLAYBACK_STOP: return kPlaybackStopRequestSize;
                default: return 0;
            }
        case CLASS_PTZ: return kPtzRequestSize;
        case CLASS_HEARTBEAT: return kHeartbeatSize;
        default: return 0;
    }
}

void RequestFramer::Received(size_t count) {
    end_ = held_ + count;
    held_ = 0;
    at_ = 0;
}

bool RequestFramer::Next(Request& request) {
    if (at_ >= end_) return false;
    const uint8_t* start = buffer_.data() + at_;
    const size_t left = end_ - at_;
    const size_t size = left >= kHeaderSize ? RequestSize(start) : 0;
    // A full buffer can have cut a request short; a peer's own short request is served, but a
    // login, or the connection's first header, is only ever whole.
    const bool bufferFull = end_ == kMaxRequest;
    // At the buffer's start, moving would gain no room, hence at_ > 0. With five 28-byte PTZ
    // requests, 128 bytes hold four and 16 bytes of the fifth, which wait.
    const bool cutByBuffer = at_ > 0 && bufferFull && (left < kHeaderSize || (size != 0 && left < size));
    const bool partLogin = size == kLoginRequestSize && left < size && HeaderClass(start) == CLASS_LOGIN &&
                           HeaderCommand(start) == CMD_LOGIN;
    const bool partFirstHeader = !anyTaken_ && left < kHeaderSize;
    if (cutByBuffer || partLogin || partFirstHeader) {
        // Source and target may overlap, so memcpy would not do.
        std::memmove(buffer_.data(), start, left);
        held_ = left;
        at_ = end_;
        return false;
    }
    size_t take = left;
    if (size != 0 && size < left) {
        // A PTZ request followed by 5 stray bytes goes out as 33 bytes, unless the buffer is full:
        // then the 5 may begin another request.
        const size_t rest = left - size;
        const bool restIsRequest = rest >= kHeaderSize && RequestSize(start + size) != 0;
        if (restIsRequest || (bufferFull && rest < kHeaderSize)) take = size;
    }
    request = Request{};
    std::memcpy(request.bytes.data(), start, take);
    request.received = take;
    at_ += take;
    anyTaken_ = true;
    return true;
}

}  // namespace rec::hncs
