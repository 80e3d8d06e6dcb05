// Large work blocks: zero-filled, writable end to end, page-aligned, and
// given back whole (sizes around the large-page boundary).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/large_blocks.h"

TEST(LargeBlocks, ZeroFilledWritableAndAligned)
{
    const size_t sizes[] = {0, 1, 4095, 4097, (2u << 20) - 1, 2u << 20, (2u << 20) + 1, 9u << 20};
    for (size_t size : sizes) {
        auto* p = static_cast<uint8_t*>(platform::AllocateLargeBlock(size));
        ASSERT_NE(p, nullptr) << size;
        const uintptr_t alignment = size >= (2u << 20) ? (2u << 20) : 4096;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << size;
        const size_t n = size ? size : 1;
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[n - 1], 0);
        std::memset(p, 0xA5, n);
        EXPECT_EQ(p[n / 2], 0xA5);
        platform::FreeLargeBlock(p, size);
    }
    platform::FreeLargeBlock(nullptr, 100);  // nothing to give back
}

TEST(LargeBlocks, ImpossibleSizeGivesNull)
{
    EXPECT_EQ(platform::AllocateLargeBlock(SIZE_MAX / 2), nullptr);
}
