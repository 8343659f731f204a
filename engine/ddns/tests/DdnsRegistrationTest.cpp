// The registration's stage where the client cannot show it: between one pass ending and the next
// beginning, which the worker runs back to back.
#include <gtest/gtest.h>

#include "rec/DdnsClient.h"

namespace {

using Stage = rec::DdnsRegistration::Stage;

rec::HndsName NameOf(const char* text) {
    rec::HndsName name{};
    for (size_t i = 0; text[i] != '\0' && i < name.size(); ++i) name[i] = text[i];
    return name;
}

// A registration asked for while a logon's pass runs is still held when that pass ends, so a
// logon asked for before its own pass begins cannot take its place.
TEST(DdnsRegistrationTest, APassEndsOnlyTheRegistrationItTook) {
    rec::DdnsRegistration registration;
    ASSERT_TRUE(registration.Queue(NameOf("cam01")));
    registration.PassEnded();  // the logon's pass
    EXPECT_EQ(registration.CurrentStage(), Stage::Queued);
    EXPECT_FALSE(registration.Queue(NameOf("cam02")));

    registration.Take();
    registration.PassEnded();
    EXPECT_EQ(registration.CurrentStage(), Stage::Idle);
    EXPECT_TRUE(registration.Queue(NameOf("cam02")));
}

}  // namespace
