#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plat::fs {

// A file of the host opened by native path, read and written at explicit offsets (no append
// mode, so a header rewrite lands where it is meant to). While open it is listed in the
// open-file registry, so that recycling leaves it alone.
class File {
public:
    enum class Mode {
        Read,            // existing file, read only
        ReadWrite,       // existing or new file, kept as it is
        CreateTruncate,  // new or emptied file, read and write
        CreateNew,       // new file only, read and write: fails when the name is taken
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] bool Open(const std::string& nativePath, Mode mode);
    // False when the system reported an error on closing (written data may not have reached
    // the disk); the file is closed either way.
    [[nodiscard]] bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Whole reads and writes: false unless every byte moved.
    [[nodiscard]] bool ReadAt(uint64_t offset, void* data, size_t size);
    [[nodiscard]] bool WriteAt(uint64_t offset, const void* data, size_t size);
    [[nodiscard]] std::optional<uint64_t> Size() const;
    [[nodiscard]] bool Truncate(uint64_t size);
    [[nodiscard]] bool Flush();
    // A second descriptor of the open file, closed by whoever takes it; -1 when none.
    int DuplicateHandle() const;

private:
    int fd_ = -1;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

}  // namespace plat::fs
