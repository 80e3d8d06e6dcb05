/*
 * Checks two allocators of the engine: numbered subsegments that hand out memory blocks, and a
 * fixed table of temporary-file slots that evicts an owner when it is full. The slot tests run
 * between FMInit and FMExit, and the owners closed in that time are logged in the global g_closer,
 * which each test clears at its end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qengine.h"
#include "platform/mempool.h"

namespace {

TEST(Segments, IdsAreReusedAndBlocksKnowTheirSegment) {
    const uint16_t a = AllocSubSeg(1, 4096);
    const uint16_t b = AllocSubSeg(1, 4096);
    const uint16_t c = AllocSubSeg(1, 8192);
    ASSERT_NE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    auto* block = static_cast<uint8_t*>(SubAlloc(0x40, 100, c));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
    EXPECT_EQ(SubSeg(block), c);
    block = static_cast<uint8_t*>(SubReAlloc(block, 5000, 0x40));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SubSeg(block), c);

    MEM_POOL other = MemPoolInit(0);
    void* foreign = MemAllocPtr(other, 16, 0);
    EXPECT_EQ(SubSeg(foreign), 0);
    MemPoolFree(other);

    DisposeSubSeg(b);
    EXPECT_EQ(SubAlloc(0, 10, b), nullptr);
    // The freed number b is given out again, not the next one after c.
    EXPECT_EQ(AllocSubSeg(1, 4096), b);
    DisposeSubSeg(a);
    DisposeSubSeg(b);
    DisposeSubSeg(c);
}

struct Closer {
    std::vector<int> closed;
    int answer = 0;
};
// Global because the close callback receives only the owner; answer sets what the callback
// returns.
Closer g_closer;

int CloseOwner(void* owner) {
    g_closer.closed.push_back(static_cast<int>(reinterpret_cast<intptr_t>(owner)));
    return g_closer.answer;
}

// The number itself travels as the pointer value and is never dereferenced.
void* Owner(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

TEST(TempFileSlots, FullTableStealsTheLeastUsedUnpinnedSlot) {
    ASSERT_EQ(FMInit(30), 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(FMGetFree(CloseOwner, Owner(i), i == 0 ? 1 : 0), i);
    // Slot 0 is pinned and least used; slot 1 is the next smallest.
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(100), 0), 1);
    EXPECT_EQ(g_closer.closed, std::vector<int>{1});

    // After FMInc on slot 2, slot 3 (one lower use number than slot 2 now) goes next.
    FMInc(2);
    g_closer.closed.clear();
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(101), 0), 3);
    EXPECT_EQ(g_closer.closed, std::vector<int>{3});

    g_closer.answer = -7;  // a close that fails keeps everything as it was
    // The callback refuses to give up slot 4, so its owner stays and the callback's own status is
    // passed back.
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(102), 0), -7);
    g_closer.answer = 0;

    FMFree(5);
    g_closer.closed.clear();
    // A freed slot is taken before any eviction, so no owner is closed.
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(103), 0), 5);
    EXPECT_TRUE(g_closer.closed.empty());
    EXPECT_EQ(FMExit(), 0);
    // All 30 slots are occupied again, and FMExit closes the pinned slot 0 as well.
    EXPECT_EQ(g_closer.closed.size(), 30u);
    g_closer.closed.clear();
}

TEST(TempFileSlots, AllPinnedGivesNoFreeSlot) {
    ASSERT_EQ(FMInit(2), 0);
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(1), 1), 0);
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(2), 1), 1);
    EXPECT_EQ(FMGetFree(CloseOwner, Owner(3), 0), -5002);
    FMInc(7);  // out of range: nothing happens
    EXPECT_EQ(FMExit(), 0);
    g_closer.closed.clear();
}

}  // namespace
