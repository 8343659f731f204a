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

    bool Open(const std::string& nativePath, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Whole reads and writes: false unless every byte moved.
    bool ReadAt(uint64_t offset, void* data, size_t size);
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    std::optional<uint64_t> Size() const;
    bool Truncate(uint64_t size);
    bool Flush();
    // A second descriptor of the open file, closed by whoever takes it; -1 when none.
    int DuplicateHandle() const;

private:
    int fd_ = -1;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

}  // namespace plat::fs
