// The feature mask (DVR_CPU_FEATURES) reaches xvidcore's primitives too: a mask of 0 runs their
// plain routines, as it does ours. Each case runs in a process of its own, started afresh, since
// the features are read once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "codec/XvidPrimitives.h"
#include "plat/CpuFeatures.h"

extern "C" uint32_t sad16_c(const uint8_t* current, const uint8_t* reference, uint32_t stride, uint32_t best);

namespace {

// Exits with 0 when xvidcore's block difference is its plain routine, 1 when it is not.
[[noreturn]] void ExitWithThePrimitivesPlainOrNot(const char* mask) {
    if (mask)
        setenv("DVR_CPU_FEATURES", mask, 1);
    else
        unsetenv("DVR_CPU_FEATURES");
    codec::EnsureCodecPrimitives();
    std::exit(reinterpret_cast<const void*>(sad16) == reinterpret_cast<const void*>(&sad16_c) ? 0 : 1);
}

TEST(CpuMask, AMaskOfZeroRunsXvidcoresPlainRoutines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithThePrimitivesPlainOrNot("0"), testing::ExitedWithCode(0), "");
    // Without the mask the processor's vector routines run, where it has any: the check above
    // tells them apart.
    if ((plat::CpuFeatures() & plat::kCpuSse2) != 0) {
        EXPECT_EXIT(ExitWithThePrimitivesPlainOrNot(nullptr), testing::ExitedWithCode(1), "");
    }
}

}  // namespace
