#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rec {

// The addresses that have logged in to the station, each with the user name it logged in as,
// the most recent last and at most a fixed number of them. Kept in a file of the working folder
// (readable by its owner only, replaced whole on each change), so that a restart does not make
// every viewer a stranger again. Thread-safe; the file is written outside the list's lock, so a
// slow disk holds up no login check.
class TrustedLogins {
public:
    enum class Trouble {
        CannotSave = 1,  // the file could not be written; the list lives on in memory
        SavedAgain = 2,  // it was written after all
        Damaged = 3,     // the file could not be read: set aside as "<name>.damaged", started afresh
    };
    // Told about each trouble once, and again when saving works after failing; error is errno.
    using Reporter = std::function<void(Trouble trouble, int error, const std::string& path)>;

    static constexpr size_t kMaxEntries = 64;

    // An empty path keeps the list in memory only; a relative one is taken from the working
    // folder (plat::fs::WorkingFolder) when the file is first read.
    explicit TrustedLogins(std::string nativePath = {}, Reporter reporter = {});

    // Reads the file once; later calls do nothing. A missing file is an empty list.
    void Load();
    bool Contains(uint32_t address, const std::string& user) const;
    // Makes the pair the most recent one, dropping the oldest when the list is full, and saves
    // the list when that changed it.
    void Add(uint32_t address, const std::string& user);
    size_t Size() const;

private:
    struct Entry {
        uint32_t address;  // network order
        std::string user;
        bool operator==(const Entry&) const = default;
    };
    void LoadLocked();
    bool Parse(const std::string& text);
    std::string Text() const;
    void Save(const std::string& text, uint64_t generation);

    std::string path_;
    const Reporter reporter_;
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    bool loaded_ = false;
    uint64_t generation_ = 0;  // counts changes of the list
    std::mutex saveLock_;      // held while the file is written
    uint64_t savedGeneration_ = 0;
    bool saveFailing_ = false;
};

}  // namespace rec
