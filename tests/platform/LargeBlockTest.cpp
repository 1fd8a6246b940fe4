/*
 * Tests AllocateLargeBlock over a range of sizes. Every requested byte must be writable at both
 * ends, blocks of at least kHugePageSize must start on a huge-page boundary, and sizes at the top
 * of the address space must be refused with null.
 */
#include "platform/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct BlockCase {
    const char* name;
    size_t bytes;
    // True only for sizes of at least kHugePageSize, the cases where alignment is checked.
    bool hugeAligned;
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class LargeBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(LargeBlockTest, HoldsTheBytesAskedForAlignedWhenLarge) {
    const BlockCase& c = GetParam();
    // LargeBlockPtr owns the block, so it is released at the end of the test even when an
    // assertion fails.
    LargeBlockPtr<unsigned char> block(static_cast<unsigned char*>(AllocateLargeBlock(c.bytes)));
    ASSERT_NE(block, nullptr);
    if (c.hugeAligned) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHugePageSize, 0u);
    }
    // Every byte asked for can be written and read back (the sanitizers watch the ends).
    if (c.bytes > 0) {
        std::memset(block.get(), 0xA5, c.bytes);
        EXPECT_EQ(block.get()[0], 0xA5);
        EXPECT_EQ(block.get()[c.bytes - 1], 0xA5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeBlockTest,
    testing::Values(BlockCase{"Empty", 0, false}, BlockCase{"Small", 100, false},
                    BlockCase{"JustBelowAHugePage", kHugePageSize - 1, false},
                    BlockCase{"OneHugePage", kHugePageSize, true},
                    BlockCase{"OneByteMore", kHugePageSize + 1, true},
                    BlockCase{"SeventeenMegabytes", 17u << 20, true}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(LargeBlockSizeTest, AClaimNearTheEndOfTheAddressSpaceIsRefused) {
    EXPECT_EQ(AllocateLargeBlock(SIZE_MAX), nullptr);
    // One huge page below the very top is still too large and must also come back null.
    EXPECT_EQ(AllocateLargeBlock(SIZE_MAX - kHugePageSize + 1), nullptr);
}

} // namespace
