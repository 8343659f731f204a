/*
 * Keeps one process-wide picture under a mutex, so that threads can replace, copy or drop it
 * without seeing a half-written one.
 */
#include "encoder/NoVideoStore.h"

#include <cstring>

namespace encoder {

NoVideoStore& NoVideoStore::Instance() {
    static NoVideoStore store;
    return store;
}

bool NoVideoStore::Store(const uint8_t* picture, size_t length, size_t capacity) {
    // A rejected picture leaves the stored one as it was.
    if (length == 0 || length > capacity) {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    picture_.assign(picture, picture + length);
    return true;
}

size_t NoVideoStore::CopyTo(uint8_t* out, size_t capacity) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Zero means nothing was copied: no picture is stored, or it does not fit.
    if (picture_.empty() || picture_.size() > capacity) {
        return 0;
    }
    std::memcpy(out, picture_.data(), picture_.size());
    return picture_.size();
}

size_t NoVideoStore::Length() const {
    std::lock_guard<std::mutex> guard(lock_);
    return picture_.size();
}

void NoVideoStore::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    picture_.clear();
    picture_.shrink_to_fit();
}

}  // namespace encoder
