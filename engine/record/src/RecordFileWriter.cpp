/*
 * Turns the packets of a recording into AVI files. OpenFile fixes the time span and audio setting
 * of a file, IsFileDue tells when it has to end, and WritePacket copies a packet's chunks into it
 * in order. If a packet has fewer pictures than its frame rate, PlaceOnGrid first moves them to
 * evenly spaced slots and WriteTimeCodes then fills the empty slots between them. The file object
 * comes from the storage manager, which also closes it; file_ is null while no file is open.
 */
#include "rec/RecordFileWriter.h"

#include <algorithm>
#include <cstring>

#include "fmt/AviFile.h"
#include "rec/StorageManager.h"
#include "rec/TimeUtil.h"

namespace rec {
namespace {

uint32_t ChunkSize(const uint8_t* head) {
    return static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
           static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
}

bool IsVideoChunk(const uint8_t* head) { return std::memcmp(head, "00dc", 4) == 0; }

int64_t Ticks(const SYSTEMTIME& t) { return static_cast<int64_t>(plat::SystemTimeToFileTime(t)); }

}  // namespace

RecordFileWriter::RecordFileWriter(StorageManager& storage, int channel) : storage_(storage), channel_(channel) {
    // The head is the same for every time code picture, so it is set once here and WriteTimeCodes
    // changes just the picture behind it.
    std::memcpy(timeCodeChunk_.data(), "00dc", 4);
    const uint32_t size = codec::kTimeCodePictureSize;
    for (int i = 0; i < 4; ++i) timeCodeChunk_[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(size >> (8 * i));
}

bool RecordFileWriter::OpenFile(const SYSTEMTIME& start, int recordType, int frameRate, bool recordAudio,
                                int fileMinutes) {
    if (file_ != nullptr) return true;
    start_ = start;
    AddMilliseconds(end_, start, fileMinutes * 60 * 1000);
    // A file stays within one clock hour: five minutes from 10:58:01 would end at 11:03:01, so the
    // end becomes 10:59:59.999.
    if (end_.wHour != start.wHour || end_.wDay != start.wDay) {
        end_ = start;
        end_.wMinute = 59;
        end_.wSecond = 59;
        end_.wMilliseconds = 999;
    }
    file_ = storage_.OpenRecordFile(channel_, start, recordType, frameRate);
    if (file_ == nullptr) {
        start_ = {};
        end_ = {};
        return false;
    }
    recordAudio_ = recordAudio;
    open_.store(true, std::memory_order_release);
    return true;
}

bool RecordFileWriter::IsFileDue(const SYSTEMTIME& frameTime) const {
    if (file_ == nullptr) return false;
    const int64_t now = Ticks(frameTime);
    // A time before start_ means that the clock was set back, and the file must not go on with
    // times earlier than its start.
    if (now > Ticks(end_) || now < Ticks(start_)) return true;
    // A packet is written whole, so the index needs room for a full second of chunks beforehand.
    if (file_->EntryCount() + kMaxChunksPerSecond > AVI_MAX_INDEX) return true;
    // After a failed write the drive is not trusted with the rest of the file.
    if (file_->WriteFailed()) return true;
    return !storage_.IsChannelDriveUsable(channel_);
}

bool RecordFileWriter::IsFileInPlace() const { return file_ != nullptr && storage_.IsChannelFileInPlace(channel_); }

void RecordFileWriter::CloseFile(const SYSTEMTIME& end) {
    if (file_ == nullptr) return;
    storage_.CloseRecordFile(channel_, end);
    file_ = nullptr;
    open_.store(false, std::memory_order_release);
}

// Moves each picture to a free slot of the row, at or before its own time if possible, else to the
// next one after it. With row slots 0, 6 and 12, pictures in slots 7 and 8 go to 6 and 12, as 6 is
// taken and the search back stops above last. A picture that finds no free slot keeps its time.
void RecordFileWriter::PlaceOnGrid(RecordPacket& packet, const SlotRow& row) {
    usedSlots_.fill(false);
    int last = -1;
    int picture = 0;
    for (size_t at = 0; at + kChunkHeadBytes <= packet.used && picture < kMaxPlacedPictures;) {
        uint8_t* head = packet.data + at;
        const uint32_t size = ChunkSize(head);
        at += kChunkHeadBytes + size;
        if (!IsVideoChunk(head)) continue;
        uint8_t* coded = head + kChunkHeadBytes;
        SYSTEMTIME time = codec::ReadPictureTime(coded);
        const int s = std::min(SlotOfMilliseconds(time.wMilliseconds), kSlotsPerSecond - 1);
        int found = -1;
        for (int j = s; j > last; --j) {
            if (row[static_cast<size_t>(j)] && !usedSlots_[static_cast<size_t>(j)]) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            for (int j = s + 1; j < kSlotsPerSecond; ++j) {
                if (row[static_cast<size_t>(j)]) {
                    if (!usedSlots_[static_cast<size_t>(j)]) found = j;
                    break;
                }
            }
        }
        int slot = s;
        if (found >= 0) {
            slot = found;
            usedSlots_[static_cast<size_t>(found)] = true;
            time.wMilliseconds = static_cast<uint16_t>(SlotMilliseconds(found));
            // The packet's own bytes are changed, so WritePacket copies the new time into the
            // file.
            codec::StampPictureTime(coded, time);
        }
        slots_[static_cast<size_t>(picture++)] = slot;
        last = slot;
    }
}

// Both ends are exclusive: fromSlot holds a picture, and toSlot holds the next one or is the end
// of the second.
void RecordFileWriter::WriteTimeCodes(const SYSTEMTIME& second, int fromSlot, int toSlot, const SlotRow& row) {
    SYSTEMTIME time = second;
    for (int j = fromSlot + 1; j < toSlot; ++j) {
        if (!row[static_cast<size_t>(j)] || usedSlots_[static_cast<size_t>(j)]) continue;
        time.wMilliseconds = static_cast<uint16_t>(SlotMilliseconds(j));
        codec::WriteTimeCodePicture(timeCodeChunk_.data() + kChunkHeadBytes, time);
        // A failed write marks the file: IsFileDue closes it and the close reports the drive.
        (void)file_->WriteVideoChunk(timeCodeChunk_.data(), false);
    }
}

void RecordFileWriter::WritePacket(RecordPacket& packet, bool first) {
    if (file_ == nullptr) return;
    // A second with all its pictures needs no filling. The upper limit makes sure that PlaceOnGrid
    // has set a slot for each picture looked up below.
    const bool onGrid = packet.pictures < packet.frameRate && packet.pictures <= kMaxPlacedPictures;
    const SlotRow& row = GridRow(GridRowFor(packet.frameRate));
    if (onGrid) PlaceOnGrid(packet, row);

    SYSTEMTIME second{};
    int picture = 0;
    for (size_t at = 0; at + kChunkHeadBytes <= packet.used;) {
        uint8_t* head = packet.data + at;
        const uint32_t size = ChunkSize(head);
        at += kChunkHeadBytes + size;
        if (IsVideoChunk(head)) {
            if (picture == 0) second = codec::ReadPictureTime(head + kChunkHeadBytes);
            (void)file_->WriteVideoChunk(head, picture == 0);  // a failure marks the file, as above
            if (onGrid) {
                const int next = picture + 1 < packet.pictures ? slots_[static_cast<size_t>(picture + 1)]
                                                               : kSlotsPerSecond;
                WriteTimeCodes(second, slots_[static_cast<size_t>(picture)], next, row);
            }
            ++picture;
        } else if (recordAudio_) {
            // With first set, a long audio chunk loses its start and its last
            // kFirstPacketAudioBytes are kept.
            const uint32_t length = first ? std::min<uint32_t>(size, kFirstPacketAudioBytes) : size;
            (void)file_->WriteAudioChunk(head + kChunkHeadBytes + (size - length), length);  // as above
        }
    }
    // Each second goes to the disk as soon as it is written, so that a power cut costs only the
    // second being recorded. Handed to the storage's flusher thread: the capture pass never
    // waits for the disk.
    storage_.FlushRecordFile(channel_);
}

}  // namespace rec
