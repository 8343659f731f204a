// The recording pipeline end to end: pictures on a manual clock through the main stream into
// record files and day index entries, read back by the storage readers and by ffprobe.
#include <gtest/gtest.h>

#include <set>

#include "RecorderFixture.h"
#include "rec/RecordExports.h"
#include "plat/testing/ToolInstalled.h"

using namespace rec;
using namespace record_test;

namespace {

// Returns the array it filled, so a call can stand as the argument of SetWeekTable. The reference
// parameter holds the size to kWeekTableSize at compile time.
uint8_t* Week(uint8_t (&week)[kWeekTableSize], int fill) {
    std::fill(week, week + kWeekTableSize, static_cast<uint8_t>(fill));
    return week;
}

TEST_F(RecorderTest, ContinuousRecordingCutsAtTheFileLengthAndEveryHour) {
    Make();
    SetAllFrameRates(2);
    Start(Time(2009, 3, 16, 10, 53, 0));
    Run(13 * 60 + 30);  // to 11:06:30
    Stop();

    const auto files = Files();
    ASSERT_EQ(files.size(), 4u);
    // With files of five minutes, the first runs from 10:53:00 to 10:58:00 inclusive, so the next
    // starts one second later. Its five minutes would pass 11:00, so it ends at 10:59:59. The last
    // file is cut by Stop.
    const int starts[] = {Clock(10, 53, 0), Clock(10, 58, 1), Clock(11, 0, 0), Clock(11, 5, 1)};
    const int ends[] = {Clock(10, 58, 0), Clock(10, 59, 59), Clock(11, 5, 0), Clock(11, 6, 30)};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(ClockOf(files[i].start), starts[i]) << i;
        EXPECT_EQ(ClockOf(files[i].end), ends[i]) << i;
        EXPECT_EQ(files[i].recordType, KVL_RECORD_NORMAL);
        EXPECT_EQ(files[i].KeySeconds().front(), starts[i]);
        // The second after the start is a whole one. At 2 pictures a second, one more is allowed.
        EXPECT_GE(files[i].PicturesIn(starts[i] + 1), 2);
        EXPECT_LE(files[i].PicturesIn(starts[i] + 1), 3);
    }
    // Not one second lost between the files.
    EXPECT_EQ(RecordedSeconds(files), Range(Clock(10, 53, 0), Clock(11, 6, 30)));

    const auto entries = IndexEntries(Time(2009, 3, 16));
    ASSERT_EQ(entries.size(), 4u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].driveLetter, 'C');
        EXPECT_EQ(entries[i].recordType, KVL_RECORD_NORMAL);
        EXPECT_EQ(Clock(entries[i].startHour, entries[i].startMinute, entries[i].startSecond), starts[i]);
        EXPECT_EQ(Clock(entries[i].endHour, entries[i].endMinute, entries[i].endSecond), ends[i]);
    }
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_IDLE);  // stopped
}

TEST_F(RecorderTest, WeekScheduleAndSpecialDatesSwitchTypesHourByHour) {
    Make();
    SetAllFrameRates(2);
    uint8_t week[kWeekTableSize];
    Week(week, KVL_RECORD_NONE);
    // 16 March 2009 is a Monday, and wDayOfWeek counts from Sunday as 0, so its hours start at
    // entry 24.
    week[1 * 24 + 10] = KVL_RECORD_NORMAL;  // Monday
    week[1 * 24 + 12] = KVL_RECORD_ALARM;
    week[2 * 24 + 10] = KVL_RECORD_NORMAL;  // Tuesday, replaced by its special date
    recorder_->SetWeekTable(week);
    HolidayRecord days[kHolidayCount] = {};
    // Entry 0 stays unused, so the search has to go on past it to find this date.
    days[1] = {1, 2009, 3, 17, {}};
    days[1].hourTypes[9] = KVL_RECORD_NORMAL;
    recorder_->SetHolidays(days);

    // Ten seconds before the hour: Run(5) stops at 10:59:55 and Run(10) at 11:00:05, so the type
    // changes while a file is being recorded.
    Start(Time(2009, 3, 16, 10, 59, 50));
    Run(5);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
    Run(10);  // into 11:00, type none
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_IDLE);
    EXPECT_FALSE(recorder_->FileOpen());
    clock_->Set(Time(2009, 3, 16, 11, 59, 55));
    Run(10);  // into 12:00, alarm: armed, nothing written
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_ARMED);
    clock_->Set(Time(2009, 3, 17, 9, 0, 0));
    Run(5);  // Tuesday 09:00 records by its special date
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
    clock_->Set(Time(2009, 3, 17, 10, 0, 0));
    Run(5);  // Tuesday 10:00: the special date says none for all its other hours
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_IDLE);
    Stop();

    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(RecordedSeconds({files[0]}), Range(Clock(10, 59, 50), Clock(10, 59, 59)));
    EXPECT_EQ(files[1].start.wDay, 17);
    // The clock set to 10:00 keeps the picture of 09:00:05 taken before it.
    EXPECT_EQ(RecordedSeconds({files[1]}), Range(Clock(9, 0, 0), Clock(9, 0, 5)));
}

TEST_F(RecorderTest, ScheduleOffRecordsContinuouslyAndModeChangesSplitTheFile) {
    Make();
    SetAllFrameRates(2);
    uint8_t week[kWeekTableSize];
    recorder_->SetWeekTable(Week(week, KVL_RECORD_NONE));
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(3);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_IDLE);
    recorder_->SetScheduleMode(false, KVL_RECORD_MOTION);  // any manual type records continuously
    Run(5);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
    // With the schedule off the hour's type is normal, so a motion event does not match it.
    EXPECT_FALSE(recorder_->NotifyEvent(KVL_RECORD_MOTION));
    recorder_->SetScheduleMode(false, KVL_RECORD_ALARM);  // another manual type: a new file
    Run(5);
    Stop();
    const auto files = Files();
    // Both manual types record as normal, so the cut comes from the change of the requested type
    // alone.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].recordType, KVL_RECORD_NORMAL);
    std::set<int> all = RecordedSeconds(files);
    // Recording starts at 10:00:03, when the schedule is switched off. The two runs of 5 seconds
    // end at 10:00:13, and the cut between them at 10:00:08 loses nothing.
    EXPECT_EQ(all, Range(Clock(10, 0, 3), Clock(10, 0, 13)));
}

TEST_F(RecorderTest, AlarmEventRecordsThePreRecordSecondsBeforeIt) {
    // 3 and 5 are the smallest and largest pre-record lengths that KvlSetPreRecordLength accepts.
    for (int preRecord : {3, 5}) {
        ASSERT_EQ(recording::KvlSetPreRecordLength(preRecord), 0);
        Make();
        SetAllFrameRates(5);
        uint8_t week[kWeekTableSize];
        recorder_->SetWeekTable(Week(week, KVL_RECORD_ALARM));
        Start(Time(2009, 3, 16, 10, 15, 0));
        Run(6.6);
        EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_ARMED);
        EXPECT_TRUE(Files().empty());
        EXPECT_FALSE(recorder_->NotifyEvent(KVL_RECORD_MOTION));  // not this hour's type
        EXPECT_TRUE(recorder_->NotifyEvent(KVL_RECORD_ALARM));   // during 10:15:06
        Run(1);
        EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
        Run(10);
        EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_ARMED);
        Stop();

        const auto files = Files();
        ASSERT_EQ(files.size(), 1u) << preRecord;
        EXPECT_EQ(files[0].recordType, KVL_RECORD_ALARM);
        // The pre-record seconds up to the event's (10:15:06), then pre-record + 1 seconds from
        // the one in which the event started running.
        EXPECT_EQ(RecordedSeconds(files), Range(Clock(10, 15, 7 - preRecord), Clock(10, 15, 6 + preRecord)))
            << preRecord;
        // s runs from 4 to 9 for a pre-record of 3, and from 2 to 11 for 5.
        for (int s = 7 - preRecord; s <= 6 + preRecord; ++s) EXPECT_GE(files[0].PicturesIn(Clock(10, 15, s)), 5);
        const auto entries = IndexEntries(Time(2009, 3, 16));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].recordType, KVL_RECORD_ALARM);
        // The recorder goes before its files are deleted. The next pass then starts without files
        // or index entries, so that its counts of one hold.
        recorder_.reset();
        std::filesystem::remove_all(base_ + "/driveC/DVR_FILES");
        std::filesystem::remove_all(base_ + "/INDEX");
        std::filesystem::create_directories(base_ + "/INDEX");
    }
    // The length is engine-wide and outlives this test, and the motion test counts on 3.
    recording::KvlSetPreRecordLength(3);
}

int motionCalls = 0;
SYSTEMTIME firstMotion{};
// The callback is a plain function, so its results go into globals. It keeps the time of the first
// call, and checks that the user pointer and the channel arrive as they were set.
void CountMotion(void* user, int channel, const SYSTEMTIME* time) {
    if (motionCalls == 0) firstMotion = *time;
    EXPECT_EQ(user, &motionCalls);
    EXPECT_EQ(channel, 0);
    ++motionCalls;
}

TEST_F(RecorderTest, MotionRecordsOnlyAroundMotionAndOnlyInMotionHours) {
    Make();
    MotionCallbackSlot slot;
    slot.Set(CountMotion, &motionCalls);
    recorder_->SetMotionCallback(&slot);
    motionCalls = 0;
    SetAllFrameRates(5);
    uint8_t week[kWeekTableSize];
    Week(week, KVL_RECORD_MOTION);
    week[1 * 24 + 11] = KVL_RECORD_NORMAL;
    recorder_->SetWeekTable(week);
    Start(Time(2009, 3, 16, 10, 30, 0));
    Run(8);  // a still scene: armed, nothing recorded
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_ARMED);
    EXPECT_EQ(motionCalls, 0);
    Run(1, 25, true);  // 10:30:08: something moves
    EXPECT_GE(motionCalls, 1);
    EXPECT_EQ(ClockOf(firstMotion), Clock(10, 30, 8)) << firstMotion.wMilliseconds;
    Paint(-1);
    Run(12);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_ARMED);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].recordType, KVL_RECORD_MOTION);
    const auto seconds = RecordedSeconds(files);
    EXPECT_EQ(*seconds.begin(), Clock(10, 30, 6));  // pre-record
    // A further motion event restarts the countdown, so the end is given as a limit and not as an
    // exact second.
    EXPECT_LE(*seconds.rbegin(), Clock(10, 30, 13));
    // As many seconds as the span is long means that there is no gap: 6 to 12 has to hold 7.
    EXPECT_EQ(seconds.size(), static_cast<size_t>(*seconds.rbegin() - *seconds.begin() + 1));

    // 11:00 records normally: motion is not looked for, so moving pictures raise nothing.
    clock_->Set(Time(2009, 3, 16, 11, 0, 0));
    motionCalls = 0;
    Run(4, 25, true);
    EXPECT_EQ(motionCalls, 0);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
    Stop();
}

TEST_F(RecorderTest, EachHoursFrameRateThinsTheRecordedPictures) {
    Make();
    int rates[24];
    std::fill(rates, rates + 24, 25);
    rates[10] = 5;
    rates[11] = 1;
    // The mask for 0 keeps nothing, yet one picture a second is expected below, in line with
    // RecordedFrameRate, which makes the rate 1.
    rates[12] = 0;
    rates[13] = 40;  // stored as the standard's 25
    RecorderTable table;
    table.Set(0, recorder_.get());
    ASSERT_EQ(recording::KvlSetVideoFrameRate(table, 0, rates), 0);
    EXPECT_EQ(recorder_->FrameRate(13), 25);
    // Least and most pictures a second, both allowed. Hours 10 and 11 leave room for one above the
    // rate.
    struct {
        int hour, low, high;
    } hours[] = {{10, 5, 6}, {11, 1, 2}, {12, 1, 1}, {13, 25, 25}};
    for (auto h : hours) {
        clock_->Set(Time(2009, 3, 16, h.hour, 0, 0));
        // Capture starts once, when the clock already stands at the first hour. The later hours
        // are reached by clock jumps, each of which gives a new file.
        if (h.hour == 10) recorder_->OnCaptureStart();
        Run(4, 25);
    }
    Stop();
    const auto files = Files();
    ASSERT_EQ(files.size(), 4u) << files.back().path;
    for (size_t i = 0; i < files.size(); ++i) {
        // Seconds 1 and 2 are whole and lie away from the clock jumps at the ends of the run.
        for (int s = 1; s < 3; ++s) {
            const int pictures = files[i].PicturesIn(Clock(hours[i].hour, 0, s));
            EXPECT_GE(pictures, hours[i].low) << hours[i].hour << ":00:0" << s;
            EXPECT_LE(pictures, hours[i].high) << hours[i].hour << ":00:0" << s;
        }
    }
}

TEST_F(RecorderTest, AudioIsRecordedOnlyWhenEnabledAndTheSwitchStartsANewFile) {
    withAudio_ = true;
    Make();
    SetAllFrameRates(25);
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(3, 25);
    // OpenFile fixes the audio setting for the whole file, so a change during recording needs a
    // new one.
    recorder_->EnableAudioRecord(true);
    Run(3, 25);
    Stop();
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].AudioChunks(), 0);
    EXPECT_GT(files[1].AudioChunks(), 25);
    size_t audioBytes = 0;
    for (auto& c : files[1].chunks)
        if (!c.video) audioBytes += c.data.size();
    // Three seconds are run but two are asked for, as the first packet of a file may have its
    // audio cut short.
    EXPECT_GE(audioBytes, 2u * 8000);  // about 8,000 bytes a second
}

TEST_F(RecorderTest, ClockSteppingBackNeverStopsRecording) {
    Make();
    SetAllFrameRates(5);
    Start(Time(2009, 10, 25, 2, 59, 50));
    Run(10);
    clock_->Set(Time(2009, 10, 25, 2, 0, 0));  // daylight saving ends
    Run(10);
    clock_->Set(Time(2009, 10, 25, 1, 30, 0));  // and a manual change into the hour before
    Run(6);
    Stop();
    const auto files = Files();
    const auto seconds = RecordedSeconds(files);
    // The ranges end short of the next clock step or Stop, which come at 2:00:10 and 1:30:06.
    for (int s : Range(Clock(2, 0, 0), Clock(2, 0, 8))) EXPECT_TRUE(seconds.count(s)) << s;
    for (int s : Range(Clock(1, 30, 0), Clock(1, 30, 5))) EXPECT_TRUE(seconds.count(s)) << s;
    for (auto& f : files) {
        // Holds because a time before start_ makes IsFileDue end the file.
        EXPECT_LE(ClockOf(f.start), ClockOf(f.end)) << f.path;
        // No file holds seconds from before its start.
        for (int s : f.KeySeconds()) EXPECT_GE(s, ClockOf(f.start)) << f.path;
    }
}

TEST_F(RecorderTest, NoUsableDriveWritesNothingAndRecordingResumesWhenOneReturns) {
    Make();
    SetAllFrameRates(5);
    const int off = 0, on = 1;
    // Off before Start, so there is no drive for the very first file.
    storage_->EnableDrives("C", &off, 1);
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(3);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_IDLE) << "nothing is being recorded";
    storage_->EnableDrives("C", &on, 1);
    storage_->RefreshFreeSpace();
    // The recorder is not restarted: a failed open leaves the writer without a file, and opening
    // is tried again later.
    Run(3);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
    Stop();
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    // The three seconds without a drive are not written afterwards: the file starts where the
    // drive came back.
    EXPECT_EQ(ClockOf(files[0].start), Clock(10, 0, 3));
}

TEST_F(RecorderTest, FfprobeReadsARecordedFile) {
    if (!plat::testing::ToolInstalled("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
    withAudio_ = true;
    Make();
    recorder_->EnableAudioRecord(true);
    SetAllFrameRates(25);
    const auto probe = [](const std::string& file, const char* entries) {
        // 2>&1 brings the error messages into the output, so a failed check shows them. csv=p=0
        // leaves out the section names, so the fields come as bare values.
        const std::string command =
            std::string("ffprobe -v error -count_packets -show_entries ") + entries + " -of csv=p=0 '" + file + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        if (!pipe) return output;
        char line[256];
        while (fgets(line, sizeof line, pipe)) output += line;
        // Marks a failed run in the text itself, since the caller gets nothing but the string.
        if (pclose(pipe) != 0) output += "(ffprobe failed)";
        return output;
    };
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(4, 25, true);
    // While it is written the file has no length yet.
    const std::string open = [&] {
        for (auto& entry : std::filesystem::recursive_directory_iterator(base_ + "/driveC"))
            if (entry.path().extension() == ".avi") return probe(entry.path().string(), "format=duration");
        return std::string("no file");
    }();
    // The probe above has to come before this, while the file is still open.
    Stop();
    EXPECT_EQ(open, "N/A\n");
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    // Closed, it shows the seconds recorded: its pictures at 25 a second.
    const double seconds = std::atof(probe(files[0].path, "format=duration").c_str());
    // One picture lasts 0.04 seconds, so the two may differ by one picture and no more.
    EXPECT_NEAR(seconds, files[0].VideoChunks() / 25.0, 0.041) << probe(files[0].path, "format=duration");
    // Keeps the comparison above from passing on two values near zero.
    EXPECT_GT(seconds, 3.9);
    std::string output = probe(files[0].path, "stream=codec_type,codec_tag_string,nb_read_packets");
    EXPECT_EQ(output.find("(ffprobe failed)"), std::string::npos) << output;
    for (char& c : output) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The line end belongs to the match: without it a count of 10 would also be found in 100.
    EXPECT_NE(output.find("video,zmp5," + std::to_string(files[0].VideoChunks()) + "\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("audio,"), std::string::npos) << output;
}

TEST(RecordExports, RangesAndChannels) {
    // The table stays empty, so channel 0 fails just like -1, a number out of range.
    RecorderTable table;
    EXPECT_EQ(recording::KvlSetRecordPacketLength(4), KVL_ERR_RANGE);
    EXPECT_EQ(recording::KvlSetRecordPacketLength(31), KVL_ERR_RANGE);
    EXPECT_EQ(recording::KvlSetRecordPacketLength(30), 0);
    EXPECT_EQ(Engine().recordFileMinutes, 30);
    // Back to five minutes, the length that the continuous recording test counts on.
    EXPECT_EQ(recording::KvlSetRecordPacketLength(5), 0);
    EXPECT_EQ(recording::KvlSetPreRecordLength(2), KVL_ERR_RANGE);
    EXPECT_EQ(recording::KvlSetPreRecordLength(6), KVL_ERR_RANGE);
    EXPECT_EQ(recording::KvlSetPreRecordLength(3), 0);
    int status = -1;
    EXPECT_EQ(recording::KvlGetRecordStatus(table, 0, &status), KVL_ERR_CHANNEL);
    EXPECT_EQ(recording::KvlGetRecordStatus(table, -1, &status), KVL_ERR_CHANNEL);
    EXPECT_EQ(recording::KvlEnableScheduleRecord(table, 40, 1, 0), KVL_ERR_CHANNEL);
    EXPECT_EQ(recording::KvlNetSetVideoQuality(table, 3), 0);
}

TEST_F(RecorderTest, QualityAndScheduleExportsReachTheRecorder) {
    Make();
    RecorderTable table;
    table.Set(0, recorder_.get());
    EXPECT_EQ(recording::KvlSetVideoQuality(table, 0, 4), 0);
    EXPECT_EQ(recorder_->MainStream().Rate().QualityIndex(), 4);
    // 9 is not refused by the export; the stream ends up at index 1.
    EXPECT_EQ(recording::KvlSetVideoQuality(table, 0, 9), 0);
    EXPECT_EQ(recorder_->MainStream().Rate().QualityIndex(), 1);
    // The network stream has its own scale: quality 3 gives index 10 and a frame divisor of 12.
    EXPECT_EQ(recording::KvlNetSetVideoQuality(table, 3), 0);
    EXPECT_EQ(recorder_->NetworkStream().Rate().QualityIndex(), 10);
    EXPECT_EQ(recorder_->NetworkStream().Rate().FrameDivisor(), 12);
    EXPECT_EQ(recording::KvlEnableScheduleRecord(table, 0, 0, 3), 0);
    EXPECT_EQ(recorder_->Schedule().RequestedManualType(), 3);
    // Switching the schedule on does not store the 2, so the manual type stays 3.
    EXPECT_EQ(recording::KvlEnableScheduleRecord(table, 0, 1, 2), 0);
    EXPECT_EQ(recorder_->Schedule().RequestedManualType(), 3);
    EXPECT_EQ(recording::KvlSetWeekRecordType(table, 0, nullptr), KVL_ERR_INVALID_ARG);
    int status = -1;
    EXPECT_EQ(recording::KvlGetRecordStatus(table, 0, &status), 0);
    EXPECT_EQ(status, KVL_RECORD_STATUS_IDLE);
}

}  // namespace
