#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/SystemTime.h"
#include "plat/fs/File.h"
#include "fmt/AviLayout.h"

namespace rec {

inline constexpr uint32_t AVI_VIDEO_HANDLER = riff::FourCC("zmp5");
inline constexpr uint32_t AVI_VIDEO_COMPRESSION = riff::FourCC("ZMP5");
inline constexpr uint32_t AVI_MAX_INDEX = avi::kMaxIndexEntries;

// The 33 bytes after the index: when the recording ran and why it was recorded.
struct AviRecordTrailer {
    SYSTEMTIME start;
    SYSTEMTIME end;
    uint8_t recordType;
};

// One record file: a RIFF AVI with one video stream of coded pictures and one 8 kHz 8-bit mono
// audio stream, an idx1 index of at most AVI_MAX_INDEX chunks and the record trailer. Written
// by one thread, or read by one thread; not both at once.
class AviFile {
public:
    // kWriteNew is kWrite for a name that must not exist yet: an existing file is never replaced.
    enum Mode { kWrite = 1, kRead = 2, kWriteNew = 3 };
    enum EntryKind { kAudioEntry = 1, kVideoEntry = 2 };

    struct IndexEntry {
        uint32_t fourCC;
        uint32_t flags;
        uint32_t offset;  // of the chunk head, from the movi FourCC
        uint32_t size;
    };

    AviFile();
    ~AviFile();
    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    // Write mode creates (or replaces) the file and writes the headers; read mode checks the
    // file's layout and loads its index. Handler, compression, size, rate and start are used
    // in write mode only. A file already open is closed first.
    [[nodiscard]] bool Open(const std::string& nativePath, int mode, uint32_t handler, uint32_t compression, int width,
              int height, int frameRate, const SYSTEMTIME& start);

    // chunk: an 8-byte head whose size field gives the picture's length, then the picture; it is
    // written as "00dc". False when no file is open for writing or the write failed (the chunk is
    // then not counted, and the next one takes its place in the file).
    [[nodiscard]] bool WriteVideoChunk(const uint8_t* chunk, bool key);
    [[nodiscard]] bool WriteAudioChunk(const uint8_t* samples, uint32_t length);
    void SetRecordType(uint8_t type) { recordType_ = type; }

    // Writes the index (when it fits), the trailer and the final header fields, then closes.
    // fixFrameRate: the declared rate becomes the chunks actually written per second.
    // False when no file was open or any write of the file failed.
    [[nodiscard]] bool Close(const SYSTEMTIME& end, bool fixFrameRate);

    // The capture time of a picture from its first bytes (at most 16), none when they hold none.
    using PictureTimeReader = std::function<std::optional<SYSTEMTIME>(const uint8_t* picture, uint32_t size)>;

    // Finishes a record file whose writer never closed it (killed, power lost): the chunks are
    // kept up to the last whole one, the index is rebuilt from them (a picture whose second
    // differs from the previous picture's starts a second and is a key), and the trailer and
    // final header fields are written; the file ends after them. The end time is the last
    // picture's time (the start when none has a time). False when the file has no complete
    // header or cannot be written; chunks gives the chunks kept.
    [[nodiscard]] bool Recover(const std::string& nativePath, const SYSTEMTIME& start, uint8_t recordType,
                 const PictureTimeReader& pictureTime, SYSTEMTIME& end, uint32_t& chunks);

    // Selects entry n: kAudioEntry with its data size, or kVideoEntry with its flags (the key
    // flag) as value. False (selection unchanged) when not reading or n is out of range.
    bool SeekEntry(uint32_t n, int& kind, uint32_t& value);
    // Reads the selected entry's data; -1 when it does not fit capacity or cannot be read.
    int32_t ReadChunk(uint8_t* buffer, uint32_t capacity);

    void GetTimes(SYSTEMTIME& start, SYSTEMTIME& end) const;
    uint8_t RecordType() const { return recordType_; }
    bool IsOpen() const { return mode_ != 0; }
    uint32_t EntryCount() const { return entryCount_; }
    const std::vector<IndexEntry>& Entries() const { return entries_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t VideoChunks() const { return videoChunks_; }
    uint32_t AudioBytes() const { return audioBytes_; }
    // A descriptor of the file being written, for flushing it from another thread; the caller
    // closes it. -1 when no file is open.
    int DuplicateHandle() const { return mode_ == kWrite ? file_.DuplicateHandle() : -1; }
    // The first write failure of the open file (kept until the next open).
    bool WriteFailed() const { return writeFailed_; }

private:
    bool OpenForWrite(const std::string& nativePath, plat::fs::File::Mode mode, uint32_t handler,
                      uint32_t compression, int frameRate);
    bool ScanChunks(const PictureTimeReader& pictureTime, uint64_t fileSize);
    bool OpenForRead(const std::string& nativePath);
    [[nodiscard]] bool WriteChunk(uint32_t fourCC, const uint8_t* data, uint32_t size, uint32_t flags);
    // False on failure, which is also kept (WriteFailed) for Close to answer.
    [[nodiscard]] bool Write(const void* data, size_t size);
    void FinishHeaders(bool fixFrameRate);
    void Reset();

    plat::fs::File file_;
    int mode_ = 0;
    uint8_t header_[avi::kHeaderSize];
    std::vector<IndexEntry> entries_;  // the first AVI_MAX_INDEX chunks
    uint32_t entryCount_ = 0;          // every chunk, also past the stored ones
    uint32_t videoChunks_ = 0;
    uint32_t audioBytes_ = 0;
    uint32_t moviBytes_ = 0;           // chunk heads and data
    uint64_t writeAt_ = 0;
    bool writeFailed_ = false;
    int width_ = 0;
    int height_ = 0;
    SYSTEMTIME start_{};
    SYSTEMTIME end_{};
    uint8_t recordType_ = 1;
    uint32_t selected_ = 0;
    uint64_t fileSize_ = 0;
};

}  // namespace rec
