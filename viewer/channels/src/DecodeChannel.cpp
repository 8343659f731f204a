#include "channels/DecodeChannel.h"

#include <cstring>

#include "channels/Dib.h"
#include "channels/LocalFiles.h"
#include "codec/Picture.h"
#include "codec/PictureHeader.h"
#include "plat/pixels/Align.h"

namespace kvl {
namespace {

constexpr int kRecordFrameRate = 25;
// Zero bytes behind each payload, more than one macroblock's worst case, so that a reader that
// reads ahead never meets the previous picture's bits.
constexpr size_t kBitstreamPadding = 4096;
constexpr size_t kChunkHeadSize = 8;

bool IsZero(const SYSTEMTIME& t) { return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0; }

}  // namespace

bool ReadPictureTime(const uint8_t* p, int32_t length, SYSTEMTIME& time) {
    if (length < static_cast<int32_t>(codec::kTimeOffset + codec::kTimeBytes)) return false;
    time = codec::ReadPictureTime(p);
    return true;
}

bool IsIntraPicture(const uint8_t* p, int32_t length) {
    return length > 0 && codec::ReadPictureCodingType(p, static_cast<size_t>(length)) == codec::kPictureIntra;
}

CDecodeChannel::CDecodeChannel(int index, int width, int height)
    : index_(index), width_(width), height_(height), pictureSize_(codec::I420Size(width, height)) {
    decoder::DecoderCreateParams create{width, height};
    if (decoder::DecoderCall(&decoder_, decoder::DecoderCreate, &create, nullptr) != 0) decoder_ = nullptr;
    chunk_.reset(new uint8_t[kChunkHeadSize + STREAM_MAX_PAYLOAD]);
    std::memcpy(chunk_.get(), "00dc", 4);
    bitstream_.reset(new uint8_t[STREAM_MAX_PAYLOAD + kBitstreamPadding]());
    blackStore_.reset(new uint8_t[pictureSize_ + 64]);
    uint8_t* black = plat::pixels::AlignUp(blackStore_.get(), 64);
    const size_t luma = static_cast<size_t>(width_) * height_;
    std::memset(black, 0, luma);
    std::memset(black + luma, 128, pictureSize_ - luma);
    black_ = black;
    display_ = black_;
}

CDecodeChannel::~CDecodeChannel() {
    StopThread();
    CloseRecordFile();
    if (decoder_) decoder::DecoderCall(&decoder_, decoder::DecoderDestroy, nullptr, nullptr);
}

bool CDecodeChannel::Bind(int slot, int stationChannel, int mode, const SYSTEMTIME* recordTime) {
    plat::ScopedLock guard(bindLock_);
    if (mode_.load() != kModeIdle) return false;
    recordTime_ = (mode == kModePlayback && recordTime) ? *recordTime : SYSTEMTIME{};
    endFlag_ = 0;
    ++generation_;
    slot_ = slot;
    stationChannel_ = stationChannel;
    mode_ = mode;
    return true;
}

void CDecodeChannel::Reset() {
    recordFlag_ = 0;
    CloseRecordFile();
    {
        plat::ScopedLock guard(bindLock_);
        ++generation_;
        slot_ = NO_DVR;
        stationChannel_ = NO_DVR;
        mode_ = kModeIdle;
        recordTime_ = {};
        endFlag_ = 0;
    }
    // Packets of the old binding must not reach the cell's next stream.
    ring_.Clear();
    plat::ScopedLock guard(pictureLock_);
    frameTime_ = {};
    display_ = black_;
}

bool CDecodeChannel::IsBoundTo(int slot, int stationChannel, int mode) const {
    return mode_.load() == mode && slot_.load() == slot && stationChannel_.load() == stationChannel;
}

SYSTEMTIME CDecodeChannel::RecordTime() {
    plat::ScopedLock guard(bindLock_);
    return recordTime_;
}

void CDecodeChannel::PushPacket(const uint8_t* head, const uint8_t* payload, int32_t length) {
    ring_.Push(head, payload, length);
}

void CDecodeChannel::PushPackets(const uint8_t* const* packets, int count) { ring_.PushBurst(packets, count); }

void CDecodeChannel::SetRecord(bool on) {
    recordFlag_ = on ? 1 : 0;
    if (!on) CloseRecordFile();
}

bool CDecodeChannel::RecordFileOpen() {
    plat::ScopedLock guard(recordLock_);
    return recordFile_.IsOpen();
}

std::string CDecodeChannel::RecordFilePath() {
    plat::ScopedLock guard(recordLock_);
    return recordFilePath_;
}

void CDecodeChannel::SetRecordPath(const char* folder) {
    plat::ScopedLock guard(recordLock_);
    recordFolder_ = folder ? folder : "";
}

std::string CDecodeChannel::RecordPath() {
    plat::ScopedLock guard(recordLock_);
    return recordFolder_;
}

void CDecodeChannel::GetSnapshot(uint8_t* pixels, SYSTEMTIME* time) {
    plat::ScopedLock guard(pictureLock_);
    if (pixels) PictureToDib24(pixels, display_, width_, height_);
    if (time) *time = frameTime_;
}

SYSTEMTIME CDecodeChannel::GetFrameTime() {
    plat::ScopedLock guard(pictureLock_);
    return frameTime_;
}

int CDecodeChannel::IsPlaybackEnd() const { return mode_.load() != kModeLive && endFlag_.load() ? 1 : 0; }

bool CDecodeChannel::StartThread() {
    active_ = 1;
    ring_.Restart();
    return thread_.Start([this] { DecodeRound(); });
}

void CDecodeChannel::StopThread() {
    active_ = 0;
    ring_.Stop();
    thread_.Stop();
}

void CDecodeChannel::DecodeRound() {
    if (!active_.load()) return;
    // The payload goes straight into the bitstream buffer: one copy out of the ring.
    if (!ring_.Pop(head_, bitstream_.get())) return;
    // Packets left from an earlier binding were dropped at its reset, so what was popped belongs to
    // the binding of now; a reset from here on makes the picture stale.
    const uint32_t generation = generation_.load();
    if (!active_.load()) return;
    const int32_t kind = GetLe32(head_ + 4);
    const int32_t length = GetLe32(head_ + 8);
    if (kind == STREAM_PLAYBACK_END && mode_.load() == kModePlayback) endFlag_ = 1;
    // An end packet without a picture, or any payload too short for one, is neither recorded nor
    // decoded: it would only decode stale bytes.
    if (length < kMinPictureBytes) return;
    std::memset(bitstream_.get() + length, 0, kBitstreamPadding);
    RecordPacket(bitstream_.get(), length);
    DecodePicture(bitstream_.get(), length, generation);
}

void CDecodeChannel::RecordPacket(const uint8_t* payload, int32_t length) {
    plat::ScopedLock guard(recordLock_);
    if (!recordFlag_.load()) {
        if (recordFile_.IsOpen()) CloseRecordFile();
        return;
    }
    if (!recordFile_.IsOpen()) StartRecordFile(payload, length);
    if (!recordFile_.IsOpen()) return;
    PutLe32(chunk_.get() + 4, length);
    std::memcpy(chunk_.get() + kChunkHeadSize, payload, static_cast<size_t>(length));
    if (!recordFile_.WriteVideoChunk(chunk_.get(), false)) RecordFailed(recordFilePath_);
}

void CDecodeChannel::StartRecordFile(const uint8_t* payload, int32_t length) {
    if (!IsIntraPicture(payload, length)) return;
    SYSTEMTIME pictureTime{};
    ReadPictureTime(payload, length, pictureTime);
    SYSTEMTIME nameTime{};
    SYSTEMTIME startTime{};
    if (mode_.load() == kModePlayback) {
        // Named after the record; timed by what is recorded, so the rate fix at close is right
        // for a recording begun in the middle of a playback.
        nameTime = RecordTime();
        startTime = pictureTime;
        startTime.wDayOfWeek = nameTime.wDayOfWeek;
    } else {
        // Named and timed by the picture decoded before this one, or by this one's own time
        // when none was decoded yet.
        nameTime = GetFrameTime();
        if (IsZero(nameTime)) nameTime = pictureTime;
        startTime = nameTime;
        plat::ScopedLock guard(bindLock_);
        recordTime_ = nameTime;
    }
    if (recordFolder_.empty()) return;
    const std::string path = FreeVariant(JoinStoragePath(recordFolder_, RecordFileName(StationChannel(), nameTime)));
    if (path.empty()) return;
    if (recordFile_.Open(path, rec::AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, width_,
                         height_, kRecordFrameRate, startTime)) {
        recordFilePath_ = path;
    } else {
        RecordFailed(path);
    }
}

void CDecodeChannel::CloseRecordFile() {
    plat::ScopedLock guard(recordLock_);
    if (!recordFile_.IsOpen()) return;
    if (!recordFile_.Close(GetFrameTime(), true)) RecordFailed(recordFilePath_);
}

void CDecodeChannel::RecordFailed(const std::string& path) {
    plat::ScopedLock guard(recordLock_);
    recordFlag_ = 0;
    // Once: the close of a file whose write failed may fail as well.
    if (recordFaulted_.load()) return;
    faultPath_ = path;
    recordFaulted_ = 1;
    if (recordFile_.IsOpen()) (void)recordFile_.Close(GetFrameTime(), true);  // already told: the write failed
}

bool CDecodeChannel::TakeRecordFault(std::string* path) {
    if (!recordFaulted_.load()) return false;
    plat::ScopedLock guard(recordLock_);
    if (path) *path = faultPath_;
    recordFaulted_ = 0;
    return true;
}

void CDecodeChannel::DecodePicture(const uint8_t* payload, int32_t length, uint32_t generation) {
    if (!decoder_) return;
    decoder::DecoderDecodeParams params{payload, static_cast<size_t>(length), nullptr, {}};
    int pictureType = 0;
    if (decoder::DecoderCall(&decoder_, decoder::DecoderDecode, &params, &pictureType) < 0) return;
    {
        plat::ScopedLock guard(pictureLock_);
        // A reset since the packet was taken: the cell belongs to another stream now.
        if (generation != generation_.load()) return;
        frameTime_ = params.time;
        // Shown from the decoder's own planes: the next decode writes its other output picture, so
        // this one stays as it is until a newer one replaces it here.
        display_ = params.output;
        ++pictureSerial_;
    }
    if (news_) news_->Published();
}

}  // namespace kvl
