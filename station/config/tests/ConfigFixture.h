/*
 * Provides the folder fixture and the fakes that the settings model tests share. A test class
 * derives from ConfigFolder and hands FakeEngine and FakeStation to a model, then compares the
 * recorded strings with the ones it expects. Those comparisons are on exact text, so the way a
 * call is written out is a contract: changing a name, a space or the order of arguments breaks the
 * tests.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/string.h>

#include "ConfigEngine.h"

// A temporary working folder holding copies of the shipped settings files.
class ConfigFolder : public ::testing::Test {
protected:
    // gtest calls this before each test body and TearDown after it, even when an assertion has
    // failed, so no test sees another's files.
    void SetUp() override;
    void TearDown() override;
    wxString Copy(const std::string& name);  // the copy's path
    std::string ReadText(const wxString& path) const;
    std::filesystem::path dir_;
};

// Records every engine call as a line of text.
class FakeEngine : public ConfigEngine {
public:
    std::vector<std::string> calls;
    // This and the lists below get one entry for each matching call, in call order. Clearing calls
    // does not empty them.
    std::vector<std::vector<int>> frameRates;
    std::vector<std::vector<VideoMask>> masks;
    std::vector<std::vector<uint8_t>> weeks;
    std::vector<std::vector<HolidayRecord>> holidays;
    std::vector<std::vector<int>> motion;
    // What GetRecordStatus hands back; a test sets it before the step that asks, such as 2 for an
    // armed channel.
    int recordStatus = 0;
    // Lets a test choose the answer of EnableDrives; the other calls return 0 through Log.
    int enableDrivesResult = 0;

    int SetVideoFrameRate(int c, const int fps[24]) override;
    int SetVideoQuality(int c, int q) override { return Log("SetVideoQuality", c, q); }
    int SetVideoMasks(int c, const VideoMask m[4]) override;
    int EnableChannel(int c, int e) override { return Log("EnableChannel", c, e); }
    int EnableRecordAudio(int c, int on) override { return Log("EnableRecordAudio", c, on); }
    int SetColorParam(int c, int p, int v) override { return Log("SetColorParam", c, p, v); }
    int SetAudAmplifier(int c, int g) override { return Log("SetAudAmplifier", c, g); }
    int SetMotionDetect(int c, const std::vector<int>& blocks, int s) override;
    int SetWeekRecordType(int c, const uint8_t t[168]) override;
    int SetHolidayRecordType(int c, const HolidayRecord d[4]) override;
    int EnableScheduleRecord(int c, int on, int manual) override { return Log("EnableScheduleRecord", c, on, manual); }
    int GetRecordStatus(int c, int* status) override;
    int EnableDrives(const char* letters, const int* enable, int count) override;
    int SetClearDisk(int on, int whole) override { return Log("SetClearDisk", on, whole); }
    int SetRecordPacketLength(int m) override { return Log("SetRecordPacketLength", m); }
    int SetPreRecordLength(int s) override { return Log("SetPreRecordLength", s); }
    int StartAudioPreview() override { return Log("StartAudioPreview"); }
    int StopAudioPreview() override { return Log("StopAudioPreview"); }
    int NetSetVideoQuality(int q) override { return Log("NetSetVideoQuality", q); }
    int SetWan(int c, int w) override { return Log("SetWan", c, w); }

    template <typename... A>
    int Log(const std::string& name, A... args)
    {
        // The arguments are added in order, each after a space: Log("SetWan", 1, 0) records
        // "SetWan 1 0". They must be numbers, as std::to_string takes nothing else; with none, the
        // line is the bare name.
        std::string line = name;
        ((line += " " + std::to_string(args)), ...);
        calls.push_back(line);
        return 0;
    }
    size_t Count(const std::string& prefix) const;
};

// Keeps its own list, so the order of station calls relative to engine calls is not recorded.
class FakeStation : public StationSink {
public:
    std::vector<std::string> calls;
    void SetChannelName(int c, const wxString& name) override { calls.push_back("Name " + std::to_string(c) + " " + name.utf8_string()); }
    void SetOsdColours(uint32_t n, uint32_t s) override { calls.push_back("Osd " + std::to_string(n) + " " + std::to_string(s)); }
    void SetLoopInterval(int s) override { calls.push_back("Loop " + std::to_string(s)); }
    void SetKioskLocks(bool a, bool b, bool c) override
    {
        // The three flags run together as digits: true, false, true gives "Kiosk 101".
        calls.push_back("Kiosk " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    }
    void SetAutoRun(const wxString& command) override { calls.push_back("AutoRun " + command.utf8_string()); }
};
