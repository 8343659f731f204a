#pragma once
// A channel's current record file: when it opens and closes, and how one second's packet goes
// into it: pictures re-timed onto the second's slot grid, empty grid slots filled with
// time-code pictures, and audio written only when it was on as the file opened.
#include <array>
#include <atomic>
#include <cstdint>

#include "codec/PictureHeader.h"
#include "plat/SystemTime.h"
#include "rec/FrameSlotGrid.h"
#include "rec/PacketRing.h"

namespace rec {

class AviFile;
class StorageManager;

// Chunks a second can add at most (pictures, time codes, audio): a file splits early enough
// that its index always fits.
constexpr uint32_t kMaxChunksPerSecond = 128;
constexpr size_t kFirstPacketAudioBytes = 1024;

class RecordFileWriter {
public:
    RecordFileWriter(StorageManager& storage, int channel);

    // Opens the channel's record file for a recording that starts at `start`; its end is the
    // record file length later, but no later than the end of the start's hour. Success when a
    // file is open already.
    [[nodiscard]] bool OpenFile(const SYSTEMTIME& start, int recordType, int frameRate, bool recordAudio,
                                int fileMinutes);
    // The file must close: past its end time, before its start (the clock stepped back), its
    // index would overflow within a second, a write into it failed, or the drive can no longer
    // take it.
    bool IsFileDue(const SYSTEMTIME& frameTime) const;
    // False when the open file was deleted (or its day folder removed) under the recorder: it
    // is looked at once a second, before that second is written into it.
    bool IsFileInPlace() const;
    void CloseFile(const SYSTEMTIME& end);
    // Writes one second and asks for it to be flushed to the disk; `first` for the first packet
    // after the file opened.
    void WritePacket(RecordPacket& packet, bool first);

    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    bool RecordAudio() const { return recordAudio_; }
    const SYSTEMTIME& FileStart() const { return start_; }
    const SYSTEMTIME& FileEnd() const { return end_; }
    AviFile* File() const { return file_; }

private:
    // Pictures that need a slot: only seconds with fewer pictures than the rate (at most 29).
    static constexpr int kMaxPlacedPictures = 32;

    void PlaceOnGrid(RecordPacket& packet, const SlotRow& row);
    void WriteTimeCodes(const SYSTEMTIME& second, int fromSlot, int toSlot, const SlotRow& row);

    StorageManager& storage_;
    const int channel_;
    AviFile* file_ = nullptr;
    std::atomic<bool> open_{false};
    bool recordAudio_ = true;
    SYSTEMTIME start_{};
    SYSTEMTIME end_{};
    std::array<int, kMaxPlacedPictures> slots_{};
    SlotRow usedSlots_{};
    std::array<uint8_t, kChunkHeadBytes + codec::kTimeCodePictureSize> timeCodeChunk_{};
};

}  // namespace rec
