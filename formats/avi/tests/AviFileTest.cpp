/*
 * Tests AviFile through real files in a temporary folder. Most tests write a recording, compare
 * its raw bytes with offsets and sizes worked out by hand, and some open it again with the reader.
 * Others damage a good file, cross the index limit or make the disk run full, and check both the
 * answers and the state left behind. The fixture supplies one sample recording that several tests
 * share.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <cstring>
#include <filesystem>

#include "plat/testing/FileSizeLimit.h"
#include "plat/fs/TempDriveFolders.h"
#include "fmt/AviFile.h"
#include "plat/testing/ToolInstalled.h"

using namespace storage_test;
using rec::AviFile;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

// A chunk as the recording pipeline hands it over: head, then a picture-shaped payload with
// the start code, its length and a time; any bytes will do for the rest.
std::vector<uint8_t> PictureChunk(uint32_t size, uint8_t seed) {
    // The FourCC stays zero, as WriteVideoChunk does not look at it. Only two size bytes are set,
    // so size must stay below 65536.
    std::vector<uint8_t> chunk(8 + size);
    chunk[4] = static_cast<uint8_t>(size);
    chunk[5] = static_cast<uint8_t>(size >> 8);
    const uint8_t start[] = {0x00, 0x00, 0x01, 0xC1};
    std::memcpy(chunk.data() + 8, start, std::min<size_t>(4, size));
    for (uint32_t i = 4; i < size; ++i) chunk[8 + i] = static_cast<uint8_t>(seed + i);
    return chunk;
}

// The seed shifts the pattern, so that a chunk read from the wrong place does not compare equal.
std::vector<uint8_t> Samples(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> samples(size);
    for (uint32_t i = 0; i < size; ++i) samples[i] = static_cast<uint8_t>(128 + seed + i);
    return samples;
}

// Provides the path helper and the sample recording; kPictures and kAudioChunks must match what
// the loop in WriteSample produces.
class AviFileTest : public TempWorkingFolder {
protected:
    std::string Path(const char* name) const { return base_ + "/" + name; }

    // Ten seconds at 25 pictures per second, a key picture each second, an odd-sized audio
    // chunk after every fifth picture.
    void WriteSample(const std::string& path) {
        AviFile avi;
        ASSERT_TRUE(avi.Open(path, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, kWidth,
                             kHeight, 25, Time(2026, 12, 15, 9, 10, 0)));
        avi.SetRecordType(2);
        for (int i = 0; i < kPictures; ++i) {
            // Sizes cycle from 100 to 124 bytes, so a wrong offset shows up at once instead of
            // landing on another chunk.
            const auto chunk = PictureChunk(static_cast<uint32_t>(100 + 4 * (i % 7)), static_cast<uint8_t>(i));
            ASSERT_TRUE(avi.WriteVideoChunk(chunk.data(), i % 25 == 0));
            if (i % 5 == 4) {
                const auto audio = Samples(321, static_cast<uint8_t>(i));
                ASSERT_TRUE(avi.WriteAudioChunk(audio.data(), 321));
            }
        }
        // The last picture, number 249, falls at 249 x 40 ms = 9960 ms after the start.
        ASSERT_TRUE(avi.Close(Time(2026, 12, 15, 9, 10, 9, 960), false));
    }
    static constexpr int kPictures = 250;
    static constexpr int kAudioChunks = 50;
};

// Checks the same recording twice: first its bytes against fixed offsets, then its contents
// through the reader.
TEST_F(AviFileTest, WritesTheFixedLayoutAndReadsItBackChunkForChunk) {
    const std::string path = Path("rec.avi");
    WriteSample(path);
    const auto b = ReadAll(path);

    // The pictures take 29980 bytes with their heads and the audio 50 x 329 = 16450, so movi is
    // 46430.
    uint32_t movi = 0;
    for (int i = 0; i < kPictures; ++i) movi += 8 + 100 + 4 * (i % 7);
    movi += kAudioChunks * (8 + 321);
    const uint32_t chunks = kPictures + kAudioChunks;
    // Header, movi data, index head, 16 bytes for each chunk, and a trailer of two times and the
    // record type: 51599 bytes.
    ASSERT_EQ(b.size(), 328 + movi + 8 + 16 * chunks + 33);

    auto fourCC = [&](size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); };
    // The stream handler is spelled in lower case at 112, the compression code in upper case at
    // 188.
    const struct {
        size_t at;
        const char* code;
    } codes[] = {{0, "RIFF"},    {8, "AVI "},   {12, "LIST"},  {20, "hdrl"},  {24, "avih"},  {88, "LIST"},
                 {96, "strl"},   {100, "strh"}, {108, "vids"}, {112, "zmp5"}, {164, "strf"}, {188, "ZMP5"},
                 {212, "LIST"},  {220, "strl"}, {224, "strh"}, {232, "auds"}, {288, "strf"}, {316, "LIST"},
                 {324, "movi"},  {328, "00dc"}, {328 + movi, "idx1"}};
    for (const auto& c : codes) EXPECT_EQ(fourCC(c.at), c.code) << "at " << c.at;

    // Some values join two neighbouring 16-bit fields in one 32-bit read: at 160 the width is the
    // low half and the height the high half, and at 308 the block align is 1 and the bits per
    // sample are 8.
    const struct {
        size_t at;
        uint32_t value;
    } fields[] = {{4, static_cast<uint32_t>(b.size() - 8)}, {16, 296}, {28, 56}, {32, 40000}, {36, 0}, {44, 0x810},
                  {48, kPictures}, {56, 2}, {60, 0x10000}, {64, kWidth}, {68, kHeight}, {92, 116}, {104, 56},
                  {128, 1}, {132, 25}, {140, kPictures}, {144, 0x10000}, {148, 1}, {156, 0},
                  {160, kWidth | kHeight << 16}, {168, 40}, {172, 40}, {176, kWidth}, {180, kHeight},
                  {184, 3 | 12 << 16}, {192, kWidth * kHeight * 3 / 2}, {216, 96}, {236, 0}, {252, 1},
                  {256, 8000}, {264, kAudioChunks * 321}, {268, 8000}, {272, 0}, {276, 1}, {292, 20},
                  {296, 0x00010001}, {300, 8000}, {304, 8000}, {308, 0x00080001}, {312, 0}, {320, movi + 4},
                  {328 + movi + 4, 16 * chunks}};
    for (const auto& f : fields) EXPECT_EQ(U32(b, f.at), f.value) << "at " << f.at;

    // Chunks in write order, audio of odd size with no pad byte; the index matches them.
    size_t at = 328;
    const size_t index = 328 + movi + 8;
    for (uint32_t n = 0, picture = 0; n < chunks; ++n) {
        // After every fifth picture the count is a multiple of 5 both for the audio chunk and for
        // the picture behind it, so the FourCC has to decide between them.
        const bool isAudio = picture % 5 == 0 && picture > 0 && fourCC(at) == "01wb";
        const size_t size = U32(b, at + 4);
        EXPECT_EQ(fourCC(index + 16 * n), fourCC(at));
        // Index offsets count from the movi FourCC at 324, which gives 4 for the first chunk at
        // 328.
        EXPECT_EQ(U32(b, index + 16 * n + 8), at - 324);
        EXPECT_EQ(U32(b, index + 16 * n + 12), size);
        if (isAudio) {
            EXPECT_EQ(size, 321u);
            EXPECT_EQ(U32(b, index + 16 * n + 4), 0u);
        } else {
            EXPECT_EQ(fourCC(at), "00dc") << n;
            EXPECT_EQ(U32(b, index + 16 * n + 4), picture % 25 == 0 ? 1u : 0u);
            ++picture;
        }
        at += 8 + size;
    }
    // The walk must end exactly where the index begins, with no bytes left between.
    EXPECT_EQ(at, 328 + movi);

    // Within a stored time the hour lies at byte 8 and the second at byte 12; the end time starts
    // 16 bytes after the start time.
    const size_t trailer = index + 16 * chunks;
    EXPECT_EQ(b[trailer], 0xEA);  // 2026, low byte
    EXPECT_EQ(b[trailer + 8], 9);
    EXPECT_EQ(b[trailer + 16 + 12], 9);  // end second
    EXPECT_EQ(b[trailer + 32], 2);       // record type

    AviFile reader;
    // The zeros and the empty time are ignored for reading; the size and times checked next come
    // from the file.
    ASSERT_TRUE(reader.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(reader.EntryCount(), chunks);
    EXPECT_EQ(reader.Width(), kWidth);
    EXPECT_EQ(reader.Height(), kHeight);
    SYSTEMTIME start, end;
    reader.GetTimes(start, end);
    EXPECT_EQ(start.wMinute, 10);
    EXPECT_EQ(end.wMilliseconds, 960);
    std::vector<uint8_t> buffer(65536);
    int picture = 0;
    for (uint32_t n = 0; n < chunks; ++n) {
        int kind = 0;
        uint32_t value = 0;
        ASSERT_TRUE(reader.SeekEntry(n, kind, value));
        const int32_t size = reader.ReadChunk(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (kind == AviFile::kAudioEntry) {
            EXPECT_EQ(value, 321u);
            // The picture count has already moved on, so the audio seed is that of the picture
            // before.
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size),
                      Samples(321, static_cast<uint8_t>(picture - 1)));
        } else {
            EXPECT_EQ(value, picture % 25 == 0 ? 1u : 0u);
            const auto expected = PictureChunk(static_cast<uint32_t>(100 + 4 * (picture % 7)), static_cast<uint8_t>(picture));
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size),
                      std::vector<uint8_t>(expected.begin() + 8, expected.end()));
            // Counts pictures only, since their size, seed and key flag depend on the picture
            // number and not on the entry number.
            ++picture;
        }
    }
    EXPECT_EQ(picture, kPictures);

    int kind = 0;
    uint32_t value = 0;
    ASSERT_TRUE(reader.SeekEntry(1, kind, value));
    // The refused number must not disturb the selection of entry 1, which the last read below
    // relies on.
    EXPECT_FALSE(reader.SeekEntry(chunks, kind, value));
    EXPECT_EQ(reader.ReadChunk(buffer.data(), 99), -1);  // does not fit: refused, not overrun
    EXPECT_EQ(reader.ReadChunk(buffer.data(), static_cast<uint32_t>(buffer.size())), 104);  // still entry 1
}

// Lets an independent parser judge the file, and is skipped where ffprobe is not installed. It
// counts packets, so the chunks have to be readable and not just declared in the header.
TEST_F(AviFileTest, FfprobeSeesOneZmp5VideoStreamAndOne8kHzAudioStream) {
    if (!plat::testing::ToolInstalled("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
    const std::string path = Path("probe.avi");
    WriteSample(path);
    // Each stream becomes one line of comma-separated values. Error output is merged in, so a
    // complaint from ffprobe adds lines and fails the count of two below.
    const std::string command = "ffprobe -v error -count_packets -show_entries "
                                "stream=codec_type,codec_tag_string,sample_rate,nb_read_packets -of csv=p=0 '" +
                                path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[256];
    while (fgets(line, sizeof line, pipe)) output += line;
    pclose(pipe);
    // ffprobe names the video codec by the bitmap header's compression code, the upper-case
    // spelling of the stream handler.
    std::string lower = output;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
    EXPECT_NE(lower.find("video,zmp5," + std::to_string(kPictures) + "\n"), std::string::npos) << output;
    EXPECT_NE(lower.find("audio,"), std::string::npos) << output;
    EXPECT_NE(lower.find(",8000," + std::to_string(kAudioChunks) + "\n"), std::string::npos) << output;
}

// A recording without a single chunk still has a header, an empty index and a trailer, and opens
// for reading with no entries.
TEST_F(AviFileTest, AFileClosedAtOnceIsValidAndEmpty) {
    const std::string path = Path("empty.avi");
    AviFile avi;
    ASSERT_TRUE(avi.Open(path, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, kWidth, 240, 30,
                         Time(2026, 1, 2, 3, 4, 5)));
    EXPECT_TRUE(avi.IsOpen());
    ASSERT_TRUE(avi.Close(Time(2026, 1, 2, 3, 4, 5), false));
    EXPECT_FALSE(avi.IsOpen());
    // The first Close left nothing open, so a second one answers false.
    EXPECT_FALSE(avi.Close(Time(2026, 1, 2, 3, 4, 5), false));
    const auto b = ReadAll(path);
    // 328 bytes of header, 8 of index head and 33 of trailer make 369; the RIFF size leaves out
    // the first 8 of them.
    ASSERT_EQ(b.size(), 369u);
    EXPECT_EQ(U32(b, 4), 361u);
    EXPECT_EQ(U32(b, 32), 33333u);
    // Only the movi FourCC is counted in the list, and the index head that follows at 328 declares
    // size 0 at 332.
    EXPECT_EQ(U32(b, 320), 4u);
    EXPECT_EQ(U32(b, 332), 0u);
    EXPECT_EQ(b[368], 1);  // record type 1 unless set

    ASSERT_TRUE(avi.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(avi.EntryCount(), 0u);
    int kind;
    uint32_t value;
    EXPECT_FALSE(avi.SeekEntry(0, kind, value));
}

// Covers the rate worked out at close from the pictures and the time span, and then the rate 0
// that is left as given. The same object serves both files, so this also checks that nothing is
// carried over.
TEST_F(AviFileTest, FrameRateFixAndRateZero) {
    const std::string path = Path("fix.avi");
    AviFile avi;
    ASSERT_TRUE(avi.Open(path, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, kWidth, kHeight, 0,
                         Time(2026, 12, 31, 23, 59, 59, 0)));
    const auto chunk = PictureChunk(24, 0);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(avi.WriteVideoChunk(chunk.data(), false));
    ASSERT_TRUE(avi.Close(Time(2027, 1, 1, 0, 0, 1, 500), true));  // 2.5 s across the year: 3 s
    auto b = ReadAll(path);
    EXPECT_EQ(U32(b, 132), 17u);  // (50 + 2) / 3
    // SetFrameRate writes both fields, so the microseconds per frame must follow the new rate.
    EXPECT_EQ(U32(b, 32), 1000000u / 17);

    ASSERT_TRUE(avi.Open(path, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, kWidth, kHeight, 0,
                         Time(2026, 1, 1)));
    ASSERT_TRUE(avi.Close(Time(2026, 1, 1), false));
    b = ReadAll(path);
    EXPECT_EQ(U32(b, 132), 1u);  // rate 0 declares 1, as the microseconds per frame do
    EXPECT_EQ(U32(b, 32), 1000000u);
}

// Tries the last count that still gets an index and the first that does not.
TEST_F(AviFileTest, IndexIsWrittenUpTo72000ChunksOnly) {
    const uint8_t sample = 0x80;
    // Audio chunks of one byte keep the files small: each takes 9 bytes in the movi list.
    for (const uint32_t chunks : {72000u, 72001u}) {
        const std::string path = Path("many.avi");
        AviFile avi;
        ASSERT_TRUE(avi.Open(path, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, kWidth,
                             kHeight, 25, Time(2026, 1, 1)));
        for (uint32_t i = 0; i < chunks; ++i) ASSERT_TRUE(avi.WriteAudioChunk(&sample, 1));
        // The count runs on past the limit even though no further entries are kept.
        EXPECT_EQ(avi.EntryCount(), chunks);
        ASSERT_TRUE(avi.Close(Time(2026, 1, 1, 0, 30), false));
        const auto size = std::filesystem::file_size(path);
        const bool indexed = chunks <= rec::AVI_MAX_INDEX;
        // 72000 chunks give 1800369 bytes with the index, while 72001 give only 648370 without it.
        EXPECT_EQ(size, 328 + 9ull * chunks + (indexed ? 8 + 16ull * chunks : 0) + 33) << chunks;
        // Without an index the reader finds the trailer where idx1 should be and refuses the file.
        EXPECT_EQ(avi.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {}), indexed) << chunks;
        if (indexed) {
            EXPECT_EQ(avi.EntryCount(), chunks);
        }
    }
}

// Each case changes one thing in a copy of a good file, so a refusal can be traced to the check it
// is named after.
TEST_F(AviFileTest, TruncatedOrCorruptedFilesAreRefused) {
    const std::string good = Path("good.avi");
    WriteSample(good);
    const auto original = ReadAll(good);
    // The stored list size includes the movi FourCC, hence the 4 taken off to find the index.
    const size_t movi = U32(original, 320) - 4;
    const size_t index = 328 + movi;
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Index entries start at index + 8 and take 16 bytes, with the offset at byte 8 and the size
    // at byte 12; 16 * 3 therefore picks the fourth entry. The size 0xFFFFFFF0 would slip through
    // a bounds check done in 32 bits.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"header cut", [](auto& b) { b.resize(200); }},
        {"no index", [&](auto& b) { b.resize(index); }},
        {"index cut", [&](auto& b) { b.resize(index + 8 + 100); }},
        {"trailer cut", [](auto& b) { b.resize(b.size() - 20); }},
        {"not RIFF", [](auto& b) { b[0] = 'X'; }},
        {"no movi", [](auto& b) { b[324] = 'X'; }},
        {"movi size past the file", [&](auto& b) { put32(b, 320, 0x7FFFFFF0); }},
        {"movi size below 4", [&](auto& b) { put32(b, 320, 2); }},
        {"index too large", [&](auto& b) { put32(b, index + 4, 72001 * 16); }},
        {"index size not whole entries", [&](auto& b) { put32(b, index + 4, U32(b, index + 4) - 3); }},
        {"entry past movi", [&](auto& b) { put32(b, index + 8 + 16 * 3 + 8, static_cast<uint32_t>(movi)); }},
        {"entry size past movi", [&](auto& b) { put32(b, index + 8 + 16 * 3 + 12, 0xFFFFFFF0); }},
        {"entry offset 0", [&](auto& b) { put32(b, index + 8 + 8, 0); }},
    };
    for (const auto& test : cases) {
        // A fresh copy for every case, so that damage does not add up.
        auto bytes = original;
        test.damage(bytes);
        const std::string path = Path("bad.avi");
        WriteAll(path, bytes);
        AviFile avi;
        EXPECT_FALSE(avi.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {})) << test.what;
        // A refused open must also leave the object closed.
        EXPECT_FALSE(avi.IsOpen()) << test.what;
    }
    AviFile avi;
    // The undamaged file has to open, or the refusals above would prove nothing.
    EXPECT_TRUE(avi.Open(good, AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_FALSE(avi.Open(Path("missing.avi"), AviFile::kRead, 0, 0, 0, 0, 0, {}));
}

// Runs into the limit in the middle of a chunk and checks that the chunks written before it remain
// properly counted in the header.
TEST_F(AviFileTest, WriteFailuresAreReportedAndLeaveAConsistentFile) {
    // A file-size limit makes the disk "full" after 4 KiB for this process.
    std::optional<plat::testing::FileSizeLimit> full(std::in_place, 4096);
    ASSERT_TRUE(full->Set());

    const std::string path = Path("full.avi");
    AviFile avi;
    // The result is kept and checked later, because the limit still holds for the whole process
    // here.
    bool opened = avi.Open(path, AviFile::kWrite, rec::AVI_VIDEO_HANDLER, rec::AVI_VIDEO_COMPRESSION, kWidth, kHeight,
                           25, Time(2026, 1, 1));
    const auto chunk = PictureChunk(1000, 1);
    int written = 0;
    bool failed = false;
    // Goes on after the first failure: WriteChunk puts writeAt_ back each time, so the later
    // attempts start at the same place and fail as well.
    for (int i = 0; i < 10 && opened; ++i) {
        if (avi.WriteVideoChunk(chunk.data(), true)) {
            ++written;
        } else {
            failed = true;
        }
    }
    // Close answers false after any failed write, because writeFailed_ stays set until the next
    // open.
    const bool closed = avi.Close(Time(2026, 1, 1, 0, 0, 1), false);
    // Lifted before the checks run and the file is read back.
    full.reset();

    ASSERT_TRUE(opened);
    EXPECT_TRUE(failed);
    EXPECT_EQ(written, 3);  // 328 + 3 x 1008 fits in 4096, the fourth does not
    EXPECT_FALSE(closed);   // the index and trailer did not fit either
    // The header is rewritten at offset 0, well inside the limit, so its counts can be updated
    // even after chunks were refused.
    const auto b = ReadAll(path);
    EXPECT_EQ(U32(b, 48), 3u);  // the header still tells the chunks that made it
    EXPECT_EQ(U32(b, 320), 4u + 3 * 1008);
}

}  // namespace
