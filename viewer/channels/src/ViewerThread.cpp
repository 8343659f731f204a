#include "channels/ViewerThread.h"

namespace kvl {

bool CViewerThread::Start(std::function<void()> pass) {
    if (thread_.Running()) return false;
    pause_ = 0;
    stop_ = 0;
    pass_ = std::move(pass);
    return thread_.Start([this] { Loop(); });
}

void CViewerThread::Stop() {
    if (!thread_.Running()) return;
    stop_ = 1;
    event_.Set();
    thread_.Join();
}

void CViewerThread::Sleep(uint32_t milliseconds) {
    if (stop_.load()) return;
    event_.Wait(milliseconds);
    // A stop consumed the signal; put it back so a blocked wait later in the pass returns too.
    if (stop_.load()) event_.Set();
}

void CViewerThread::Loop() {
    for (;;) {
        if (pause_.load()) event_.Wait();
        if (stop_.load()) break;
        pass_();
    }
    stop_ = 0;
}

}  // namespace kvl
