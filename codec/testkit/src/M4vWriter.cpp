/*
 * Builds an MPEG-4 Visual stream in memory, and supplies the temporary folder and file helpers
 * that go with it. The constructor writes the stream header; each Add parses one picture's own
 * header, writes an equivalent VOP header and copies the macroblock bits behind it. Pictures must
 * be added in display order, since the time codes come from a running count. Each piece is
 * assembled in a scratch buffer and ends on a byte boundary, so the next start code is aligned.
 */
#include "testkit/M4vWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"
#include "codec/PictureHeader.h"

namespace testkit {
namespace {

// Appends the first `bytes` bytes a writer produced in scratch.
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& scratch, size_t bytes) {
    out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(bytes));
}

}  // namespace

M4vWriter::M4vWriter(int width, int height, int timeResolution) : timeResolution_(timeResolution) {
    // Finds the fewest bits, at least one, that hold 0 to timeResolution - 1: 25 needs 5 bits, as
    // 16 < 25 <= 32.
    timeBits_ = 1;
    while ((1 << timeBits_) < timeResolution) ++timeBits_;
    std::vector<uint8_t> scratch(64);
    codec::BitWriter w(scratch.data(), scratch.size());
    w.Put(0x00000100, 32);      // video_object_start_code
    w.Put(0x00000120, 32);      // video_object_layer_start_code
    w.PutBit(0);                // random_accessible_vol
    w.Put(1, 8);                // video_object_type_indication: simple
    w.PutBit(0);                // is_object_layer_identifier
    w.Put(1, 4);                // aspect_ratio_info: square
    w.PutBit(0);                // vol_control_parameters
    w.Put(0, 2);                // shape: rectangular
    // The unlabelled one bits here and below are marker bits, which keep runs of zeros from
    // looking like a start code.
    w.PutBit(1);
    w.Put(static_cast<uint32_t>(timeResolution), 16);
    w.PutBit(1);
    w.PutBit(0);                // fixed_vop_rate
    w.PutBit(1);
    w.Put(static_cast<uint32_t>(width), 13);
    w.PutBit(1);
    w.Put(static_cast<uint32_t>(height), 13);
    w.PutBit(1);
    w.PutBit(0);                // interlaced
    w.PutBit(1);                // obmc_disable
    w.PutBit(0);                // sprite_enable
    w.PutBit(0);                // not_8_bit
    w.PutBit(0);                // quant_type: H.263
    w.PutBit(1);                // complexity_estimation_disable
    w.PutBit(1);                // resync_marker_disable
    w.PutBit(0);                // data_partitioned
    w.PutBit(0);                // scalability
    w.Stuff();
    // User data naming the transform family, so the decoder picks the matching inverse DCT.
    w.Put(0x000001B2, 32);
    for (char c : std::string("XviD0069")) w.Put(static_cast<uint8_t>(c), 8);
    // Taken before PadToWord, so that the padding to a whole word stays out of the stream.
    const size_t bytes = w.BitPosition() / 8;
    w.PadToWord();
    Append(bytes_, scratch, bytes);
}

void M4vWriter::Add(const uint8_t* picture, size_t length, size_t macroblockEndBit) {
    codec::BitReader in(picture, length);
    codec::PictureHeader h;
    codec::ReadPictureHeader(in, h);
    // The header ends at an arbitrary bit, and the macroblock data starts right there.
    const size_t start = in.Position();

    std::vector<uint8_t> scratch(length + 64);
    codec::BitWriter w(scratch.data(), scratch.size());
    w.Put(0x000001B6, 32);
    w.Put(static_cast<uint32_t>(h.codingType), 2);
    // A one bit is written for each full second passed since the previous picture. At 25 per
    // second, picture 24 writes none and increment 24; picture 25 writes one and increment 0.
    const int previousSecond = count_ > 0 ? (count_ - 1) / timeResolution_ : 0;
    const int second = count_ / timeResolution_;
    for (int i = previousSecond; i < second; ++i) w.PutBit(1);  // modulo_time_base
    w.PutBit(0);
    w.PutBit(1);
    w.Put(static_cast<uint32_t>(count_ % timeResolution_), timeBits_);
    w.PutBit(1);
    ++count_;
    // A picture that is not coded ends after this bit, without quantiser or macroblocks.
    if (h.notCoded) {
        w.PutBit(0);  // vop_coded
        w.Stuff();
        const size_t bytes = w.BitPosition() / 8;
        w.PadToWord();
        Append(bytes_, scratch, bytes);
        return;
    }
    w.PutBit(1);  // vop_coded
    if (h.codingType == codec::kPictureInter) w.PutBit(static_cast<uint32_t>(h.rounding));
    w.Put(static_cast<uint32_t>(h.intraDcThresholdIndex), 3);
    w.Put(static_cast<uint32_t>(h.quantiser), 5);
    // The standard forbids an fcode of 0, so at least 1 is written.
    if (h.codingType == codec::kPictureInter) w.Put(static_cast<uint32_t>(std::max(h.fcode, 1)), 3);
    // The two headers differ in length, so the data moves to another bit offset and cannot be
    // copied as bytes. It goes in chunks of 24 bits, with a shorter last one: 50 bits go as 24, 24
    // and 2. The picture's own stuffing lies past macroblockEndBit and is replaced by the Stuff
    // below.
    for (size_t bit = start; bit < macroblockEndBit; ) {
        const int n = static_cast<int>(std::min<size_t>(24, macroblockEndBit - bit));
        w.Put(in.Peek(n), n);
        in.Skip(n);
        bit += static_cast<size_t>(n);
    }
    w.Stuff();
    const size_t vopBytes = w.BitPosition() / 8;
    w.PadToWord();
    Append(bytes_, scratch, vopBytes);
}

bool M4vWriter::Save(const std::string& path) const { return WriteWholeFile(path, bytes_); }

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dvr-codec-XXXXXX").string();
    // mkdtemp replaces the X characters in place. If it fails, path_ stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. If the file cannot be opened, the stream stays in its failed state
// and the result is false.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace testkit
