#pragma once
#include <array>
#include <memory>
#include <string>

#include "channels/DecodeChannel.h"

namespace kvl {

// The 25 decoding channels; a channel's index is its display cell.
class CChannelTable {
public:
    CChannelTable(int width, int height);
    ~CChannelTable();

    bool Created() const;
    // Null for an index outside 0..24.
    CDecodeChannel* GetChannel(int cell);
    // Binds the cell's channel when it is idle; false when it is bound already or the cell is bad.
    bool ClaimChannel(int slot, int stationChannel, int cell, int mode, const SYSTEMTIME* recordTime);
    void ReleaseChannel(int cell);
    // Resets every channel bound to the connection slot.
    void ResetSlot(int slot);
    // The first live channel of (slot, station channel), or null.
    CDecodeChannel* FindLive(int slot, int stationChannel);
    // Whether a playback of that record (date and time to the millisecond) of (slot, station
    // channel) is bound in any cell.
    bool IsPlaying(int slot, int stationChannel, const SYSTEMTIME& recordTime);

    bool StartThreads();
    void StopThreads();
    // What the channels' decode threads tell of the pictures they publish.
    PictureNews& News() { return news_; }

private:
    PictureNews news_;
    std::array<std::unique_ptr<CDecodeChannel>, RVC_MAX_CHANNELS> channels_;
};

enum class SnapshotResult { Saved, NoFolder, WriteFailed, BadCell };

// Saves the channel's current picture as "Cam%02d--%04d-%02d-%02d-%02d-%02d-%02d.bmp" in the
// folder; the path written is reported.
SnapshotResult SaveSnapshotFile(CDecodeChannel& channel, const std::string& folder, std::string* path);

}  // namespace kvl
