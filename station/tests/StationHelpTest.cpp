// station --help answers on standard output and exits at once, even with no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "StationFixture.h"

TEST(StationHelp, PrintsUsageAndExitsWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        const std::string out =
            CommandOutput("env -u DISPLAY " + (kBin / "station").string() + " " + option + " 2>&1; echo status=$?");
        EXPECT_NE(out.find("Usage: station"), std::string::npos) << out;
        EXPECT_NE(out.find("--work-folder=DIR"), std::string::npos) << out;
        EXPECT_NE(out.find("status=0"), std::string::npos) << out;
    }
}
