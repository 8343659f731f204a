#include <cstdio>

#include "SoundSink.h"

namespace plat {

namespace {

// Raw samples appended to a file, flushed at every write so a reader sees them at once.
class FileSink : public SoundSink {
public:
    explicit FileSink(FILE* file) : file_(file) {}
    ~FileSink() override { std::fclose(file_); }
    bool Configure(const SoundFormat&) override { return true; }
    bool Paced() const override { return false; }
    bool Write(const uint8_t* samples, size_t n) override {
        const bool ok = std::fwrite(samples, 1, n, file_) == n;
        return std::fflush(file_) == 0 && ok;
    }

private:
    FILE* file_;
};

SoundOpenResult OpenFile(const std::string& path, std::unique_ptr<SoundSink>* sink) {
    if (path.empty()) return SoundOpenResult::Failed;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return SoundOpenResult::Failed;
    *sink = std::make_unique<FileSink>(file);
    return SoundOpenResult::Ok;
}

}  // namespace

const SoundDriver kFileSoundDriver{"file", "file:PATH", &OpenFile};

}  // namespace plat
