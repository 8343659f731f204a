#pragma once
// Reports an operation that failed on a path the way a database engine logs its failed system
// calls: one line on standard error with the operation, the path, errno and what follows from
// it, and one log event, once per cause until the cause clears. Thread-safe.
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace plat {

// Where the log events go (code, payload, size): the engine passes its log queue's Post.
using FaultEventSink = std::function<void(int code, const void* payload, int size)>;

// One cause of failure as its log event names it: the event code, its reason and detail words.
struct FaultCause {
    int code;
    int32_t reason;
    int32_t detail;
    auto operator<=>(const FaultCause&) const = default;
};

// The event's payload: the two words of the cause, then what failed.
struct FaultPayload {
    static constexpr int kWhereBytes = 240;
    int32_t reason;
    int32_t detail;
    int32_t error;               // errno of the failed operation, 0 when there was none
    char where[kWhereBytes];     // "<operation> <path>", NUL-terminated, cut to fit
};

class FaultReporter {
public:
    // area names the part in each line ("storage: ..."); sink may be empty.
    FaultReporter(const char* area, FaultEventSink sink);

    // Reports the failure unless its cause is reported already; true when this call reported.
    // consequence says what the failure means for recording ("the drive takes no files").
    bool Report(const FaultCause& cause, const char* operation, const std::string& path, int error,
                const char* consequence);
    // Marks the cause reported without a line or event, for a caller that words its own report;
    // true when it was not reported yet, so that the caller reports it now.
    bool MarkReported(const FaultCause& cause);
    // The cause is gone (the operation succeeded): a new failure of it is reported again. True
    // when it had been reported.
    bool Clear(const FaultCause& cause);
    bool IsReported(const FaultCause& cause) const;

private:
    const char* const area_;
    const FaultEventSink sink_;
    mutable std::mutex lock_;
    std::set<FaultCause> reported_;
    std::atomic<size_t> count_{0};  // lets Clear return without the lock while nothing is reported
};

}  // namespace plat
