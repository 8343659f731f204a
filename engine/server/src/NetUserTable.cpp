/*
 * Keeps the table of network users in fixed slots and checks login fields against it. An empty
 * name marks a free slot, so adding, changing and finding users all rest on names being non-empty.
 * Each public method holds the same lock while it touches the slots, which keeps the count in step
 * with them.
 */
#include "rec/NetUserTable.h"

#include <cstring>

#include "Recbase.h"

namespace rec {
namespace {

void StoreField(char (&field)[hncs::kNameFieldSize], const char* text) {
    // Zeroes the whole field first because FieldEquals also compares the bytes behind the text. A
    // null text leaves the field empty.
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, sizeof field - 1);
}

// Compares a stored field with text of known length; every byte of the field is looked at, so
// the time taken does not tell how much of a password was right.
bool FieldEquals(const char (&field)[hncs::kNameFieldSize], const uint8_t* text, size_t length) {
    const size_t stored = strnlen(field, sizeof field);
    uint8_t difference = stored == length ? 0 : 1;
    for (size_t i = 0; i < sizeof field; ++i) {
        const uint8_t theirs = i < length ? text[i] : 0;
        // Differences pile up without an early exit: 'c' against 'd' leaves 0x07, and later equal
        // bytes cannot clear it.
        difference |= static_cast<uint8_t>(static_cast<uint8_t>(field[i]) ^ theirs);
    }
    return difference == 0;
}

// Names are kept cut to 31 bytes, so a longer name given again finds its entry.
bool StoredNameIs(const NetUser& user, const char* name) {
    return std::strncmp(user.name, name, hncs::kNameFieldSize - 1) == 0;
}

size_t FieldLength(const uint8_t* field) {
    // A field may fill all its bytes with no terminator. It then yields the full size, which no
    // stored text reaches, so it matches nobody.
    return strnlen(reinterpret_cast<const char*>(field), hncs::kNameFieldSize);
}

}  // namespace

int NetUserTable::Add(const char* name, const char* password, int right) {
    if (!name || name[0] == '\0') return KVL_ERR_INVALID_ARG;
    std::lock_guard guard(lock_);
    if (count_ >= hncs::kMaxUsers) return KVL_ERR_USER_TABLE_FULL;
    for (NetUser& user : users_) {
        // Takes the first free slot without comparing names.
        if (user.name[0] != '\0') continue;
        StoreField(user.name, name);
        StoreField(user.password, password);
        user.right = right;
        ++count_;
        return 0;
    }
    return KVL_ERR_USER_TABLE_FULL;
}

int NetUserTable::Set(const char* name, const char* password, int right) {
    if (!name || name[0] == '\0') return KVL_ERR_USER_NOT_FOUND;
    std::lock_guard guard(lock_);
    for (NetUser& user : users_) {
        if (!StoredNameIs(user, name)) continue;
        StoreField(user.name, name);
        // The password and right are both replaced; a null password is stored as empty.
        StoreField(user.password, password);
        user.right = right;
        return 0;
    }
    return KVL_ERR_USER_NOT_FOUND;
}

int NetUserTable::Delete(const char* name) {
    if (!name || name[0] == '\0') return KVL_ERR_USER_NOT_FOUND;
    std::lock_guard guard(lock_);
    for (NetUser& user : users_) {
        if (!StoredNameIs(user, name)) continue;
        // Emptying the name frees the slot for a later Add.
        user = NetUser{};
        --count_;
        return 0;
    }
    return KVL_ERR_USER_NOT_FOUND;
}

int NetUserTable::Count() {
    std::lock_guard guard(lock_);
    return count_;
}

void NetUserTable::Clear() {
    std::lock_guard guard(lock_);
    users_ = {};
    count_ = 0;
}

int32_t NetUserTable::CheckLogin(const uint8_t* userField, const uint8_t* passwordField) {
    const size_t userLength = FieldLength(userField);
    const size_t passwordLength = FieldLength(passwordField);
    std::lock_guard guard(lock_);
    for (const NetUser& user : users_) {
        if (!FieldEquals(user.name, userField, userLength)) continue;
        // The first slot with this name decides; later slots are not tried.
        if (!FieldEquals(user.password, passwordField, passwordLength)) return hncs::LOGIN_BAD_PASSWORD;
        return user.right == 0 ? hncs::LOGIN_DISABLED : hncs::LOGIN_OK;
    }
    return hncs::LOGIN_NO_USER;
}

bool NetUserTable::HasUser(const uint8_t* userField) {
    const size_t userLength = FieldLength(userField);
    // An empty name would otherwise match a free slot.
    if (userLength == 0) return false;
    std::lock_guard guard(lock_);
    for (const NetUser& user : users_) {
        if (FieldEquals(user.name, userField, userLength)) return true;
    }
    return false;
}

}  // namespace rec
