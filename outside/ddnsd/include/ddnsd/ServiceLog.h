#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace ddnsd {

// Text from the network as it may appear in a log line: printable ASCII and well-formed UTF-8
// stay, every other byte (controls, quotes, backslashes, stray or over-long sequences) is shown
// as \xNN, so a request cannot forge lines or drive a terminal.
std::string Printable(const std::string& bytes);

// The service's log: at most one line per sender address and second, so a flood of requests
// cannot flood the log. Lines held back are counted and said with the sender's next line.
// Not thread-safe: the caller serialises.
class ServiceLog {
public:
    using Writer = std::function<void(const std::string& line)>;
    // No writer: lines go to standard error.
    explicit ServiceLog(Writer writer = {});

    // Writes "ddnsd: <text> from <address>" unless a line for that address was written in the
    // same second. True when written.
    bool Note(uint32_t address, int64_t nowSeconds, const std::string& text);

private:
    struct Sender {
        int64_t second = 0;
        uint64_t heldBack = 0;
    };
    void Forget(int64_t nowSeconds);

    Writer writer_;
    std::unordered_map<uint32_t, Sender> senders_;
};

}  // namespace ddnsd
