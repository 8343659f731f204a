#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace kvl {

// The count of pictures the viewer has shown, kept in a file that other processes can map and
// read while the viewer runs: 8 bytes, one unsigned 64-bit count in the machine's byte order.
// The file is the one DVR_VIEWER_SHOWN_PICTURES names; without the variable nothing is written.
class ShownPictureFile {
public:
    static constexpr const char* kVariable = "DVR_VIEWER_SHOWN_PICTURES";

    // Opens the file the variable names (creating it, the count starting at 0); a failure is
    // reported once on standard error and leaves the file unwritten.
    ShownPictureFile();
    explicit ShownPictureFile(const std::string& path);
    ~ShownPictureFile();
    ShownPictureFile(const ShownPictureFile&) = delete;
    ShownPictureFile& operator=(const ShownPictureFile&) = delete;

    bool Open() const { return count_ != nullptr; }
    void Store(uint64_t count);

    // The count in such a file, read by another process; false when it cannot be read.
    static bool Read(const std::string& path, uint64_t& count);

private:
    void Map(const std::string& path);
    std::atomic<uint64_t>* count_ = nullptr;
};

}  // namespace kvl
