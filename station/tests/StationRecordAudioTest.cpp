// A camera's sound is recorded as its settings file says at the start: Record_Audio="1" in the
// working folder's CamBase.xml fills the record file's 8 kHz audio stream, while a camera left
// as shipped (Record_Audio="0") has the stream with no packets. Read back with ffprobe.
#include <chrono>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "plat/testing/ToolInstalled.h"
#include "plat/testing/WaitFor.h"

namespace {

class StationRecordAudio : public OffscreenStationRun {
protected:
    // The record files of a channel ("01", "02", ...), in name order.
    std::vector<fs::path> RecordFilesOf(const std::string& channel) const
    {
        std::vector<fs::path> files;
        if (!fs::exists(work / "drives" / "C" / "DVR_FILES"))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(work / "drives" / "C" / "DVR_FILES"))
            if (entry.path().extension() == ".avi" && entry.path().stem().string().ends_with("-" + channel))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // ffprobe's view of a file's audio stream: "<codec type>,<sample rate>".
    static std::string AudioStream(const fs::path& file)
    {
        std::string probe = CommandOutput("ffprobe -v error -select_streams a -show_entries stream=codec_type,sample_rate "
                                          "-of csv=p=0 '" + file.string() + "'");
        while (!probe.empty() && probe.back() == '\n')
            probe.pop_back();
        return probe;
    }

    // How many packets ffprobe reads from a file's audio stream.
    static std::size_t AudioPackets(const fs::path& file)
    {
        const std::string packets = CommandOutput("ffprobe -v error -select_streams a -show_entries packet=stream_index "
                                                  "-of csv=p=0 '" + file.string() + "'");
        return static_cast<std::size_t>(std::count(packets.begin(), packets.end(), '\n'));
    }
};

TEST_F(StationRecordAudio, TheSettingsFileSaysWhichCamerasRecordTheirSound)
{
    if (!plat::testing::ToolInstalled("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed: the record files cannot be read back";
    Edit("CamBase.xml", "Camera1", "Record_Audio", "1");
    const pid_t station = Start("station.err");
    ASSERT_TRUE(WaitForLiveView(10)) << ReadAll(work / "station.err");
    // A few seconds in both files, so a recorded sound has packets to show.
    ASSERT_TRUE(plat::testing::WaitFor(
        [&] {
            for (const char* channel : {"01", "02"}) {
                const std::vector<fs::path> files = RecordFilesOf(channel);
                if (files.empty() || fs::file_size(files.back()) < 40 * 1024)
                    return false;
            }
            return true;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(100)))
        << ReadAll(work / "station.err");
    ExpectOrderlyExit(station);

    // The orderly stop closed the files, so each reads whole.
    const std::vector<fs::path> withSound = RecordFilesOf("01");
    const std::vector<fs::path> shipped = RecordFilesOf("02");
    ASSERT_FALSE(withSound.empty());
    ASSERT_FALSE(shipped.empty());
    std::size_t packets = 0;
    for (const fs::path& file : withSound) {
        EXPECT_EQ(AudioStream(file), "audio,8000") << file;
        packets += AudioPackets(file);
    }
    EXPECT_GT(packets, 0u) << "camera 1 records its sound";
    for (const fs::path& file : shipped) {
        EXPECT_EQ(AudioStream(file), "audio,8000") << file;
        EXPECT_EQ(AudioPackets(file), 0u) << file << ": camera 2 records no sound";
    }
}

}  // namespace
