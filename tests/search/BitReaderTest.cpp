#include "search/BitReader.h"
#include "support/CaseNames.h"
#include "support/FtsIndexWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "10 11" -> bytes, most significant bit first; blanks are for reading only.
std::vector<uint8_t> Bits(const std::string& text, size_t* count = nullptr) {
    std::vector<uint8_t> bytes;
    size_t n = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (n % 8 == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    if (count)
        *count = n;
    return bytes;
}

size_t BitsConsumed(const BitPosition& pos) {
    return pos.byte * 8 + size_t(7 - pos.bit);
}

struct ScaledCase {
    const char* bits;
    int root;
    uint64_t value;
};

class ScaledIntWorkedValues : public testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledIntWorkedValues, DecodesValueAndConsumesExactlyItsBits) {
    const ScaledCase& c = GetParam();
    size_t count = 0;
    // Trailing ones after the code must not be taken.
    std::vector<uint8_t> bytes = Bits(std::string(c.bits) + " 1111111111111111", &count);
    BitPosition pos;
    uint64_t value = 0;
    ASSERT_TRUE(ReadScaledInt(bytes.data(), bytes.size(), pos, 2, c.root, value));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(BitsConsumed(pos), count - 16);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaledIntWorkedValues,
                         testing::Values(ScaledCase{"0 00", 2, 0}, ScaledCase{"0 11", 2, 3},
                                         ScaledCase{"10 00", 2, 4}, ScaledCase{"10 11", 2, 7},
                                         ScaledCase{"110 000", 2, 8}, ScaledCase{"0", 0, 0},
                                         ScaledCase{"10", 0, 1}, ScaledCase{"110 1", 0, 3},
                                         // crossing byte boundaries
                                         ScaledCase{"11111111 0 1010101", 0, 128 + 85},
                                         ScaledCase{"0 1010101010", 10, 682}),
                         [](const testing::TestParamInfo<ScaledCase>& info) {
                             return "root" + std::to_string(info.param.root) + "_bits_" +
                                    TestName(info.param.bits);
                         });

TEST(ScaledInt, StartsAtAnyBitPosition) {
    // Three bits of padding, then 110 000 (8) with root 2.
    std::vector<uint8_t> bytes = Bits("101 110 000 00");
    BitPosition pos{0, 4};
    uint64_t value = 0;
    ASSERT_TRUE(ReadScaledInt(bytes.data(), bytes.size(), pos, 2, 2, value));
    EXPECT_EQ(value, 8u);
    EXPECT_EQ(pos.byte, 1u);
    EXPECT_EQ(pos.bit, 6);
}

TEST(ScaledInt, RejectsOtherScalesAndBadPositionsWithAllOnes) {
    std::vector<uint8_t> bytes = Bits("0000 0000");
    uint64_t value = 0;
    for (int scale : {0, 1, 3, 255}) {
        BitPosition pos;
        EXPECT_FALSE(ReadScaledInt(bytes.data(), bytes.size(), pos, scale, 2, value));
        EXPECT_EQ(value, ~uint64_t(0));
    }
    for (int bit : {-1, 8}) {
        BitPosition pos{0, bit};
        EXPECT_FALSE(ReadScaledInt(bytes.data(), bytes.size(), pos, 2, 2, value));
        EXPECT_EQ(value, ~uint64_t(0));
    }
}

TEST(ScaledInt, FailsWhenTheStreamEndsInsideTheCode) {
    uint64_t value = 0;
    // All ones: the unary part never ends.
    std::vector<uint8_t> ones = {0xFF, 0xFF};
    BitPosition pos;
    EXPECT_FALSE(ReadScaledInt(ones.data(), ones.size(), pos, 2, 2, value));
    // Unary part ends, the 10 value bits do not fit in the byte left.
    std::vector<uint8_t> cut = Bits("0 1111111");
    pos = {};
    EXPECT_FALSE(ReadScaledInt(cut.data(), cut.size(), pos, 2, 10, value));
    // Past the end from the start.
    pos = {1, 7};
    EXPECT_FALSE(ReadScaledInt(cut.data(), cut.size(), pos, 2, 0, value));
    // A value wider than 64 bits (root 0 and 70 ones) is malformed, not a shift past 63.
    std::vector<uint8_t> wide(16, 0xFF);
    wide[8] = 0xBF;
    pos = {};
    EXPECT_FALSE(ReadScaledInt(wide.data(), wide.size(), pos, 2, 0, value));
}

TEST(ScaledInt, WriterEncodingRoundTrips) {
    for (int root : {0, 1, 2, 4, 7}) {
        for (uint64_t value : {0ull, 1ull, 2ull, 3ull, 4ull, 127ull, 128ull, 65535ull, 65536ull,
                               4294967296ull, (1ull << 62) + 12345}) {
            const std::vector<bool> code = EncodeScaledInt(value, root);
            std::string text;
            for (bool b : code)
                text += b ? '1' : '0';
            std::vector<uint8_t> bytes = Bits(text);
            BitPosition pos;
            uint64_t decoded = 0;
            ASSERT_TRUE(ReadScaledInt(bytes.data(), bytes.size(), pos, 2, root, decoded))
                << "root " << root << " value " << value;
            EXPECT_EQ(decoded, value) << "root " << root;
            EXPECT_EQ(BitsConsumed(pos), code.size());
        }
    }
}

// One long stream of codes: most are read from a 64-bit window, the ones near the end and the
// ones longer than the window bit by bit; every value and every position must come out alike.
TEST(ScaledInt, CodesInALongStreamDecodeInOrder) {
    const std::vector<uint64_t> values = {
        0,          1, 2,   3,     5,     7,  8, 100,        127,      128,
        1000,       0, 255, 65535, 65536, 0,  1, 1ull << 40, 12345678, (1ull << 62) + 3,
        4,          9, 300, 2,     0,     77, 1, 31,         32,       6,
        1ull << 20, 0, 3};
    for (int root : {0, 1, 2, 5, 13}) {
        std::string text;
        std::vector<size_t> ends;
        for (uint64_t value : values) {
            for (bool b : EncodeScaledInt(value, root))
                text += b ? '1' : '0';
            ends.push_back(text.size());
        }
        // Every start bit, so that codes meet the window at every alignment.
        for (size_t lead = 0; lead < 8; ++lead) {
            std::vector<uint8_t> shifted = Bits(std::string(lead, '1') + text);
            BitPosition pos{lead / 8, 7 - int(lead % 8)};
            for (size_t i = 0; i < values.size(); ++i) {
                uint64_t decoded = 0;
                ASSERT_TRUE(ReadScaledInt(shifted.data(), shifted.size(), pos, 2, root, decoded))
                    << "root " << root << " lead " << lead << " code " << i;
                EXPECT_EQ(decoded, values[i]) << "root " << root << " code " << i;
                EXPECT_EQ(BitsConsumed(pos), lead + ends[i]) << "root " << root << " code " << i;
            }
        }
    }
}

TEST(Unary, CountsOnesAndConsumesTheZero) {
    std::vector<uint8_t> bytes = Bits("1110 0 11111111110 0");
    BitPosition pos;
    uint64_t count = 99;
    ASSERT_TRUE(ReadUnary(bytes.data(), bytes.size(), pos, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(BitsConsumed(pos), 4u);
    ASSERT_TRUE(ReadUnary(bytes.data(), bytes.size(), pos, count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(ReadUnary(bytes.data(), bytes.size(), pos, count));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(BitsConsumed(pos), 16u);
    EXPECT_EQ(pos.byte, 2u);
    EXPECT_EQ(pos.bit, 7);
    // Only ones left to the end: fails, and stays inside the buffer.
    std::vector<uint8_t> ones = {0x7F};
    pos = {0, 6};
    EXPECT_FALSE(ReadUnary(ones.data(), ones.size(), pos, count));
}

struct VarIntCase {
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t value;
    size_t used;
};

class VarIntTable : public testing::TestWithParam<VarIntCase> {};

TEST_P(VarIntTable, Decodes) {
    const VarIntCase& c = GetParam();
    uint32_t value = 7;
    size_t used = 9;
    EXPECT_EQ(ReadVarInt(c.bytes.data(), c.bytes.size(), value, used), c.ok);
    if (c.ok) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(used, c.used);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VarIntTable,
    testing::Values(VarIntCase{{0x05}, true, 5, 1}, VarIntCase{{0x85, 0x01}, true, 133, 2},
                    VarIntCase{{0x00, 0xFF}, true, 0, 1},
                    VarIntCase{{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFFu, 5},
                    // the fifth group's bits above bit 31 are dropped
                    VarIntCase{{0x80, 0x80, 0x80, 0x80, 0x7F}, true, 0xF0000000u, 5},
                    // groups beyond the fifth are read over and dropped
                    VarIntCase{{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, true, 1, 7},
                    // ends before the last group
                    VarIntCase{{0x85}, false, 0, 0}, VarIntCase{{}, false, 0, 0}),
    [](const testing::TestParamInfo<VarIntCase>& info) {
        // The bytes in hex, e.g. "bytes_85_01"; "no_bytes" for none.
        std::string name;
        for (const uint8_t byte : info.param.bytes) {
            static const char kHex[] = "0123456789ABCDEF";
            name += name.empty() ? "" : "_";
            name += kHex[byte >> 4];
            name += kHex[byte & 15];
        }
        return name.empty() ? std::string("no_bytes") : "bytes_" + name;
    });

} // namespace
