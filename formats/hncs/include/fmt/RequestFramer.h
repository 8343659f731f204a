#pragma once
// Cuts a control connection's received bytes into requests. Requests carry no length, but each
// kind has a fixed size, so when a receive brought more than one request (TCP joins requests
// sent close together, such as a PTZ button's press and release), each is taken by its size.
// Bytes that do not begin a known request after a known one stay with it, as one request, and a
// request shorter than its size is taken as it came (its missing fields read 0), except a
// login: TCP may cut it into segments, and its password would then read short, so a login
// waits for all of its bytes (as does a connection's first header). A known request cut off by
// the end of a full buffer waits for the rest of its bytes too.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fmt/HncsProtocol.h"

namespace rec::hncs {

// The size of the request whose header is at `header`, or 0 for a class or command that no
// request has.
size_t RequestSize(const uint8_t* header);

class RequestFramer {
public:
    // Where the next receive goes and how many bytes it may bring.
    uint8_t* Space() { return buffer_.data() + held_; }
    size_t Room() const { return kMaxRequest - held_; }
    // `count` bytes were received into Space().
    void Received(size_t count);
    // The next whole request of what was received, in order; false when none is left.
    bool Next(Request& request);
    // Bytes of a request received in part, waiting for the rest (a login cut into segments).
    size_t Held() const { return held_; }

private:
    std::array<uint8_t, kMaxRequest> buffer_{};
    size_t held_ = 0;  // bytes of a cut-off request kept at the front for the next receive
    size_t at_ = 0;
    size_t end_ = 0;
    bool anyTaken_ = false;  // a request was given out: the first header is complete
};

}  // namespace rec::hncs
