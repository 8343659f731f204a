// A small resource library for the dialog tests: one template with a placeholder, a captioned
// button and a picture button, and two solid-colour bitmaps.
#include <cstdint>
#include <string>
#include <vector>

#include "plat/mfc/ResourceAbi.h"
#include "FixtureIds.h"

namespace {

// A 24-bit Windows BMP file of one colour.
std::vector<uint8_t> SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16, while width 32
    // needs 96 and takes no padding.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    // Low byte first, as BMP requires; put32 builds on it by writing the low half before the high
    // one.
    auto put16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    out.push_back('B'), out.push_back('M');
    // File size, reserved field and offset of the pixels: 14 bytes of file header plus 40 of info
    // header make 54. A 32x32 picture has 3072 pixel bytes, so 3126 in all.
    put32(54 + pixelBytes), put32(0), put32(54);
    put32(40), put32(static_cast<uint32_t>(width)), put32(static_cast<uint32_t>(height));
    put16(1), put16(24), put32(0), put32(pixelBytes), put32(2835), put32(2835), put32(0), put32(0);
    for (int y = 0; y < height; ++y) {
        // Pixels are stored blue, green, red. A positive height means the bottom row comes first,
        // which makes no difference with a single colour.
        for (int x = 0; x < width; ++x) out.push_back(b), out.push_back(g), out.push_back(r);
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

// The name has to match what ControlName builds for the id. The place and extra parts are inserted
// as raw XML, without escaping.
std::string Control(const char* cls, int id, const char* place, const char* extra = "") {
    return std::string("<object class=\"") + cls + "\" name=\"IDC_" + std::to_string(id) + "\">" + place + extra +
           "</object>\n";
}

const std::string& Template() {
    // Static, because KvlResFind hands out a pointer into this text that must outlive the call.
    // The class "unknown" makes XRC create an empty placeholder for a custom control.
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
        "<object class=\"wxPanel\" name=\"DLG_" + std::to_string(mfctest::kDialog) + "\">"
        "<size>320,200</size><style>wxTAB_TRAVERSAL</style>\n" +
        Control("unknown", mfctest::kPlaceholder, "<pos>180,20</pos><size>120,80</size>") +
        Control("wxButton", mfctest::kCaptioned, "<pos>10,10</pos><size>60,30</size>", "<label>Go</label>") +
        // Smaller than its picture: sizing to content has to grow it.
        Control("wxButton", mfctest::kPicture, "<pos>10,100</pos><size>20,20</size>",
                "<style>wxBU_EXACTFIT|wxBU_NOTEXT</style>") +
        "</object>\n</resource>\n";
    return text;
}

const std::vector<uint8_t>& Bitmap(int id) {
    static const std::vector<uint8_t> up = SolidBmp(mfctest::kBitmapSide, mfctest::kBitmapSide, 200, 30, 140);
    static const std::vector<uint8_t> down = SolidBmp(mfctest::kBitmapSide, mfctest::kBitmapSide, 30, 140, 200);
    // Any id other than the up bitmap's gives the down one, so KvlResFind checks the id first.
    return id == mfctest::kUpBitmap ? up : down;
}

}  // namespace

// C linkage keeps the symbol name plain, so that dlsym finds it as "KvlResFind". The size is
// written without a null check, which ResourceLibrary::Find allows for, and is left untouched when
// nothing matches.
extern "C" const void* KvlResFind(int kind, int id, size_t* size) {
    if (kind == KVL_RES_DIALOG && id == mfctest::kDialog) {
        *size = Template().size();
        return Template().data();
    }
    if (kind == KVL_RES_BITMAP && (id == mfctest::kUpBitmap || id == mfctest::kDownBitmap)) {
        *size = Bitmap(id).size();
        return Bitmap(id).data();
    }
    return nullptr;
}
