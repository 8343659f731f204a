/*
 * Pins down which station names are accepted and how the HNDS messages look on the wire. The name
 * rules run as a table of cases. The message tests encode a struct, compare bytes at fixed
 * offsets, then alter or shorten the buffer to see which changes the decoders notice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmt/HndsProtocol.h"
#include "fmt/StationName.h"

namespace {

TEST(StationNameTest, Rules) {
    // A std::string carries its own length, which lets the last case hold a NUL in the middle; a
    // plain literal would end at "ab" and count as valid.
    struct Case {
        std::string name;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a", true},
        {"cam01", true},
        {"0123456789ab", true},               // 12 bytes
        {"0123456789abc", false},             // 13 bytes
        {"", false},
        {"Cam01", false},                     // upper case
        {"cam-01", false},
        {"cam 01", false},
        {"\xe4\xb8\x80", true},               // U+4E00, the first ideograph
        {"\xe9\xbe\xa5", true},               // U+9FA5, the last
        {"\xe9\xbe\xa6", false},              // U+9FA6, past the range
        {"\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80", true},          // four ideographs, 12 bytes
        {"\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80", false},  // five, 15 bytes
        {"\xe4\xb8\x80" "a", false},          // mixed kinds
        {"\xe3\x81\x82", false},              // a kana, not an ideograph
        {"\xe4\xb8", false},                  // cut sequence
        {"\xc3\xa9", false},                  // a two-byte letter
        {std::string("ab\0c", 4), false},     // embedded NUL
    };
    for (const auto& c : cases) EXPECT_EQ(rec::IsValidStationName(c.name), c.valid) << c.name;
}

TEST(HndsProtocolTest, RequestsHaveTheirExactBytes) {
    rec::HndsLogonRequest logon;
    logon.transportPort = 9880;
    logon.controlPort = 9881;
    for (size_t i = 0; i < logon.identity.size(); ++i) logon.identity[i] = static_cast<uint8_t>(0xA0 + i);
    auto bytes = logon.Encode();
    // Integers are little-endian: 9880 is 0x2698 and goes out as 98 26 00 00. The 15 identity
    // bytes end at 0xAE, and one zero byte pads the message to 32.
    const std::vector<uint8_t> expected = {'H', 'N', 'D', 'S', 0xEA, 0x03, 0, 0, 0x98, 0x26, 0, 0, 0x99, 0x26, 0, 0,
                                           0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                                           0xAC, 0xAD, 0xAE, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Requests decode only with their magic, code and size.
    EXPECT_TRUE(rec::DecodeLogonRequest(bytes.data(), bytes.size()));
    EXPECT_FALSE(rec::DecodeLogonRequest(bytes.data(), bytes.size() - 1));
    bytes[0] = 'X';
    EXPECT_FALSE(rec::DecodeLogonRequest(bytes.data(), bytes.size()));
}

TEST(HndsProtocolTest, AnswersAreTakenBySizeAlone) {
    rec::HndsLogonAnswer answer{rec::HNDS_LOGON_REGISTERED, 1403, {'c', 'a', 'm'}};
    auto bytes = answer.Encode();
    bytes[0] = 'Z';  // neither the magic
    bytes[4] = 0;    // nor the code is checked
    auto decoded = rec::DecodeLogonAnswer(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->result, rec::HNDS_LOGON_REGISTERED);
    EXPECT_EQ(decoded->detail, 1403);
    EXPECT_EQ(std::string(decoded->name.data(), 3), "cam");
    // With the magic and code ignored, the size must tell answers apart: a short buffer fails, and
    // a logon answer does not pass for a register answer.
    EXPECT_FALSE(rec::DecodeLogonAnswer(bytes.data(), 28));
    EXPECT_FALSE(rec::DecodeRegisterAnswer(bytes.data(), bytes.size()));

    rec::HndsQueryAnswer found{rec::HNDS_QUERY_FOUND, 9880, 9881, {'1', '0', '.', '0', '.', '0', '.', '7'}};
    auto query = found.Encode();
    ASSERT_EQ(query.size(), 36u);
    // The result follows the 8-byte header: 4D 04 is 0x044D, or 1101. Two ports of four bytes each
    // then put the address at offset 20, with 16 bytes up to 35.
    EXPECT_EQ(query[8], 0x4D);
    EXPECT_EQ(query[9], 0x04);
    EXPECT_EQ(query[20], '1');
    EXPECT_EQ(query[35], 0);
}

}  // namespace
