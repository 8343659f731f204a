#pragma once
// A channel recorder over a real storage manager in a temporary working folder, driven picture
// by picture on a manual clock; record files and day index files are read back with the
// storage readers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/PictureHeader.h"
#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"
#include "plat/fs/RecordPath.h"
#include "fmt/AviFile.h"
#include "rec/ChannelRecorder.h"
#include "rec/DayIndex.h"
#include "rec/EngineValues.h"
#include "rec/StorageManager.h"

namespace record_test {

inline SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t = plat::MakeSystemTime(y, mo, d, h, mi, s, ms);
    // Fill in the day of week.
    return plat::FileTimeToSystemTime(plat::SystemTimeToFileTime(t));
}

// Seconds of the day, for readable comparisons.
inline int Clock(int h, int m, int s) { return h * 3600 + m * 60 + s; }
inline int ClockOf(const SYSTEMTIME& t) { return Clock(t.wHour, t.wMinute, t.wSecond); }

// The motion settings of a capture channel: every macroblock watched.
class FakeChannel : public rec::RecorderChannel {
public:
    void GetMotion(int* mask, int* sensitivity) const override {
        // Every macroblock but the first, where each picture carries its own number.
        std::fill(mask, mask + rec::ChannelRecorder::kMaxMotionBlocks, 1);
        mask[0] = 0;
        *sensitivity = 20;
    }
    bool Wan() const override { return wan; }
    void WakeNetStream() override { ++wakes; }
    bool wan = false;
    int wakes = 0;
};

struct RecordedChunk {
    bool video;
    uint32_t flags;
    std::vector<uint8_t> data;
};

struct RecordedFile {
    std::string path;
    SYSTEMTIME start{};
    SYSTEMTIME end{};
    uint8_t recordType = 0;
    std::vector<RecordedChunk> chunks;

    int VideoChunks() const {
        return static_cast<int>(std::count_if(chunks.begin(), chunks.end(), [](auto& c) { return c.video; }));
    }
    int AudioChunks() const { return static_cast<int>(chunks.size()) - VideoChunks(); }
    // Coded pictures (not time codes) per second of the day.
    int PicturesIn(int secondOfDay) const {
        int n = 0;
        for (auto& c : chunks) {
            if (c.video && c.data.size() > codec::kTimeCodePictureSize &&
                ClockOf(codec::ReadPictureTime(c.data.data())) == secondOfDay) {
                ++n;
            }
        }
        return n;
    }
    // The seconds of the day that have a key picture, in file order.
    std::vector<int> KeySeconds() const {
        std::vector<int> seconds;
        for (auto& c : chunks) {
            if (c.video && c.flags == 1) seconds.push_back(ClockOf(codec::ReadPictureTime(c.data.data())));
        }
        return seconds;
    }
};

// The seconds of the day that begin with a key picture in any of the files.
inline std::set<int> RecordedSeconds(const std::vector<RecordedFile>& files) {
    std::set<int> seconds;
    for (auto& f : files)
        for (int s : f.KeySeconds()) seconds.insert(s);
    return seconds;
}

inline std::set<int> Range(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

class RecorderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 352;
    static constexpr int kHeight = 288;
    static constexpr int kPictureBytes = kWidth * kHeight * 3 / 2;

    void SetUp() override {
        char pattern[] = "/tmp/record_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        std::filesystem::create_directories(base_ + "/INDEX");
        std::filesystem::create_directories(base_ + "/driveC");
        plat::fs::SetWorkingFolder(base_);
        plat::fs::SetDriveMap({{'C', {base_ + "/driveC", std::nullopt}}});
        plat::fs::SetDriveCapacity('C', 100000ull * 1024 * 1024);
        rec::Engine().Reset();
        rec::Engine().SetStandard(1);
        clock_ = std::make_unique<plat::ManualClock>(Time(2009, 3, 16, 10, 0, 0));  // a Monday
        plat::SetLocalClock(clock_.get());
        storage_ = std::make_unique<rec::StorageManager>(rec::StorageSettings{}, [](int, const void*, int) {});
        const int on = 1;
        storage_->EnableDrives("C", &on, 1);
        storage_->RefreshFreeSpace();
        picture_.assign(kPictureBytes, 0);
        Paint(0);
        audio_.assign(320, 0x80);
    }
    void TearDown() override {
        recorder_.reset();
        storage_.reset();
        plat::SetLocalClock(nullptr);
        plat::fs::SetWorkingFolder(".");
        std::filesystem::remove_all(base_);
    }

    rec::ChannelRecorder& Make(int channel = 0, bool withChannel = true) {
        recorder_ = std::make_unique<rec::ChannelRecorder>(channel, *storage_, withChannel ? &channel_ : nullptr);
        return *recorder_;
    }
    void Start(const SYSTEMTIME& at) {
        clock_->Set(at);
        recorder_->OnCaptureStart();
    }
    void SetAllFrameRates(int rate) {
        int rates[24];
        std::fill(rates, rates + 24, rate);
        recorder_->SetFrameRates(rates);
    }
    // Channel 0 recording at 25 pictures a second from Monday 10:00 on drives C and D, both
    // enabled and far larger than a test records; each disk fault's reason and detail word go
    // to onFault.
    void StartOnDrivesCAndD(rec::StorageSettings settings, std::function<void(int, int)> onFault) {
        std::filesystem::create_directories(base_ + "/driveD");
        plat::fs::SetDriveMap({{'C', {base_ + "/driveC", 100000ull << 20}}, {'D', {base_ + "/driveD", 100000ull << 20}}});
        storage_ = std::make_unique<rec::StorageManager>(std::move(settings), [onFault](int code, const void* payload, int) {
            if (code != rec::StorageManager::kEventDiskFault) return;
            int32_t words[2];
            std::memcpy(words, payload, sizeof words);
            onFault(words[0], words[1]);
        });
        const int on = 1;
        storage_->EnableDrives("C", &on, 1);
        storage_->EnableDrives("D", &on, 1);
        Make();
        SetAllFrameRates(25);
        Start(Time(2009, 3, 16, 10, 0, 0));
    }

    // A flat grey picture with a bright square at column x (no square when x < 0).
    void Paint(int x) {
        std::fill(picture_.begin(), picture_.begin() + kWidth * kHeight, 96);
        std::fill(picture_.begin() + kWidth * kHeight, picture_.end(), 128);
        square_ = x;
        if (x < 0) return;
        for (int y = 96; y < 160; ++y)
            for (int c = x; c < std::min(x + 64, kWidth); ++c) picture_[static_cast<size_t>(y * kWidth + c)] = 230;
    }

    // Delivers pictures at `perSecond` a second for `seconds` seconds, each after advancing the
    // clock; `moving` paints the square at a new place every picture.
    void Run(double seconds, int perSecond = 25, bool moving = false) {
        const int pictures = static_cast<int>(seconds * perSecond + 0.5);
        for (int i = 0; i < pictures; ++i) {
            clock_->AdvanceMs(1000 / perSecond);
            if (moving) Paint((frame_ * 16) % (kWidth - 64));
            ++frame_;
            Deliver();
        }
    }
    void Deliver() {
        // The first macroblock changes with every picture, so that no coded picture is as
        // small as a time code.
        for (int y = 0; y < 16; ++y)
            for (int c = 0; c < 16; ++c)
                picture_[static_cast<size_t>(y * kWidth + c)] = static_cast<uint8_t>((frame_ * 37 + y * 16 + c * 7) & 0xFF);
        rec::CapturedPicture p{picture_.data(), kWidth, kHeight, true, withAudio_ ? audio_.data() : nullptr,
                               withAudio_ ? static_cast<int>(audio_.size()) : 0};
        recorder_->OnPicture(p);
    }
    void Stop() { recorder_->OnCaptureStop(); }

    // Every record file on a drive, in name (start time) order.
    std::vector<RecordedFile> Files(char drive = 'C') const {
        std::vector<std::string> paths;
        for (auto& entry : std::filesystem::recursive_directory_iterator(base_ + "/drive" + drive)) {
            if (entry.path().extension() == ".avi") paths.push_back(entry.path().string());
        }
        std::sort(paths.begin(), paths.end());
        std::vector<RecordedFile> files;
        for (auto& path : paths) files.push_back(Read(path));
        return files;
    }
    static RecordedFile Read(const std::string& path) {
        RecordedFile file;
        file.path = path;
        rec::AviFile avi;
        EXPECT_TRUE(avi.Open(path, rec::AviFile::kRead, 0, 0, 0, 0, 0, {})) << path;
        avi.GetTimes(file.start, file.end);
        std::vector<uint8_t> buffer(600000);
        for (uint32_t n = 0; n < avi.EntryCount(); ++n) {
            int kind;
            uint32_t value;
            if (!avi.SeekEntry(n, kind, value)) break;
            const int32_t size = avi.ReadChunk(buffer.data(), static_cast<uint32_t>(buffer.size()));
            EXPECT_GE(size, 0);
            RecordedChunk chunk{kind == rec::AviFile::kVideoEntry, kind == rec::AviFile::kVideoEntry ? value : 0,
                                std::vector<uint8_t>(buffer.begin(), buffer.begin() + std::max(size, 0))};
            file.chunks.push_back(std::move(chunk));
        }
        const auto bytes = std::filesystem::file_size(path);
        FILE* f = fopen(path.c_str(), "rb");
        if (f != nullptr) {
            fseek(f, static_cast<long>(bytes - 1), SEEK_SET);
            file.recordType = static_cast<uint8_t>(fgetc(f));
            fclose(f);
        }
        return file;
    }
    // The day index entries of channel 0 for a day, in close order, over every hour.
    std::vector<rec::RecordIndexEntry> IndexEntries(const SYSTEMTIME& day, int channel = 0) const {
        std::vector<rec::RecordIndexEntry> all;
        rec::IndexHeader header;
        const rec::RecordDay d = rec::RecordDay::Of(day);
        if (!rec::ReadIndexHeader(rec::kDefaultIndexFolder, channel, d, header)) return all;
        for (int hour = 0; hour < 24; ++hour) {
            rec::HourIterator it;
            rec::RecordIndexEntry e;
            for (bool ok = it.First(rec::kDefaultIndexFolder, channel, d, hour, e); ok; ok = it.Next(e)) {
                if (e.startHour == hour) all.push_back(e);
            }
        }
        return all;
    }

    std::string base_;
    std::unique_ptr<plat::ManualClock> clock_;
    std::unique_ptr<rec::StorageManager> storage_;
    std::unique_ptr<rec::ChannelRecorder> recorder_;
    FakeChannel channel_;
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> audio_;
    bool withAudio_ = false;
    int square_ = -1;
    int frame_ = 0;
};

}  // namespace record_test
