/*
 * Opens the capture boards, numbers their channels across all of them and starts and stops the
 * boards' threads. OpenBoards builds a board for each opened device, checks that the types match,
 * attaches the channels and starts polling; StartCapture then adds the frame threads. The manager
 * owns boards and channels, while each board holds only plain pointers to its channels, so
 * CloseBoards stops the threads before it frees either.
 */
#include "rec/BoardManager.h"

#include <cstdio>

#include "plat/dev/Guid.h"
#include "plat/vboard/BoardInterface.h"
#include "rec/CaptureHost.h"
#include "rec/EngineValues.h"

namespace rec {

BoardManager::BoardManager(CaptureHost& host) : host_(host) {}

BoardManager::~BoardManager() { CloseBoards(); }

// Type 1 and types 17 to 20 mix freely; any other type goes only with itself. So 1 with 18 passes,
// 6 with 6 passes, 6 with 1 does not.
bool BoardManager::TypesGoTogether(int first, int other) {
    auto mixes = [](int type) { return type == 1 || (type >= 17 && type <= 20); };
    return mixes(first) ? mixes(other) : other == first;
}

// Closes what was open first, so a second call starts afresh. The two results are written once the
// types agree, so they can be set even when polling then fails and the call returns false.
bool BoardManager::OpenBoards(int standard, int* boardType, int* boardSubType) {
    CloseBoards();
    const auto boardClass = plat::dev::Guid::Parse(plat::vboard::kBoardInterfaceClass);
    std::vector<plat::dev::DeviceHandle> devices;
    if (boardClass) {
        const auto paths = plat::dev::EnumerateDeviceInterfaces(*boardClass);
        for (size_t i = 0; i < paths.size() && i < KVL_MAX_BOARDS; ++i) {
            plat::dev::DeviceHandle device = plat::dev::OpenDevice(paths[i]);
            if (device != plat::dev::kInvalidDevice) devices.push_back(device);
        }
    }
    if (devices.empty()) return false;

    bool ok = true;
    for (size_t i = 0; i < devices.size(); ++i) {
        // A board owns its device from here on, also when the board itself fails; one that could
        // not be built (out of memory) owns nothing, so its device and the later ones close here.
        std::unique_ptr<CaptureBoard> board;
        try {
            board = std::make_unique<CaptureBoard>(devices[i], static_cast<int>(boards_.size()), standard, host_);
        } catch (...) {
            for (size_t k = i; k < devices.size(); ++k) plat::dev::CloseDevice(devices[k]);
            CloseBoards();
            throw;
        }
        const bool failed = board->Failed();
        boards_.push_back(std::move(board));
        // The loop goes on after a failed board, so that every remaining handle still gets an
        // owner to close it.
        if (failed) ok = false;
    }
    // Comparing with the first board is enough: either all types are in the mixing set or all
    // equal the first.
    for (size_t i = 1; ok && i < boards_.size(); ++i) ok = TypesGoTogether(boards_[0]->Type(), boards_[i]->Type());
    if (!ok) {
        CloseBoards();
        return false;
    }
    *boardType = boards_[0]->Type();
    *boardSubType = boards_[0]->SubType();

    for (auto& board : boards_) {
        for (int j = 0; j < board->ChannelCount(); ++j) {
            if (channels_.size() == KVL_MAX_CHANNELS) {
                std::fprintf(stderr, "more than %d channels: the rest are not used\n", KVL_MAX_CHANNELS);
                break;
            }
            // Numbers run on across boards: after a first board with 16 channels, channel 0 of the
            // second is number 16.
            auto channel = std::make_unique<CaptureChannel>(static_cast<int>(channels_.size()), host_);
            board->AddChannel(j, channel.get());
            channels_.push_back(std::move(channel));
        }
    }
    Engine().channelCount = static_cast<int32_t>(channels_.size());
    if (channels_.size() >= 20) {
        for (auto& channel : channels_) channel->Control(3);
    }
    // Polling comes last, when the channels are attached and the count is set. One failure closes
    // all boards, including those already polling.
    for (auto& board : boards_) {
        if (!board->StartPolling()) {
            std::fprintf(stderr, "capture board %d: its threads cannot start; the boards are not used\n",
                         board->Index() + 1);
            CloseBoards();
            return false;
        }
    }
    return true;
}

void BoardManager::CloseBoards() {
    // Every worker that uses a channel or a board stops before anything is freed.
    for (auto& channel : channels_) channel->Close();
    for (auto& board : boards_) {
        board->StopFrames();
        board->StopPolling();
    }
    // Channels go before boards, as each was attached to a board that must outlive it.
    channels_.clear();
    boards_.clear();
    Engine().channelCount = 0;
}

// A board that cannot start does not hold back the others; the result is true only if all started.
bool BoardManager::StartCapture() {
    bool all = true;
    for (auto& board : boards_) {
        if (board->StartFrames()) continue;
        all = false;
        const int number = board->Index() + 1;
        std::fprintf(stderr, "capture board %d: its frame thread cannot start; none of its cameras records and "
                             "the live view stands still\n", number);
        const int32_t payload[2] = {KVL_CAPTURE_FAULT_BOARD_NOT_STARTED, number};
        host_.PostLog(KVL_LOG_CAPTURE_FAULT, payload, sizeof payload);
    }
    return all;
}

// Polling goes on, so StartCapture can follow without opening the boards again.
void BoardManager::StopCapture() {
    for (auto& board : boards_) board->StopFrames();
}

void BoardManager::SetLivePriorities() {
    for (auto& board : boards_) board->SetLivePriorities();
}

// Repeats the Control(3) that OpenBoards gives from 20 channels up. With split 1 and tiles[0] = 5,
// channel 5 then gets Control(0) on top, so the order matters.
void BoardManager::RearmLargeBoards() {
    if (channels_.size() < 20) return;
    int split = 0;
    int tiles[KVL_MAX_CHANNELS];
    host_.GetLayout(&split, tiles);
    for (auto& channel : channels_) channel->Control(3);
    if (split == 1 && tiles[0] >= 0 && tiles[0] < ChannelCount()) channels_[static_cast<size_t>(tiles[0])]->Control(0);
}

// The pointer stays owned by the manager and is valid until CloseBoards.
CaptureChannel* BoardManager::Channel(int channel) const {
    if (channel < 0 || channel >= ChannelCount()) return nullptr;
    return channels_[static_cast<size_t>(channel)].get();
}

}  // namespace rec
