#include "DeviceThreads.h"

void LoopThread::Start(std::function<void()> step, std::function<void()> finish) {
    Stop();
    m_stop = false;
    m_thread = std::thread([this, step = std::move(step), finish = std::move(finish)] {
        while (!m_stop) step();
        if (finish) finish();
    });
}

void LoopThread::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_thread.join();
}
