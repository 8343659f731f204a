/*
 * Loads the built library at run time and looks names up in its symbol table, then calls one
 * export directly to check that a refused argument prints nothing to stderr.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Recbase.h"

namespace {

// The library shows the engine's flat exports and nothing of its insides.
TEST(RecbaseLibrary, ExportsTheKvlFunctionsOnly) {
    void* library = dlopen(RECBASE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"KvlInitGlobal", "KvlUninitGlobal", "KvlGetYUVData", "KvlGetDisckCheckStatus",
                             "KvlDDnsHostRegiste", "KvlSetAudAmplifier", "KvlRegisterDrawBackgroundCallBackPtr"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    // dlsym also searches the libraries this one depends on, so null means none of them shows the
    // name either.
    for (const char* name : {"xvid_global", "sad16", "fdct", "_ZN3rec6EngineEv"}) {
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    }
    dlclose(library);
}

TEST(RecbaseLibrary, RefusesABadStandardWithoutAnyMessage) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(KvlInitGlobal(2, nullptr, nullptr), KVL_ERR_VIDEO_STANDARD);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
