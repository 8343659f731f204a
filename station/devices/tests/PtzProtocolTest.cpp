/*
 * Checks how PTZ command frames are built and how their protocol files are read. Builder tests
 * fill a protocol by hand to reach single rules for speeds, addresses and checksums, then compare
 * whole frames of the shipped files. File tests write small XML files into a temporary folder and
 * load them, singly or as a table. Byte positions in a protocol count from 1, while the frames
 * compared here are indexed from 0, so position 2 is frame[1].
 */
#include "PtzProtocolTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Returns just the bytes the builder reports as its length, so a refused command, with length 0,
// shows up as an empty vector.
Bytes Build(const PtzProtocol& p, int cmd, int addr, int v1, int v2) {
    uint8_t frame[kPtzFrameBytes] = {};
    int n = p.BuildCommand(frame, cmd, addr, v1, v2);
    return Bytes(frame, frame + n);
}

// A folder of its own for each test, deleted with its contents when the object goes, also when an
// ASSERT ends the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/dvr-ptz-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
};

// basicExtra goes into the Basic element as further attributes and body follows it as elements, so
// a test can leave out or spoil a single value.
std::string ProtocolXml(const std::string& name, const std::string& basicExtra, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<PtzProtocol ValueNums=\"0\">\n<Basic Name=\"" + name + "\" " + basicExtra +
           "/>\n" + body + "</PtzProtocol>\n";
}

PtzProtocol Shipped(const char* file) {
    PtzProtocol p;
    EXPECT_TRUE(LoadPtzProtocolFile(std::string(DVR_SHIPPED_CONFIG) + "/ptz/" + file, p)) << file;
    return p;
}

}  // namespace

TEST(PtzBuilder, SpeedFieldsAndChecksumSteps) {
    PtzProtocol p;
    p.CodeLen = 7;
    p.codes[Left][1] = 0x80;
    // The three values are byte position, first bit and the bit after the last one.
    p.pan = {2, 0, 7};
    p.tilt = {3, 4, 8};
    // Bits 0 to 6 of 0x85 are 0x05; joined with the code's own 0x80 they give 0x85.
    EXPECT_EQ(Build(p, Left, 0, 0x85, 0)[1], 0x85) << "bits 0..6 from the speed, bit 7 kept";
    // The tilt field covers bits 4 to 7. Speed 0x05 has none of them set and leaves the byte 0,
    // while 0x50 goes in unchanged.
    EXPECT_EQ(Build(p, Up, 0, 0, 0x05)[2], 0x00) << "the speed is not shifted";
    EXPECT_EQ(Build(p, Up, 0, 0, 0x50)[2], 0x50);
    EXPECT_EQ(Build(p, ZoomIn, 0, 0xFF, 0xFF), Bytes(7, 0)) << "no speed outside the four directions";
    // Bits 9 to 11 do not exist in a byte, so nothing of the speed gets in.
    p.pan = {2, 9, 12};
    EXPECT_EQ(Build(p, Left, 0, 0x7F, 0)[1], 0x80) << "empty mask keeps the code";
    p.pan = {2, -3, 2};  // a negative first bit counts from bit 0
    // Bits 0 and 1 take the speed 0x03, and the code's 0x80 stays: 0x83.
    EXPECT_EQ(Build(p, Left, 0, 0x03, 0)[1], 0x83);

    PtzProtocol s;
    s.CodeLen = 7;
    s.codes[Up] = {1, 2, 3, 4, 5, 6, 7};
    // A step holds operation, target, first and last byte, with both ends included. Operation 0
    // adds: bytes 2 to 6 give 20, written to byte 7.
    s.checksum[0] = {0, 7, 2, 6};
    EXPECT_EQ(Build(s, Up, 0, 0, 0)[6], 2 + 3 + 4 + 5 + 6);
    // Operation 1 is exclusive or. The range includes the target, whose old value 7 must not
    // count: 1 to 6 give 7, while with it the result would be 0.
    s.checksum[0] = {1, 7, 1, 7};
    EXPECT_EQ(Build(s, Up, 0, 0, 0)[6], 1 ^ 2 ^ 3 ^ 4 ^ 5 ^ 6) << "the target counts as 0";
    // With no known operation the target is still cleared: byte 4 held 4 and becomes 0.
    s.checksum[0] = {-1, 4, 0, 0};
    EXPECT_EQ(Build(s, Up, 0, 0, 0)[3], 0);
    s.checksum[0] = {0, 6, 1, 5};   // 15
    // Steps run in order. The first puts 15 into byte 6, so this one combines byte 5 with 15 and
    // gives 10, not 5 ^ 6 = 3.
    s.checksum[1] = {1, 7, 5, 6};   // 5 ^ 15
    Bytes f = Build(s, Up, 0, 0, 0);
    EXPECT_EQ(f[5], 15);
    EXPECT_EQ(f[6], 5 ^ 15) << "a later step sees the earlier checksum";
    s.checksum[0] = {0, 9, 1, 40};  // outside the frame: nothing
    s.checksum[1] = {0, 1, 1, 40};  // range clipped to the frame
    // The end 40 is cut to 7 and the target, byte 1, counts as 0, which leaves 2 + 3 + 4 + 5 + 6 +
    // 7 = 27.
    EXPECT_EQ(Build(s, Up, 0, 0, 0)[0], static_cast<uint8_t>(2 + 3 + 4 + 5 + 6 + 7));
}

TEST(PtzBuilder, RefusesOutOfRangeCommandsAndBuildsEmptySlots) {
    PtzProtocol p;
    p.CodeLen = 4;
    p.addressPos[0] = {2, 0};
    p.checksum[0] = {0, 4, 1, 3};
    uint8_t frame[kPtzFrameBytes] = {};
    // 55 is the first number past the last command, 54. The extremes must be refused before they
    // are used as an index. The smallest int is written as a difference because its digits alone
    // do not fit an int.
    for (int cmd : {-1, 55, 1 << 30, -2147483647 - 1}) EXPECT_EQ(p.BuildCommand(frame, cmd, 1, 0, 0), 0) << cmd;
    // These slots have no codes, yet the address and checksum are still filled in. Of address
    // 0x105 the low byte 5 goes to byte 2, and bytes 1 to 3 add up to 5.
    for (int cmd : {38, 45, 49, 53, 54}) EXPECT_EQ(Build(p, cmd, 0x105, 0, 0), (Bytes{0, 5, 0, 5})) << cmd;
    p.CodeLen = 0;
    EXPECT_EQ(Build(p, Up, 1, 1, 1), Bytes{});
    p.CodeLen = 2;
    p.addressPos[0] = {5, 0};  // outside the frame: not written
    EXPECT_EQ(Build(p, Up, 7, 0, 0), (Bytes{0, 0}));
}

// Frames of the shipped protocols, byte for byte, as the cameras expect them.
TEST(PtzBuilder, ShippedProtocolFrames) {
    PtzProtocol d = Shipped("Ptz_D-Dome.xml"), p = Shipped("Ptz_P-Dome.xml");
    EXPECT_EQ(d.Name, "D-Dome");
    EXPECT_EQ(p.Name, "P-Dome");
    // In the D-Dome frames the sum leaves out the leading 0xFF: Up gives 0x01 + 0x08 + 0x20 =
    // 0x29. P-Dome uses exclusive or over all bytes before the last: 0xA0 ^ 0x08 ^ 0x20 ^ 0xAF =
    // 0x27. Left and right carry v1, up and down v2, also in their stop frames. LeftUp shows 0x20
    // twice although v1 is 0x30, so its speeds come from the code. Preset commands take the preset
    // number from v1.
    struct Case { const PtzProtocol* proto; int cmd, addr, v1, v2; Bytes frame; } cases[] = {
        {&d, Up, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29}},
        {&d, UpStop, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x20, 0x21}},
        {&d, Left, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x04, 0x30, 0x00, 0x35}},
        {&d, LeftStop, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x00, 0x30, 0x00, 0x31}},
        {&d, Right, 2, 0x30, 0x20, {0xFF, 0x02, 0x00, 0x02, 0x30, 0x00, 0x34}},
        {&d, Down, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x10, 0x00, 0x20, 0x31}},
        {&d, ZoomIn, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21}},
        {&d, ZoomOut, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x40, 0x00, 0x00, 0x41}},
        {&d, FocusIn, 1, 0x30, 0x20, {0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02}},
        {&d, LeftUp, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x0C, 0x20, 0x20, 0x4D}},
        {&d, Auto, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x07, 0x00, 0x63, 0x6B}},
        {&d, Wiper, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x09, 0x00, 0x01, 0x0B}},
        {&d, WiperStop, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x0B, 0x00, 0x01, 0x0D}},
        {&d, LampStop, 1, 0x30, 0x20, {0xFF, 0x01, 0x00, 0x0B, 0x00, 0x02, 0x0E}},
        {&d, Set, 1, 5, 0, {0xFF, 0x01, 0x00, 0x03, 0x00, 0x05, 0x09}},
        {&d, Delete, 1, 5, 0, {0xFF, 0x01, 0x00, 0x05, 0x00, 0x05, 0x0B}},
        {&d, Call, 1, 5, 0, {0xFF, 0x01, 0x00, 0x07, 0x00, 0x05, 0x0D}},
        {&d, Up, 0x103, 0, 0x3F, {0xFF, 0x03, 0x00, 0x08, 0x00, 0x3F, 0x4A}},
        {&p, Up, 0, 0x30, 0x20, {0xA0, 0x00, 0x00, 0x08, 0x00, 0x20, 0xAF, 0x27}},
        {&p, UpStop, 0, 0x30, 0x20, {0xA0, 0x00, 0x00, 0x00, 0x00, 0x20, 0xAF, 0x2F}},
        {&p, Call, 0, 5, 0, {0xA0, 0x00, 0x00, 0x07, 0x00, 0x05, 0xAF, 0x0D}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Build(*c.proto, c.cmd, c.addr, c.v1, c.v2), c.frame) << c.proto->Name << " " << c.cmd;
    EXPECT_EQ(d.specialCount, 2);
    EXPECT_EQ(d.special[0].number, 95);
    EXPECT_EQ(d.special[1].name, "Auto scan");
}

TEST(PtzProtocolFile, CodeTextSpecialPresetsAndBadValues) {
    TempDir dir;
    // In a code text the bytes before the dash are the command and those after it its stop.
    dir.Write("Ptz_a.xml", ProtocolXml("A", "SpeedDome=\"1\" Parity=\"x\" CodeLen=\"3\"",
        "<Codes Up=\"0A 0B 0C - 1A 1B 1C\" Left=\"0A\" Right=\"zz 01 02 - 03\"/>\n"
        "<PresetPos SetPos=\"2\" CallPos=\"255\" SpecPspCount=\"20\" SpecPsp1=\"95,Gate\" SpecPsp2=\"96\" "
        "SpecPsp3=\"97,Door, back\"/>\n"));
    dir.Write("Ptz_b.xml", ProtocolXml("B", "CodeLen=\"40\"", "<Codes Up=\"01 02\"/>\n"));
    PtzProtocol a, b;
    ASSERT_TRUE(LoadPtzProtocolFile((dir.path / "Ptz_a.xml").string(), a));
    EXPECT_EQ(a.Parity, 0) << "an unparsable number keeps its default";
    EXPECT_EQ(Bytes(a.codes[Up].begin(), a.codes[Up].begin() + 3), (Bytes{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(Bytes(a.codes[UpStop].begin(), a.codes[UpStop].begin() + 3), (Bytes{0x1A, 0x1B, 0x1C}));
    EXPECT_EQ(Bytes(a.codes[Left].begin(), a.codes[Left].begin() + 3), (Bytes{0x0A, 0, 0})) << "short text";
    // The unreadable first byte becomes 0 and the bytes after it keep their places.
    EXPECT_EQ(Bytes(a.codes[Right].begin(), a.codes[Right].begin() + 3), (Bytes{0, 0x01, 0x02}));
    // The file asks for 20 special presets; the count is cut to the 16 slots there are.
    EXPECT_EQ(a.specialCount, 16);
    EXPECT_EQ(a.special[0].number, 95);
    EXPECT_EQ(a.special[0].name, "Gate");
    EXPECT_EQ(a.special[1].number, 96);
    // Without a name after the comma, the number itself serves as the name.
    EXPECT_EQ(a.special[1].name, "96");
    EXPECT_EQ(a.special[3].number, -1) << "missing keys keep the default";
    // Position 255 lies outside the three-byte frame, while SetPos 2 puts the preset 9 into
    // frame[1].
    EXPECT_EQ(Build(a, Call, 0, 9, 0), Bytes(3, 0)) << "CallPos 255 carries no preset";
    EXPECT_EQ(Build(a, Set, 0, 9, 0), (Bytes{0, 9, 0}));
    ASSERT_TRUE(LoadPtzProtocolFile((dir.path / "Ptz_b.xml").string(), b));
    EXPECT_EQ(b.CodeLen, 0) << "frames longer than a code slot are refused";
}

TEST(PtzProtocolTable, LoadsFirst32InNameOrder) {
    TempDir dir;
    // One file more than the table takes. Numbers 3 and 7 share a name to show which of them a
    // lookup finds.
    for (int i = 0; i < 33; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Ptz_%02d.xml", i);
        dir.Write(name, ProtocolXml(i == 7 ? "Same" : (i == 3 ? "Same" : "P" + std::to_string(i)), "CodeLen=\"1\"", ""));
    }
    dir.Write("ptz_lower.xml", ProtocolXml("lower", "", ""));
    dir.Write("Ptz_x.txt", ProtocolXml("txt", "", ""));
    fs::create_directory(dir.path / "Ptz_dir.xml");
    // Written last but sorted second, after Ptz_00.xml, since the dot comes before the letter.
    // Every file from Ptz_01 on moves one place down.
    dir.Write("Ptz_00a.xml", "not xml at all");
    PtzProtocolTable t;
    std::vector<std::string> warnings;
    t.Load(dir.path.string(), [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(t.Count(), 32);
    EXPECT_EQ(t.ByIndex(1)->Name, "P0");
    EXPECT_EQ(t.ByIndex(2)->Name, "") << "a broken file takes its place with the defaults";
    // Number n stands at index n + 2 from 1 on: P30 at 32, and the first "Same", number 3, at 5.
    EXPECT_EQ(t.ByIndex(32)->Name, "P30");
    EXPECT_EQ(t.IndexOf("P31"), 0) << "the 33rd is not loaded";
    EXPECT_EQ(t.IndexOf("Same"), 5) << "the first of two equal names";
    // Indexes run from 1 to Count(). IndexOf returns 0 for an unknown name, and 0 leads to no
    // protocol.
    EXPECT_EQ(t.ByIndex(0), nullptr);
    EXPECT_EQ(t.ByIndex(33), nullptr);

    // Loading replaces the table: a folder that cannot be found leaves it empty instead of keeping
    // the 32 old entries.
    t.Load((dir.path / "missing").string(), [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"no ptz directory!"});
}
