/*
 * Tests a little-endian byte cursor over a fixed buffer. Sequential reads advance an offset, while
 * the "At" reads take an absolute offset and leave the cursor where it is. A read that runs past
 * the end, or a call to Fail, puts the reader into a failed state. Once failed, every later read
 * returns false or 0, zeroes its output and leaves the offset unmoved.
 */
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

namespace {

// The bytes count up from 1, so each little-endian result shows its source offsets. For example,
// bytes 02 03 read as 0x0302.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
    CByteReader reader(kBytes, sizeof kBytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    ASSERT_TRUE(reader.U8(u8));
    ASSERT_TRUE(reader.U16(u16));
    ASSERT_TRUE(reader.U32(u32));
    EXPECT_EQ(u8, 0x01);
    // The U8 took offset 0, so the U16 reads offsets 1 and 2, with the lower address as the low
    // byte.
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(u32, 0x07060504u);
    // 1 + 2 + 4 = 7 bytes consumed of 9, which leaves 2.
    EXPECT_EQ(reader.Offset(), 7u);
    EXPECT_EQ(reader.Left(), 2u);
    EXPECT_TRUE(reader.Ok());

    // This view starts one byte in and is 8 bytes long, so a single U64 consumes all of it and
    // AtEnd must hold afterwards.
    CByteReader wide(kBytes + 1, 8);
    uint64_t u64 = 0;
    ASSERT_TRUE(wide.U64(u64));
    EXPECT_EQ(u64, 0x0908070605040302ull);
    EXPECT_TRUE(wide.AtEnd());
}

TEST(ByteReader, ReadsTheTopBitsOfEveryByteAsUnsigned) {
    const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0x80};
    uint32_t value = 0;
    ASSERT_TRUE(CByteReader(high, sizeof high).U32(value));
    // Each byte is widened as unsigned. If 0xFF were taken as signed, ones would spread into the
    // upper bits and the result would not match.
    EXPECT_EQ(value, 0x80FDFEFFu);
}

// A field that runs past the end is not read; the reader stays failed from then on, even for
// fields that would fit.
TEST(ByteReader, AReadPastTheEndFailsAndEveryLaterReadToo) {
    // Each buffer is one byte shorter than its read needs. Each lambda returns true if the read
    // succeeded or left its output nonzero, so a passing case proves both that it failed and that
    // it zeroed the output.
    struct Case {
        const char* what;
        size_t size;
        bool (*read)(CByteReader&);
    };
    const Case cases[] = {
        {"u16 of 1 byte", 1, [](CByteReader& r) { uint16_t v = 1; return r.U16(v) || v != 0; }},
        {"u32 of 3 bytes", 3, [](CByteReader& r) { uint32_t v = 1; return r.U32(v) || v != 0; }},
        {"u64 of 7 bytes", 7, [](CByteReader& r) { uint64_t v = 1; return r.U64(v) || v != 0; }},
        {"skip of 5 from 4", 4, [](CByteReader& r) { return r.Skip(5); }},
        {"bytes of 3 from 2", 2,
         [](CByteReader& r) {
             const uint8_t* p = nullptr;
             return r.Bytes(3, p);
         }},
        {"seek behind the end", 4, [](CByteReader& r) { return r.Seek(5); }},
    };
    for (const Case& c : cases) {
        CByteReader reader(kBytes, c.size);
        EXPECT_FALSE(c.read(reader)) << c.what;
        EXPECT_FALSE(reader.Ok()) << c.what;
        // A failed read does not move the cursor.
        EXPECT_EQ(reader.Offset(), 0u) << c.what;
        uint8_t u8 = 7;
        // Sticky failure: this 1-byte read would fit in every buffer, yet it still fails and
        // zeroes u8.
        EXPECT_FALSE(reader.U8(u8)) << c.what;
        EXPECT_EQ(u8, 0) << c.what;
    }
}

TEST(ByteReader, AnEmptyBufferHasNothingToRead) {
    // A null pointer with zero length is a valid empty buffer, and zero-length Skip and Seek
    // succeed on it.
    CByteReader reader(nullptr, 0);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(reader.Skip(0));
    EXPECT_TRUE(reader.Seek(0));
    uint8_t value = 0;
    EXPECT_FALSE(reader.U8(value));
}

TEST(ByteReader, SeekMovesAnywhereUpToTheEnd) {
    CByteReader reader(kBytes, sizeof kBytes);
    // Seeking to exactly the size, one past the last byte, is allowed; seeking one further failed
    // above.
    ASSERT_TRUE(reader.Seek(sizeof kBytes));
    EXPECT_TRUE(reader.AtEnd());
    ASSERT_TRUE(reader.Seek(4));
    uint16_t value = 0;
    ASSERT_TRUE(reader.U16(value));
    // After Seek(4), the U16 reads offsets 4 and 5, giving 0x0605.
    EXPECT_EQ(value, 0x0605);
}

TEST(ByteReader, FieldsAtAnOffsetLeaveTheCursorAlone) {
    CByteReader reader(kBytes, sizeof kBytes);
    ASSERT_TRUE(reader.Skip(1));
    // The offset is absolute, not relative to the cursor at 1. U32At(5) takes offsets 5 to 8,
    // giving 0x09080706.
    EXPECT_EQ(reader.U8At(8), 0x09);
    EXPECT_EQ(reader.U16At(0), 0x0201);
    EXPECT_EQ(reader.U32At(5), 0x09080706u);
    EXPECT_EQ(reader.Offset(), 1u);
    EXPECT_TRUE(reader.Ok());
    // The last field that fits ends at the last byte; one further fails the reader.
    EXPECT_EQ(reader.U32At(6), 0u);
    EXPECT_FALSE(reader.Ok());
    // A failed reader gives 0 also for a field inside the bytes.
    EXPECT_EQ(reader.U16At(0), 0);
}

TEST(ByteReader, FailStopsAReaderThatFoundMalformedData) {
    CByteReader reader(kBytes, sizeof kBytes);
    // Fail returns false. The zero-length Skip and Seek that succeed on an empty buffer then fail,
    // because the reader is now failed.
    EXPECT_FALSE(reader.Fail());
    EXPECT_FALSE(reader.Skip(0));
    EXPECT_FALSE(reader.Seek(0));
}

} // namespace
