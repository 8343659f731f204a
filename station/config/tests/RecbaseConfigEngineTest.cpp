#include <string>

#include <gtest/gtest.h>

#include "RecbaseConfigEngine.h"

// The pages let the engine's codes go; the forwarder says each refusal once on standard error, so
// that settings the engine did not take are never lost in silence.
TEST(RecbaseConfigEngineTest, ASettingTheEngineRefusesIsSaidOnceByExportAndCode)
{
    RecbaseConfigEngine engine;  // no engine started: every call is refused
    testing::internal::CaptureStderr();
    const int first = engine.SetClearDisk(1, 0);
    const int again = engine.SetClearDisk(1, 0);
    const int channel = engine.EnableChannel(0, 1);
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_NE(first, 0);
    EXPECT_EQ(again, first) << "the code still reaches the caller";
    ASSERT_NE(channel, 0);
    EXPECT_EQ(said, "Engine: KvlSetClearDisk failed (" + std::to_string(first) + ")\n" +
                        "Engine: KvlEnableChannel failed (" + std::to_string(channel) + ")\n");
}
