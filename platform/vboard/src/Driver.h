#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/vboard/VirtualBoard.h"

namespace plat::vboard {

// What can be steered at run time for one channel.
struct ChannelSteering {
    bool lost = false;
    bool motion = false;
    Pattern pattern;
};

// The driver-wide state: the configuration, each board's steering and command log, the trace
// file and the control-file reader. One instance per process.
class Driver {
public:
    static Driver& Get();
    ~Driver();

    void RegisterProvider();
    bool Install(const DriverConfig& config, bool fromApi);
    bool Configured() const { return configured_; }

    int BoardCount();
    bool Board(int index, BoardConfig& config);
    ChannelSteering Steering(int board, int channel);
    void SetSteering(int board, int channel, const std::function<void(ChannelSteering&)>& change);

    // Device open bookkeeping, for refusing a new configuration while boards are open.
    void BoardOpened();
    void BoardClosed();

    // One control call: trace line and command log.
    void Record(int board, const uint32_t* words, uint32_t count);
    std::vector<std::vector<uint32_t>> Log(int board);

    void ApplyControlFile();

private:
    Driver() = default;
    void StartControlReader();
    void StopControlReader();

    std::mutex mutex_;
    bool configured_ = false;
    bool registered_ = false;
    int openBoards_ = 0;
    std::vector<BoardConfig> boards_;
    std::vector<std::vector<ChannelSteering>> steering_;
    std::vector<std::deque<std::vector<uint32_t>>> logs_;

    std::mutex traceMutex_;
    std::string tracePath_;
    FILE* trace_ = nullptr;
    bool clockStarted_ = false;
    uint64_t clockStartMs_ = 0;

    std::string controlPath_;
    std::thread controlThread_;
    std::mutex controlMutex_;
    std::condition_variable controlWake_;
    bool controlStop_ = false;
};

}  // namespace plat::vboard
