/*
 * Gives storage tests small helpers for times, whole files and little-endian numbers, and a
 * fixture with its own folder under /tmp. SetUp makes that folder the working folder and maps
 * drives C, E and F below it; a test may call MapDrives again for other letters. TearDown moves
 * the working folder away before it deletes the tree.
 */
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"

namespace storage_test {

inline SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return plat::MakeSystemTime(y, mo, d, h, mi, s, ms);
}

// A file that cannot be opened reads as empty, just like a file of no bytes.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
}

// Bytes 78 56 34 12 (hex) give 0x12345678. The last byte is widened to unsigned before its shift
// so that it cannot run into an int's sign bit. The caller must ensure that at + 3 is inside the
// vector.
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A temporary working folder with drive folders mapped below it; each test starts clean.
class TempWorkingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and is
        // copied to base_ only afterwards.
        char pattern[] = "/tmp/storage_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        std::filesystem::create_directories(base_ + "/INDEX");
        plat::fs::SetWorkingFolder(base_);
        MapDrives("CEF");
    }
    void TearDown() override {
        plat::fs::SetWorkingFolder(".");
        std::filesystem::remove_all(base_);
    }
    void MapDrives(const std::string& letters) {
        std::map<char, plat::fs::DriveSpec> drives;
        for (char letter : letters) {
            const std::string root = base_ + "/drive" + letter;
            std::filesystem::create_directories(root);
            drives[letter] = {root, std::nullopt};
        }
        plat::fs::SetDriveMap(drives);
    }
    std::string Drive(char letter) const { return base_ + "/drive" + letter; }
    std::string base_;
};

}  // namespace storage_test
