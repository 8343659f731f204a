#pragma once
// Wraps coded pictures as an MPEG-4 Visual elementary stream that standard decoders read:
// a VOL header once, then per picture a VOP header followed by the picture's macroblock bits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class M4vWriter {
public:
    M4vWriter(int width, int height, int timeResolution = 25);
    // picture: one coded picture; macroblockEndBit: where its macroblock data ends.
    void Add(const uint8_t* picture, size_t length, size_t macroblockEndBit);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool Save(const std::string& path) const;

private:
    int timeResolution_;
    int timeBits_;
    int count_ = 0;
    std::vector<uint8_t> bytes_;
};

// A fresh temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testkit
