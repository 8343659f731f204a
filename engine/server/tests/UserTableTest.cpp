// The network user table behind KvlNetAddUser, KvlNetSetUser and KvlNetDelUser, and its login check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Recbase.h"
#include "rec/NetUserTable.h"

namespace {

using rec::NetUserTable;

// A login field as it arrives: 32 bytes, zero-filled after the text. Longer text is cut, and text
// of 32 bytes or more leaves no terminating NUL.
struct Field {
    uint8_t bytes[32] = {};
    explicit Field(const std::string& text) { std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), 32)); }
};

int32_t Check(NetUserTable& table, const std::string& user, const std::string& password) {
    return table.CheckLogin(Field(user).bytes, Field(password).bytes);
}

TEST(NetUserTable, EightUsersFitTheNinthIsRefused) {
    NetUserTable table;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table.Add(("user" + std::to_string(i)).c_str(), "pw", 1), 0);
    EXPECT_EQ(table.Add("ninth", "pw", 1), KVL_ERR_USER_TABLE_FULL);
    // Deleting from the middle of the full table must free a place that the next Add can use, so
    // the count ends at 8 again.
    EXPECT_EQ(table.Delete("user3"), 0);
    EXPECT_EQ(table.Add("ninth", "pw", 1), 0);
    EXPECT_EQ(Check(table, "ninth", "pw"), rec::hncs::LOGIN_OK);
    EXPECT_EQ(table.Count(), 8);
}

TEST(NetUserTable, EmptyOrNullNamesAreRefusedAndNullPasswordsAreEmpty) {
    NetUserTable table;
    EXPECT_EQ(table.Add("", "pw", 1), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(table.Add(nullptr, "pw", 1), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(table.Count(), 0);
    // A null password is stored as an empty one, while a null name is refused.
    EXPECT_EQ(table.Add("nopass", nullptr, 1), 0);
    EXPECT_EQ(Check(table, "nopass", ""), rec::hncs::LOGIN_OK);
}

TEST(NetUserTable, SetAndDeleteFindUsersByNameOnly) {
    NetUserTable table;
    ASSERT_EQ(table.Add("alice", "old", 1), 0);
    // Replaces password and right together, without asking for the old password.
    EXPECT_EQ(table.Set("alice", "new", 0), 0);
    // The password is judged before the right: a wrong one gives LOGIN_BAD_PASSWORD even for a
    // disabled user, and only the correct one reveals LOGIN_DISABLED.
    EXPECT_EQ(Check(table, "alice", "old"), rec::hncs::LOGIN_BAD_PASSWORD);
    EXPECT_EQ(Check(table, "alice", "new"), rec::hncs::LOGIN_DISABLED);
    EXPECT_EQ(table.Set("carol", "x", 1), KVL_ERR_USER_NOT_FOUND);
    EXPECT_EQ(table.Delete("carol"), KVL_ERR_USER_NOT_FOUND);
    EXPECT_EQ(table.Delete("alice"), 0);
    EXPECT_EQ(Check(table, "alice", "new"), rec::hncs::LOGIN_NO_USER);
    EXPECT_EQ(table.Delete("alice"), KVL_ERR_USER_NOT_FOUND);
}

TEST(NetUserTable, LoginCheckIsExactCaseSensitiveAndBoundedToTheFields) {
    NetUserTable table;
    ASSERT_EQ(table.Add("alice", "secret", 1), 0);
    // Longer than a field on purpose. Add keeps 31 bytes, so a login with 31 letters matches,
    // while 32 letters fill the field without a NUL and match nobody.
    const std::string longName(40, 'n');
    ASSERT_EQ(table.Add(longName.c_str(), std::string(40, 'p').c_str(), 1), 0);  // kept as 31 bytes each
    struct Case {
        std::string user, password;
        int32_t result;
    } cases[] = {
        {"alice", "secret", rec::hncs::LOGIN_OK},
        {"Alice", "secret", rec::hncs::LOGIN_NO_USER},
        {"alic", "secret", rec::hncs::LOGIN_NO_USER},
        {"alice", "secre", rec::hncs::LOGIN_BAD_PASSWORD},
        {"alice", "secret!", rec::hncs::LOGIN_BAD_PASSWORD},
        {std::string(31, 'n'), std::string(31, 'p'), rec::hncs::LOGIN_OK},
        {std::string(32, 'n'), std::string(31, 'p'), rec::hncs::LOGIN_NO_USER},  // no NUL in the field
        // While fewer than eight users exist, a free entry (empty name and password, right 0) matches.
        {"", "", rec::hncs::LOGIN_DISABLED},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(table, c.user, c.password), c.result) << c.user << "/" << c.password;
    // Set cuts its name the same way as Add, so 40 letters lead to the entry stored with 31. The
    // login below proves that this entry was changed.
    EXPECT_EQ(table.Set(longName.c_str(), "short", 1), 0);  // the long name finds its cut entry
    EXPECT_EQ(Check(table, std::string(31, 'n'), "short"), rec::hncs::LOGIN_OK);
}

}  // namespace
