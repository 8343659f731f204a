#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "fmt/HncsProtocol.h"

namespace rec {

// One network user: name and password of at most 31 bytes plus a NUL; right 0 may not log in.
struct NetUser {
    char name[hncs::kNameFieldSize] = {};
    char password[hncs::kNameFieldSize] = {};
    int32_t right = 0;
};

// The eight network users the station hands over. Written by the API thread while session
// threads check logins, so every operation holds the table's lock.
class NetUserTable {
public:
    // 0; KVL_ERR_INVALID_ARG for a null or empty name (it would stay a free entry and be
    // overwritten); KVL_ERR_USER_TABLE_FULL when eight users exist. A null password is "".
    int Add(const char* name, const char* password, int right);
    // The first entry of that name takes the password and right; KVL_ERR_USER_NOT_FOUND when none.
    int Set(const char* name, const char* password, int right);
    // Clears the entry of that name; KVL_ERR_USER_NOT_FOUND when none.
    int Delete(const char* name);
    int Count();
    void Clear();

    // A login's result for the request's 32-byte user and password fields: the first entry whose
    // name equals the user decides (hncs::LoginResult). A field without a NUL counts as its 32
    // bytes, so it never reads past the field.
    int32_t CheckLogin(const uint8_t* userField, const uint8_t* passwordField);
    // Whether the request's 32-byte user field names a user (a free entry's empty name does not).
    bool HasUser(const uint8_t* userField);

private:
    std::mutex lock_;
    std::array<NetUser, hncs::kMaxUsers> users_{};
    int count_ = 0;
};

}  // namespace rec
