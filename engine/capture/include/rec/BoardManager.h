#pragma once
#include <array>
#include <memory>
#include <vector>

#include "Recbase.h"
#include "rec/CaptureBoard.h"
#include "rec/CaptureChannel.h"

namespace rec {

class CaptureHost;

// Finds and opens the capture boards, builds the channels in global order (board after board)
// and runs the boards' workers.
class BoardManager {
public:
    explicit BoardManager(CaptureHost& host);
    ~BoardManager();

    // Discovery and start; writes the first board's type and sub-type. False when no board
    // opened, a board reported an error, the boards' types do not go together or a board's
    // threads cannot start; every board opened is closed again then.
    bool OpenBoards(int standard, int* boardType, int* boardSubType);
    // Stops every worker of the boards and channels, then frees channels and boards.
    void CloseBoards();

    // Starts every board's frame worker. A board whose worker cannot start is reported (one line
    // on standard error, one KVL_LOG_CAPTURE_FAULT) and the others go on; false when any failed.
    [[nodiscard]] bool StartCapture();
    void StopCapture();
    void SetLivePriorities();
    // After each layout change: with 20 or more channels every channel gets channel control 3,
    // and the one channel shown alone gets 0.
    void RearmLargeBoards();

    int BoardCount() const { return static_cast<int>(boards_.size()); }
    CaptureBoard* Board(int index) const { return boards_[static_cast<size_t>(index)].get(); }
    int ChannelCount() const { return static_cast<int>(channels_.size()); }
    // Null outside 0..ChannelCount() - 1.
    CaptureChannel* Channel(int channel) const;

    void SetTvOutInterval(int seconds) { tvOutInterval_ = seconds; }

private:
    static bool TypesGoTogether(int first, int other);

    CaptureHost& host_;
    std::vector<std::unique_ptr<CaptureBoard>> boards_;
    std::vector<std::unique_ptr<CaptureChannel>> channels_;
    int tvOutInterval_ = 3;
};

}  // namespace rec
