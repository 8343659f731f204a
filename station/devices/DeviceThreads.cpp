/*
 * Runs the alarm poll and the preset tour as step functions on a LoopThread. The target and tour
 * are captured by reference, so they must outlive the running thread.
 */
#include "DeviceThreads.h"

void LoopThread::Start(std::function<void()> step, std::function<void()> finish) {
    // Ends a previous run first: assigning to a std::thread that is still joinable terminates the
    // program.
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
    // Waits for the current step and finish, so neither runs once Stop has returned.
    m_thread.join();
}

#include "AlarmController.h"
#include "PtzTour.h"

#include <chrono>

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void AlarmPollThread::Start(AlarmController& target, SleepFunction sleep) {
    m_loop.Start([&target, sleep] { target.PollCycle(sleep); }, [&target] { target.AllOff(); });
}

void PtzCruiseThread::Start(PtzTour& tour, SleepFunction sleep) {
    m_loop.Start([&tour, sleep] {
        sleep(tour.NextSleepMs());
        tour.Tick();
    });
}
