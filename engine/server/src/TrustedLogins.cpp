/*
 * Remembers which user names logged in from which addresses, in memory and in a text file, the
 * most recent last. The file is read once, by Load or by the first Add, and each change writes the
 * whole list anew. lock_ guards the list and saveLock_ the writing, so a slow disk does not hold
 * up Contains. Since saves run outside lock_, a generation number keeps an older list from
 * replacing a newer one.
 */
#include "rec/TrustedLogins.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "plat/Socket.h"
#include "plat/fs/DriveMap.h"
#include "plat/fs/FileOps.h"

namespace rec {
namespace {

// One line per pair: the dotted address and the user name in hexadecimal, so that any byte of
// a name survives and a line can always be told from damage.
constexpr const char* kHeader = "# addresses that logged in, with the user name in hex, the most recent last";
constexpr size_t kMaxNameBytes = 31;

// The name Jo becomes 4a6f. The loop variable is unsigned so that bytes above 127 still give an
// index from 0 to 15.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

// Accepts just what Hex writes for a name of 1 to kMaxNameBytes bytes: lower case digits, in
// pairs. A zero byte is refused as well. On failure bytes may hold a part of the name.
bool FromHex(const std::string& text, std::string& bytes) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxNameBytes) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& text, int& error) {
    // A symbolic link in the file's place is not followed; the open fails and the list is treated
    // as damaged.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = errno;
        return false;
    }
    char buffer[4096];
    long got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    error = got < 0 ? errno : 0;
    ::close(fd);
    return got == 0;
}

// Written beside its place and renamed over it, so a crash leaves the old list or the new one.
bool WriteWhole(const std::string& path, const std::string& text, int& error) {
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    // A leftover from an earlier attempt was removed above, and O_EXCL makes sure that the file is
    // a new one, readable by its owner alone.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<long>(text.size());
    // The data must be on the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // A short write counts as a failure but sets no errno, so EIO is reported when there is none.
    if (!ok) error = errno ? errno : EIO;
    ::close(fd);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

TrustedLogins::TrustedLogins(std::string nativePath, Reporter reporter)
    : path_(std::move(nativePath)), reporter_(std::move(reporter)) {}

void TrustedLogins::Load() {
    std::lock_guard guard(lock_);
    LoadLocked();
}

void TrustedLogins::LoadLocked() {
    if (loaded_) return;
    // Set before reading, so that a failed load is not tried again over entries added since.
    loaded_ = true;
    if (path_.empty()) return;
    // An empty path means a list in memory only. A relative one is fixed here once, so later saves
    // go to the same place.
    if (path_[0] != '/') path_ = plat::fs::WorkingFolder() + "/" + path_;
    std::string text;
    int error = 0;
    // No file yet is the normal first start and is not reported.
    if (!ReadWhole(path_, text, error) && error == ENOENT) return;
    if (error == 0 && Parse(text)) return;
    entries_.clear();
    // Kept for a look, never deleted; the list starts afresh and the next login writes it.
    (void)plat::fs::SetFileAside(path_);  // one that stays is replaced by the next save; reported below
    if (reporter_) reporter_(Trouble::Damaged, error, path_);
}

// One bad line rejects the whole text, and entries_ is replaced only when every line was read.
bool TrustedLogins::Parse(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::vector<Entry> read;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        Entry entry;
        if (!plat::ParseIpv4(line.substr(0, space), entry.address)) return false;
        if (!FromHex(line.substr(space + 1), entry.user)) return false;
        read.push_back(std::move(entry));
    }
    // The newest stand at the end, so the surplus goes from the front: with room for three, five
    // lines lose the first two.
    if (read.size() > kMaxEntries) read.erase(read.begin(), read.end() - kMaxEntries);
    entries_ = std::move(read);
    return true;
}

size_t TrustedLogins::Size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

bool TrustedLogins::Contains(uint32_t address, const std::string& user) const {
    std::lock_guard guard(lock_);
    return std::find(entries_.begin(), entries_.end(), Entry{address, user}) != entries_.end();
}

void TrustedLogins::Add(uint32_t address, const std::string& user) {
    // An empty name would be written as a line that FromHex refuses, and the next load would then
    // reject the whole list.
    if (user.empty()) return;
    std::string text;
    uint64_t generation;
    {
        std::lock_guard guard(lock_);
        LoadLocked();  // a list read later would replace this entry
        const Entry entry{address, user};
        const auto found = std::find(entries_.begin(), entries_.end(), entry);
        if (found != entries_.end() && found + 1 == entries_.end()) return;  // already the most recent
        // The old place is given up before the size is checked, so moving a pair to the end of a
        // full list does not push out another.
        if (found != entries_.end()) entries_.erase(found);
        if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
        entries_.push_back(entry);
        if (path_.empty()) return;
        generation = ++generation_;
        // Text and number are taken under the same lock, so a higher generation always holds the
        // later list.
        text = Text();
    }
    Save(text, generation);
}

std::string TrustedLogins::Text() const {
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& entry : entries_) text += plat::FormatIpv4(entry.address) + " " + Hex(entry.user) + "\n";
    return text;
}

// Reads path_ without lock_: it no longer changes once LoadLocked has run, and Add calls that
// first.
void TrustedLogins::Save(const std::string& text, uint64_t generation) {
    std::lock_guard guard(saveLock_);
    // If generation 6 is saved before 5 gets saveLock_, 5 is dropped here.
    if (generation <= savedGeneration_) return;  // a newer list was written meanwhile
    int error = 0;
    const bool saved = WriteWhole(path_, text, error);
    if (saved) savedGeneration_ = generation;
    // Saved while not failing, or failed while already failing, is no change and stays quiet; the
    // other two cases flip saveFailing_ and are reported.
    if (saved == !saveFailing_) return;  // reported once per failure and once when it clears
    saveFailing_ = !saved;
    if (reporter_) reporter_(saved ? Trouble::SavedAgain : Trouble::CannotSave, error, path_);
}

}  // namespace rec
