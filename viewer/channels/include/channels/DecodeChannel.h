#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "channels/PacketRing.h"
#include "channels/PictureNews.h"
#include "channels/ViewerDefs.h"
#include "channels/ViewerThread.h"
#include "decoder/PictureDecoder.h"
#include "plat/Lock.h"
#include "plat/SystemTime.h"
#include "fmt/AviFile.h"

namespace kvl {

// The capture time a coded picture carries in its header (both header forms); false when the
// bytes are too few to hold one.
bool ReadPictureTime(const uint8_t* picture, int32_t length, SYSTEMTIME& time);
// Whether a coded picture is an intra picture, read where its header form keeps the coding type.
bool IsIntraPicture(const uint8_t* picture, int32_t length);

// One display cell's decoding channel: the packets of the stream bound to it, the decode thread
// that turns them into pictures, the picture the renderer shows, and the optional local
// recording of what arrives into an AVI file of the record layout.
class CDecodeChannel {
public:
    CDecodeChannel(int index, int width, int height);
    ~CDecodeChannel();
    CDecodeChannel(const CDecodeChannel&) = delete;
    CDecodeChannel& operator=(const CDecodeChannel&) = delete;

    bool Created() const { return decoder_ != nullptr; }
    int Index() const { return index_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Binding to (connection slot, station channel, mode); a playback keeps its record time.
    // False, with nothing changed, when the channel is bound already.
    bool Bind(int slot, int stationChannel, int mode, const SYSTEMTIME* recordTime);
    // Back to idle: recording closed, binding cleared, queued packets dropped, picture black.
    void Reset();
    int Slot() const { return slot_.load(); }
    int StationChannel() const { return stationChannel_.load(); }
    int Mode() const { return mode_.load(); }
    bool IsBoundTo(int slot, int stationChannel, int mode) const;
    SYSTEMTIME RecordTime();

    // Called by a connection's stream thread: one packet, or whole packets (head then payload
    // each) of one receive, handed over at once.
    void PushPacket(const uint8_t* head, const uint8_t* payload, int32_t length);
    void PushPackets(const uint8_t* const* packets, int count);

    // Local recording: the file opens at the next intra picture and closes at once when switched off.
    void SetRecord(bool on);
    bool RecordRequested() const { return recordFlag_.load() != 0; }
    bool RecordFileOpen();
    // The file the channel records into, or last recorded into.
    std::string RecordFilePath();
    void SetRecordPath(const char* folder);
    std::string RecordPath();
    // A recording that could not be opened, written or closed stops (the flag is cleared and
    // the file closed as far as it goes); the failure waits here, with the file's path, until
    // taken once.
    bool TakeRecordFault(std::string* path);

    // The current picture as 24-bit bottom-up rows (width x 3 bytes each) and its capture time.
    void GetSnapshot(uint8_t* pixels, SYSTEMTIME* time);
    SYSTEMTIME GetFrameTime();
    int IsPlaybackEnd() const;

    // The picture to show, planar 4:2:0 (Y, U, V); read under PictureLock. It is the decoder's
    // own output of the last picture (which the next decode leaves alone), or black.
    plat::Lock& PictureLock() { return pictureLock_; }
    const uint8_t* DisplayPicture() const { return display_; }
    // Counts the decoded pictures published for display; read under PictureLock. A renderer that
    // finds it changed since its last draw shows a new picture.
    uint64_t PictureSerial() const { return pictureSerial_; }
    // Told of every picture this channel publishes (none: nobody is told).
    void SetPictureNews(PictureNews* news) { news_ = news; }

    // The decode thread, one DecodeRound per pass.
    bool StartThread();
    // Stops the thread even while it waits on an empty ring.
    void StopThread();
    void DecodeRound();

private:
    void RecordPacket(const uint8_t* payload, int32_t length);
    void StartRecordFile(const uint8_t* payload, int32_t length);
    void CloseRecordFile();
    void RecordFailed(const std::string& path);
    void DecodePicture(const uint8_t* payload, int32_t length, uint32_t generation);

    const int index_;
    const int width_;
    const int height_;
    const size_t pictureSize_;
    decoder::PictureDecoder* decoder_ = nullptr;

    plat::Lock bindLock_;
    std::atomic<int> slot_{NO_DVR};
    std::atomic<int> stationChannel_{NO_DVR};
    std::atomic<int> mode_{kModeIdle};
    std::atomic<int> endFlag_{0};
    std::atomic<uint32_t> generation_{0};  // changes at every bind and reset
    SYSTEMTIME recordTime_{};

    CPacketRing ring_;
    std::atomic<int> active_{1};

    plat::Lock recordLock_;  // over the record file, its folder and its name
    std::atomic<int> recordFlag_{0};
    std::string recordFolder_;
    std::string recordFilePath_;
    std::atomic<int> recordFaulted_{0};
    std::string faultPath_;
    rec::AviFile recordFile_;
    std::unique_ptr<uint8_t[]> chunk_;  // "00dc", size, picture

    uint8_t head_[kStreamHeadSize] = {};    // the head of the packet taken from the ring
    std::unique_ptr<uint8_t[]> bitstream_;  // its payload, zero-padded behind
    std::unique_ptr<uint8_t[]> blackStore_;
    const uint8_t* black_ = nullptr;

    plat::Lock pictureLock_;  // over the display picture and the frame time
    const uint8_t* display_ = nullptr;
    uint64_t pictureSerial_ = 0;
    SYSTEMTIME frameTime_{};
    PictureNews* news_ = nullptr;

    CViewerThread thread_;
};

}  // namespace kvl
