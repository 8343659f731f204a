/*
 * Reports a fault cause once until it is cleared. The set reported_, guarded by lock_, decides
 * whether a report goes out, and count_ mirrors its size so that Clear can return without locking
 * when nothing is outstanding. Report prints a line and passes a payload to the sink, while
 * MarkReported only records the cause.
 */
#include "plat/FaultReport.h"

#include <cstdio>
#include <cstring>

namespace plat {

FaultReporter::FaultReporter(const char* area, FaultEventSink sink) : area_(area), sink_(std::move(sink)) {}

bool FaultReporter::Report(const FaultCause& cause, const char* operation, const std::string& path, int error,
                           const char* consequence) {
    {
        // The lock ends with this block, so the sink runs outside it and may call back into the
        // reporter.
        std::lock_guard guard(lock_);
        if (!reported_.insert(cause).second) return false;
        count_ = reported_.size();
    }
    std::fprintf(stderr, "%s: (%d) %s(%s) - %s: %s\n", area_, error, operation, path.c_str(),
                 error != 0 ? std::strerror(error) : "failed", consequence);
    FaultPayload payload{};
    payload.reason = cause.reason;
    payload.detail = cause.detail;
    payload.error = error;
    std::snprintf(payload.where, sizeof payload.where, "%s %s", operation, path.c_str());
    if (sink_) sink_(cause.code, &payload, static_cast<int>(sizeof payload));
    return true;
}

bool FaultReporter::MarkReported(const FaultCause& cause) {
    std::lock_guard guard(lock_);
    const bool marked = reported_.insert(cause).second;
    count_ = reported_.size();
    return marked;
}

bool FaultReporter::Clear(const FaultCause& cause) {
    if (count_.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard guard(lock_);
    const bool erased = reported_.erase(cause) != 0;
    count_ = reported_.size();
    return erased;
}

bool FaultReporter::IsReported(const FaultCause& cause) const {
    std::lock_guard guard(lock_);
    return reported_.count(cause) != 0;
}

}  // namespace plat
