/*
 * Writes, reads and repairs AVI record files through one object, whose mode_ says whether a file
 * is open for writing, for reading or not at all. When writing, Open puts down a header without
 * final sizes, the chunk writers append data and collect index entries, and Close adds the index
 * and a trailer with the times before it rewrites the header. When reading, OpenForRead checks the
 * layout and loads the index, SeekEntry selects an entry and ReadChunk fetches it. Recover
 * rebuilds the index by scanning the chunks and finishes through the same Close.
 */
#include "fmt/AviFile.h"

#include <algorithm>
#include <cstring>

#include "AviHeaders.h"

namespace rec {

using namespace avi;
using riff::Get16;
using riff::Get32;

namespace {

// FILETIME values count units of 100 ns, so 10000 of them make a millisecond.
constexpr int64_t kFileTimeTicksPerMs = 10000;

// Whole seconds a recording spans, rounded up, at least 1.
uint32_t SpanSeconds(const SYSTEMTIME& start, const SYSTEMTIME& end) {
    // The casts come before the subtraction so that an end before the start gives a negative span,
    // which becomes 1 below, and not a huge unsigned one.
    const int64_t ms = (static_cast<int64_t>(plat::SystemTimeToFileTime(end)) -
                        static_cast<int64_t>(plat::SystemTimeToFileTime(start))) / kFileTimeTicksPerMs;
    // Adding 999 rounds up: 2500 ms gives 3499 / 1000 = 3, while 2000 ms stays 2.
    const int64_t seconds = (ms + 999) / 1000;
    return seconds < 1 ? 1 : static_cast<uint32_t>(seconds);
}

}  // namespace

AviFile::AviFile() { std::memset(header_, 0, sizeof header_); }

// A file finished here gets its start as the end time, since Open copies the start into end_.
AviFile::~AviFile() {
    // A file its writer never closed: finished as well as it goes, with no one left to tell.
    if (mode_ == kWrite) (void)Close(end_, false);
}

// Leaves the times, the picture size, recordType_, header_ and writeFailed_ alone; Open and
// Recover set what they need of these.
void AviFile::Reset() {
    (void)file_.Close();  // a written file was closed and judged by Close already
    mode_ = 0;
    entries_.clear();
    entryCount_ = 0;
    videoChunks_ = 0;
    audioBytes_ = 0;
    moviBytes_ = 0;
    writeAt_ = 0;
    selected_ = 0;
    fileSize_ = 0;
}

// A file still open is given up first, even if the mode then proves unknown and the answer is
// false. For kRead only the path matters, because OpenForRead takes the size and the times from
// the file.
bool AviFile::Open(const std::string& nativePath, int mode, uint32_t handler, uint32_t compression, int width,
                   int height, int frameRate, const SYSTEMTIME& start) {
    if (mode_ == kWrite) (void)Close(end_, false);  // finished as well as it goes: its writer closes it first
    Reset();
    writeFailed_ = false;
    recordType_ = 1;
    if (mode == kWrite || mode == kWriteNew) {
        start_ = start;
        end_ = start;
        width_ = width;
        height_ = height;
        return OpenForWrite(nativePath,
                            mode == kWriteNew ? plat::fs::File::Mode::CreateNew : plat::fs::File::Mode::CreateTruncate,
                            handler, compression, frameRate);
    }
    if (mode == kRead) return OpenForRead(nativePath);
    return false;
}

// The header goes out at once with its final sizes still zero, which reserves its place before the
// chunks. A negative rate counts as 0, which SetFrameRate raises to 1.
bool AviFile::OpenForWrite(const std::string& nativePath, plat::fs::File::Mode mode, uint32_t handler,
                           uint32_t compression, int frameRate) {
    if (!file_.Open(nativePath, mode)) return false;
    BuildHeaders(header_, handler, compression, width_, height_, frameRate < 0 ? 0 : static_cast<uint32_t>(frameRate));
    entries_.reserve(1024);
    mode_ = kWrite;
    if (!Write(header_, kHeaderSize)) {
        Reset();
        return false;
    }
    return true;
}

// Appends at writeAt_, which moves only on success. writeFailed_ is not cleared here, so one
// failed write makes Close answer false even if later ones succeed.
bool AviFile::Write(const void* data, size_t size) {
    if (!file_.WriteAt(writeAt_, data, size)) {
        writeFailed_ = true;
        return false;
    }
    writeAt_ += size;
    return true;
}

// Counts a chunk only after its head and data are both written, so that the counters, the index
// and writeAt_ still agree after a failure. No pad byte follows an odd size.
bool AviFile::WriteChunk(uint32_t fourCC, const uint8_t* data, uint32_t size, uint32_t flags) {
    if (mode_ != kWrite) return false;
    uint8_t head[riff::kChunkHeadSize];
    riff::PutChunkHead(head, fourCC, size);
    const uint64_t chunkAt = writeAt_;
    if (!Write(head, sizeof head) || !Write(data, size)) {
        writeAt_ = chunkAt;  // the next chunk overwrites what part of this one got written
        return false;
    }
    // Offsets count from the movi FourCC: the first chunk lies at 4, and after 100 bytes of data
    // moviBytes_ is 108, so the next lies at 112. Entries stop at AVI_MAX_INDEX while entryCount_
    // runs on, which tells Close that the index would be incomplete.
    if (entries_.size() < AVI_MAX_INDEX) entries_.push_back({fourCC, flags, moviBytes_ + 4, size});
    ++entryCount_;
    moviBytes_ += size + riff::kChunkHeadSize;
    return true;
}

// chunk begins with its own 8-byte head, whose size field must match the payload behind it. The
// FourCC in that head is ignored, as WriteChunk writes a new one.
bool AviFile::WriteVideoChunk(const uint8_t* chunk, bool key) {
    if (mode_ != kWrite || chunk == nullptr) return false;
    if (!WriteChunk(kVideoChunk, chunk + riff::kChunkHeadSize, Get32(chunk + 4), key ? kIndexFlagKey : 0)) return false;
    ++videoChunks_;
    return true;
}

bool AviFile::WriteAudioChunk(const uint8_t* samples, uint32_t length) {
    if (mode_ != kWrite || samples == nullptr) return false;
    if (!WriteChunk(kAudioChunk, samples, length, 0)) return false;
    audioBytes_ += length;
    return true;
}

// Has to run after the index and trailer are written, because the RIFF size comes from writeAt_: a
// file of 369 bytes gets 361.
void AviFile::FinishHeaders(bool fixFrameRate) {
    if (fixFrameRate) {
        const uint32_t seconds = SpanSeconds(start_, end_);
        SetFrameRate(header_, (videoChunks_ + seconds - 1) / seconds);
    }
    SetFinalSizes(header_, static_cast<uint32_t>(writeAt_ - 8), videoChunks_, audioBytes_, moviBytes_);
}

// Answers false if nothing is open. A written file ends up closed whatever the result, which
// covers the writes since Open and not just those made here.
bool AviFile::Close(const SYSTEMTIME& end, bool fixFrameRate) {
    if (mode_ == 0) return false;
    if (mode_ == kRead) {
        Reset();
        return true;
    }
    end_ = end;
    // Past the limit entries_ lacks some chunks, so no index is written at all, and OpenForRead
    // later refuses the file for want of idx1.
    if (entryCount_ <= AVI_MAX_INDEX) {
        std::vector<uint8_t> index(riff::kChunkHeadSize + entries_.size() * kIndexEntrySize);
        riff::PutChunkHead(index.data(), kIdx1, static_cast<uint32_t>(entries_.size() * kIndexEntrySize));
        uint8_t* at = index.data() + riff::kChunkHeadSize;
        for (const IndexEntry& entry : entries_) {
            riff::Put32(at, entry.fourCC);
            riff::Put32(at + 4, entry.flags);
            riff::Put32(at + 8, entry.offset);
            riff::Put32(at + 12, entry.size);
            at += kIndexEntrySize;
        }
        (void)Write(index.data(), index.size());  // kept in writeFailed_, answered below
    }
    uint8_t trailer[kTrailerSize];
    riff::PutSystemTime(trailer, start_);
    riff::PutSystemTime(trailer + riff::kSystemTimeSize, end_);
    trailer[2 * riff::kSystemTimeSize] = recordType_;
    (void)Write(trailer, sizeof trailer);  // as the index

    FinishHeaders(fixFrameRate);
    // Goes straight to offset 0, since Write would append at writeAt_.
    if (!file_.WriteAt(0, header_, kHeaderSize)) writeFailed_ = true;
    if (!file_.Close()) writeFailed_ = true;
    const bool ok = !writeFailed_;
    Reset();
    return ok;
}

// Finds each part from the one before: the index begins where the movi data ends, the trailer
// where the index ends. A failed check closes the file again through fail.
bool AviFile::OpenForRead(const std::string& nativePath) {
    if (!file_.Open(nativePath, plat::fs::File::Mode::Read)) return false;
    const auto size = file_.Size();
    mode_ = kRead;
    auto fail = [this] {
        Reset();
        return false;
    };
    if (!size || !file_.ReadAt(0, header_, kHeaderSize)) return fail();
    fileSize_ = *size;
    if (Get32(header_) != kRiff || Get32(header_ + 8) != kAvi || Get32(header_ + kVideoBlockAt) != kList ||
        Get32(header_ + kAudioBlockAt) != kList || Get32(header_ + kMoviListAt) != kList ||
        Get32(header_ + kMoviFourCCAt) != kMovi) {
        return fail();
    }
    const uint32_t moviListSize = Get32(header_ + kMoviSizeAt);
    // The list size includes the 4 bytes of the movi FourCC, so a smaller value would wrap in the
    // subtraction.
    if (moviListSize < 4) return fail();
    moviBytes_ = moviListSize - 4;
    width_ = Get16(header_ + kVideoRectRightAt);
    height_ = Get16(header_ + kVideoRectBottomAt);
    audioBytes_ = Get32(header_ + kAudioLengthAt);

    const uint64_t indexAt = kHeaderSize + static_cast<uint64_t>(moviBytes_);
    uint8_t head[riff::kChunkHeadSize];
    if (!file_.ReadAt(indexAt, head, sizeof head)) return fail();
    const uint32_t indexSize = Get32(head + 4);
    // The size is checked before memory is allocated by it.
    if (Get32(head) != kIdx1 || indexSize > AVI_MAX_INDEX * kIndexEntrySize || indexSize % kIndexEntrySize != 0) {
        return fail();
    }
    std::vector<uint8_t> index(indexSize);
    if (!file_.ReadAt(indexAt + sizeof head, index.data(), index.size())) return fail();
    uint8_t trailer[kTrailerSize];
    const uint64_t trailerAt = indexAt + sizeof head + indexSize;
    if (!file_.ReadAt(trailerAt, trailer, 2 * riff::kSystemTimeSize)) return fail();
    start_ = riff::GetSystemTime(trailer);
    end_ = riff::GetSystemTime(trailer + riff::kSystemTimeSize);
    // This last byte may be missing; recordType_ then keeps the 1 set by Open.
    if (file_.ReadAt(trailerAt + 2 * riff::kSystemTimeSize, trailer + 2 * riff::kSystemTimeSize, 1)) {
        recordType_ = trailer[2 * riff::kSystemTimeSize];
    }

    // Every entry must name a chunk inside the movi list, so reads never leave it.
    entries_.resize(indexSize / kIndexEntrySize);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const uint8_t* at = index.data() + i * kIndexEntrySize;
        IndexEntry& entry = entries_[i];
        entry = {Get32(at), Get32(at + 4), Get32(at + 8), Get32(at + 12)};
        // Computed in 64 bits, since a size such as 0xFFFFFFF0 would wrap in 32 and pass. With a
        // single chunk of 100 bytes the end is 4 + 8 + 100 = 112, which just meets the bound 108 +
        // 4.
        const uint64_t chunkEnd = uint64_t{entry.offset} + riff::kChunkHeadSize + entry.size;
        if (entry.offset < 4 || chunkEnd > uint64_t{moviBytes_} + 4) return fail();
        if (entry.fourCC == kVideoChunk) ++videoChunks_;
    }
    entryCount_ = static_cast<uint32_t>(entries_.size());
    selected_ = 0;
    return true;
}

// The start and record type come from the caller because they are stored in the trailer, which an
// unfinished file does not have. The header keeps its frame rate; only the final sizes are
// renewed.
bool AviFile::Recover(const std::string& nativePath, const SYSTEMTIME& start, uint8_t recordType,
                      const PictureTimeReader& pictureTime, SYSTEMTIME& end, uint32_t& chunks) {
    if (mode_ == kWrite) (void)Close(end_, false);  // as in Open
    Reset();
    writeFailed_ = false;
    chunks = 0;
    end = start;
    if (!file_.Open(nativePath, plat::fs::File::Mode::ReadWrite)) return false;
    const auto size = file_.Size();
    if (!size || *size < kHeaderSize || !file_.ReadAt(0, header_, kHeaderSize) || Get32(header_) != kRiff ||
        Get32(header_ + 8) != kAvi || Get32(header_ + kMoviListAt) != kList || Get32(header_ + kMoviFourCCAt) != kMovi) {
        Reset();
        return false;
    }
    width_ = Get16(header_ + kVideoRectRightAt);
    height_ = Get16(header_ + kVideoRectBottomAt);
    start_ = start;
    end_ = start;
    recordType_ = recordType;
    // Write mode lets Close finish the file. The failure path below calls Reset instead, so no
    // index or header is written when the scan or the truncation fails.
    mode_ = kWrite;
    // Cuts off what follows the last whole chunk, be it a partial chunk or an old index, before
    // Close appends there.
    if (!ScanChunks(pictureTime, *size) || !file_.Truncate(writeAt_)) {
        Reset();
        return false;
    }
    end = end_;
    // Taken before Close, whose Reset sets the count to zero.
    chunks = entryCount_;
    return Close(end_, false);
}

// Rebuilds the index, the counters, end_ and writeAt_ as WriteChunk would have left them. The
// first head that does not open a whole video or audio chunk ends the scan without error; false
// means that picture bytes inside the file could not be read.
bool AviFile::ScanChunks(const PictureTimeReader& pictureTime, uint64_t fileSize) {
    // A picture never exceeds the one-second packet it was filed into.
    constexpr uint32_t kLargestChunk = 524288;
    constexpr uint32_t kTimeBytes = 16;
    writeAt_ = kHeaderSize;
    std::optional<SYSTEMTIME> previous;
    uint8_t head[riff::kChunkHeadSize];
    uint8_t picture[kTimeBytes];
    while (writeAt_ + sizeof head <= fileSize && file_.ReadAt(writeAt_, head, sizeof head)) {
        const uint32_t fourCC = Get32(head);
        const uint32_t size = Get32(head + 4);
        if ((fourCC != kVideoChunk && fourCC != kAudioChunk) || size > kLargestChunk ||
            writeAt_ + sizeof head + size > fileSize) {
            break;
        }
        uint32_t flags = 0;
        if (fourCC == kVideoChunk) {
            const uint32_t timeBytes = std::min(size, kTimeBytes);
            if (!file_.ReadAt(writeAt_ + sizeof head, picture, timeBytes)) return false;
            const std::optional<SYSTEMTIME> time = pictureTime ? pictureTime(picture, timeBytes) : std::nullopt;
            if (time) {
                // Key flags are kept only in the index, so they are inferred here: a picture at
                // 10:00:01.000 after one at 10:00:00.960 starts a new second and is marked as key.
                const bool newSecond = !previous || previous->wYear != time->wYear ||
                                       previous->wMonth != time->wMonth || previous->wDay != time->wDay ||
                                       previous->wHour != time->wHour || previous->wMinute != time->wMinute ||
                                       previous->wSecond != time->wSecond;
                if (newSecond) flags = kIndexFlagKey;
                previous = time;
                end_ = *time;
            } else if (videoChunks_ == 0) {
                flags = kIndexFlagKey;
            }
            ++videoChunks_;
        } else {
            audioBytes_ += size;
        }
        if (entries_.size() < AVI_MAX_INDEX) entries_.push_back({fourCC, flags, moviBytes_ + 4, size});
        ++entryCount_;
        moviBytes_ += size + riff::kChunkHeadSize;
        writeAt_ += sizeof head + size;
    }
    return true;
}

// A number out of range leaves the earlier selection in place for ReadChunk.
bool AviFile::SeekEntry(uint32_t n, int& kind, uint32_t& value) {
    if (mode_ != kRead || n >= entryCount_) return false;
    selected_ = n;
    const IndexEntry& entry = entries_[n];
    if (entry.fourCC == kAudioChunk) {
        kind = kAudioEntry;
        value = entry.size;
    } else {
        kind = kVideoEntry;
        value = entry.flags;
    }
    return true;
}

// Answers the payload size without the head, or -1. An entry larger than capacity is refused
// before anything is read into the buffer.
int32_t AviFile::ReadChunk(uint8_t* buffer, uint32_t capacity) {
    if (mode_ != kRead || selected_ >= entryCount_ || buffer == nullptr) return -1;
    const IndexEntry& entry = entries_[selected_];
    if (entry.size > capacity || entry.size > INT32_MAX) return -1;
    // The stored offset points at the chunk head; the base also skips that head, so the read
    // starts at the data.
    if (!file_.ReadAt(kChunkDataBase + uint64_t{entry.offset}, buffer, entry.size)) return -1;
    return static_cast<int32_t>(entry.size);
}

void AviFile::GetTimes(SYSTEMTIME& start, SYSTEMTIME& end) const {
    start = start_;
    end = end_;
}

}  // namespace rec
