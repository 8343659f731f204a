/*
 * Gives each test a folder of its own on disk and turns engine calls into data that can be
 * compared. Where a call passes a table of rates, masks, motion blocks or record types, the fake
 * copies it into a list before logging, so a test can still read it when the caller's array is
 * gone.
 */
#include "ConfigFixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void ConfigFolder::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run in parallel out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("config-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Process ids are reused, so a run that was cut short may have left files under this name.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
}

void ConfigFolder::TearDown()
{
    fs::remove_all(dir_);
}

wxString ConfigFolder::Copy(const std::string& name)
{
    const fs::path target = dir_ / "config" / name;
    fs::copy_file(fs::path(DVR_SHIPPED_CONFIG) / name, target, fs::copy_options::overwrite_existing);
    return wxString::FromUTF8(target.string());
}

std::string ConfigFolder::ReadText(const wxString& path) const
{
    std::ifstream in(path.utf8_string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int FakeEngine::SetVideoFrameRate(int c, const int fps[24])
{
    frameRates.emplace_back(fps, fps + 24);
    return Log("SetVideoFrameRate", c);
}

int FakeEngine::SetVideoMasks(int c, const VideoMask m[4])
{
    masks.emplace_back(m, m + 4);
    return Log("SetVideoMasks", c);
}

int FakeEngine::SetMotionDetect(int c, const std::vector<int>& blocks, int s)
{
    motion.push_back(blocks);
    return Log("SetMotionDetect", c, s);
}

int FakeEngine::SetWeekRecordType(int c, const uint8_t t[168])
{
    weeks.emplace_back(t, t + 168);
    return Log("SetWeekRecordType", c);
}

int FakeEngine::SetHolidayRecordType(int c, const HolidayRecord d[4])
{
    holidays.emplace_back(d, d + 4);
    return Log("SetHolidayRecordType", c);
}

int FakeEngine::GetRecordStatus(int c, int* status)
{
    *status = recordStatus;
    return Log("GetRecordStatus", c);
}

// Names only the enabled letters, then the number of drives passed: C, D, E with 1, 0, 1 gives
// "EnableDrives C E /3".
int FakeEngine::EnableDrives(const char* letters, const int* enable, int count)
{
    std::string line = "EnableDrives";
    for (int i = 0; i < count; ++i)
        if (enable[i])
            line += std::string(" ") + letters[i];
    calls.push_back(line + " /" + std::to_string(count));
    return enableDrivesResult;
}

// rfind from position 0 can match only at the start, so "SetColorParam 3" counts the calls for
// camera 3, but would count those for camera 30 too.
size_t FakeEngine::Count(const std::string& prefix) const
{
    size_t n = 0;
    for (const auto& call : calls)
        n += call.rfind(prefix, 0) == 0;
    return n;
}
