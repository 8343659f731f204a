#pragma once
// The one coded no-video picture shared by every encoder of the engine: the first intra
// picture coded while a signal is lost is kept here, and later intra requests of any channel
// while the signal stays lost return copies of it.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace encoder {

class NoVideoStore {
public:
    static NoVideoStore& Instance();

    // Keeps a copy when it fits the store's capacity (a raw picture's size); false otherwise.
    bool Store(const uint8_t* picture, size_t length, size_t capacity);
    // Copies the stored picture into out when one is stored and it fits; its length, else 0.
    size_t CopyTo(uint8_t* out, size_t capacity) const;
    size_t Length() const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<uint8_t> picture_;
};

}  // namespace encoder
