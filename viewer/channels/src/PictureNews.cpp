/*
 * Stores the time before raising the count, then signals the listener, if any, so it finds both
 * updated.
 */
#include "channels/PictureNews.h"

#include "plat/SystemTime.h"

namespace kvl {

void PictureNews::Published() {
    lastMs_.store(plat::MonotonicMs(), std::memory_order_release);
    count_.fetch_add(1, std::memory_order_acq_rel);
    if (plat::AutoEvent* event = listener_.load(std::memory_order_acquire)) event->Set();
}

}  // namespace kvl
