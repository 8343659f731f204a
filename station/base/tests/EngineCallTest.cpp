/*
 * Feeds one sequence of return codes to engine_call::Succeeded and compares what each call writes
 * to standard error. The steps depend on what that function remembers from earlier calls, so their
 * order matters.
 */
#include <string>

#include <gtest/gtest.h>

#include "EngineCall.h"

namespace {

// What one call says on standard error.
std::string StderrOf(const char* exportName, int code, bool& succeeded)
{
    testing::internal::CaptureStderr();
    succeeded = engine_call::Succeeded(exportName, code);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(EngineCallTest, FailureIsSaidOnceUntilTheExportSucceedsAgain)
{
    struct Step {
        const char* exportName;
        int code;
        const char* said;
    };
    // -1791 is said twice for KvlSetScreenMode because the 0 between the two calls ends the first
    // failure. The second -1779 has no success before it and stays silent.
    const Step steps[] = {
        {"KvlSetScreenMode", 0, ""},
        {"KvlSetScreenMode", -1779, "Engine: KvlSetScreenMode failed (-1779)\n"},
        {"KvlSetScreenMode", -1779, ""},                                            // the same cause again
        {"KvlSetCurrentAudioChannel", -1782, "Engine: KvlSetCurrentAudioChannel failed (-1782)\n"},
        {"KvlSetScreenMode", -1791, "Engine: KvlSetScreenMode failed (-1791)\n"},  // another cause
        {"KvlSetScreenMode", 0, ""},
        {"KvlSetScreenMode", -1791, "Engine: KvlSetScreenMode failed (-1791)\n"},  // failing anew
    };
    for (const Step& step : steps) {
        bool succeeded = false;
        EXPECT_EQ(StderrOf(step.exportName, step.code, succeeded), step.said) << step.exportName << " " << step.code;
        EXPECT_EQ(succeeded, step.code == 0);
    }
}
