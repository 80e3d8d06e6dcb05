/*
 * Exercises the memory pool calls from outside, for general pools (MemPoolInit) and fixed-size
 * pools (MemPoolInitFS). The tests create their own pools and free them at the end, so no pool is
 * carried from one test to the next. Most checks rest on fill patterns: a block is filled with a
 * known byte or text and read back later, which shows zero fill, kept contents, and blocks that do
 * not overlap. The counts and sizes a pool reports are compared with what the test itself
 * allocated and freed.
 */
#include "platform/mempool.h"
#include "platform/win_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stops at the first byte that differs; a length of 0 gives true.
bool AllBytesAre(const void* block, size_t n, unsigned char value)
{
    auto p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value)
            return false;
    return true;
}

// The name goes into SCOPED_TRACE, so a failure in the shared loop tells which kind of pool it
// came from. `make` is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct PoolKind {
    const char* name;
    MEM_POOL (*make)();
};

// The fixed block size of 48 matches the 48-byte requests of the test below; a larger request
// would get null from that pool.
const PoolKind kPoolKinds[] = {
    {"general", [] { return MemPoolInit(MEM_POOL_SERIALIZE); }},
    {"fixed-size", [] { return MemPoolInitFS(48, 4, 0); }},
};

}  // namespace

TEST(MemPool, ZeroFillEvenWhereMemoryWasUsedBefore)
{
    for (const PoolKind& kind : kPoolKinds) {
        SCOPED_TRACE(kind.name);
        MEM_POOL pool = kind.make();
        ASSERT_NE(pool, nullptr);
        std::vector<void*> used;
        // Eight blocks at four a chunk spread the fixed-size pool over two chunks, so reuse is
        // tested in more than one.
        for (int i = 0; i < 8; ++i) {
            void* block = MemAllocPtr(pool, 48, 0);
            std::memset(block, 0xAB, 48);
            used.push_back(block);
        }
        // The blocks go back before the next round, so the pool can hand out memory that still
        // holds 0xAB. Memory fresh from the system is often zero already and would prove nothing.
        for (void* block : used)
            EXPECT_TRUE(MemFreePtr(block));
        for (int i = 0; i < 8; ++i) {
            void* block = MemAllocPtr(pool, 48, MEM_ZEROINIT);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(AllBytesAre(block, 48, 0));
        }
        EXPECT_TRUE(MemPoolFree(pool));
    }
}

TEST(MemPool, EveryBlockKnowsItsPool)
{
    MEM_POOL a = MemPoolInit(MEM_POOL_SERIALIZE);
    MEM_POOL b = MemPoolInit(0);
    MEM_POOL fixed = MemPoolInitFS(24, 800, 2);
    void* inA = MemAllocPtr(a, 10, 0);
    void* inB = MemAllocPtr(b, 1000, 0);
    void* inFixed = MemAllocFS(fixed);
    EXPECT_EQ(MemPoolOfPtr(inA), a);
    EXPECT_EQ(MemPoolOfPtr(inB), b);
    EXPECT_EQ(MemPoolOfPtr(inFixed), fixed);
    EXPECT_EQ(MemSizePtr(inFixed), 24u);

    void* plain = std::malloc(32);
    HGLOBAL mem = GlobalAlloc(GHND, 32);
    void* global = GlobalLock(mem);
    // The cast gives the three list elements one type; a bare nullptr among void pointers would
    // not compile here. None of the three came from a pool, so lookup, size and free must refuse
    // them, and the real owners release them afterwards.
    for (void* foreign : {plain, global, static_cast<void*>(nullptr)}) {
        EXPECT_EQ(MemPoolOfPtr(foreign), nullptr);
        EXPECT_EQ(MemSizePtr(foreign), MEM_ERROR_RET);
        EXPECT_FALSE(MemFreePtr(foreign));
    }
    GlobalUnlock(mem);
    GlobalFree(mem);
    std::free(plain);

    EXPECT_TRUE(MemFreePtr(inA));
    // Freeing a block of one pool must leave the lookup of another pool's block as it was.
    EXPECT_EQ(MemPoolOfPtr(inFixed), fixed);
    EXPECT_TRUE(MemFreePtr(inFixed));
    EXPECT_FALSE(MemFreePtr(inFixed)) << "double free must be refused";
    EXPECT_EQ(MemPoolOfPtr(inFixed), nullptr);
    EXPECT_EQ(MemPoolCount(fixed), 0u);
    for (MEM_POOL pool : {a, b, fixed})
        EXPECT_TRUE(MemPoolFree(pool));
}

TEST(MemPool, FreeingAPoolFreesAllItsBlocksAndNothingElse)
{
    MEM_POOL doomed = MemPoolInit(MEM_POOL_SERIALIZE);
    MEM_POOL kept = MemPoolInit(MEM_POOL_SERIALIZE);
    // The sizes run from 1 to 200 and start again: i = 199 asks for 200 bytes, i = 200 for 1.
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(MemAllocPtr(doomed, 1 + i % 200, MEM_ZEROINIT), nullptr);
    auto survivor = static_cast<char*>(MemAllocPtr(kept, 6, 0));
    std::strcpy(survivor, "alive");
    EXPECT_EQ(MemPoolCount(doomed), 1000u);
    // Made the default so that the checks below can see the default cleared along with its pool.
    MemSetDefaultPool(doomed);

    EXPECT_TRUE(MemPoolFree(doomed));  // leak checks of the sanitizer build see any block left
    EXPECT_EQ(MemDefaultPool(), nullptr);
    // The dead handle is passed on purpose: the calls must recognise it and answer FALSE, null or
    // MEM_ERROR_RET.
    EXPECT_FALSE(MemPoolFree(doomed));
    EXPECT_EQ(MemAllocPtr(doomed, 8, 0), nullptr);
    EXPECT_EQ(MemPoolCount(doomed), MEM_ERROR_RET);
    EXPECT_STREQ(survivor, "alive");
    EXPECT_EQ(MemPoolOfPtr(survivor), kept);
    EXPECT_TRUE(MemPoolFree(kept));
}

TEST(MemPool, ReallocationKeepsContentsAndZeroFillsGrowth)
{
    MEM_POOL pool = MemPoolInit(MEM_POOL_SERIALIZE);
    auto block = static_cast<unsigned char*>(MemAllocPtr(pool, 16, 0));
    std::memset(block, 0x5A, 16);
    // MEM_ZEROINIT applies to the growth alone: bytes 0 to 15 keep 0x5A, and the 99984 after them
    // must be zero.
    block = static_cast<unsigned char*>(MemReAllocPtr(block, 100000, MEM_ZEROINIT));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 16, 0x5A));
    EXPECT_TRUE(AllBytesAre(block + 16, 100000 - 16, 0));
    EXPECT_EQ(MemSizePtr(block), 100000u);
    EXPECT_EQ(MemPoolOfPtr(block), pool);
    // The pool holds one block, so its size equals the bytes last asked for: 100000 here, 8 after
    // the shrink.
    EXPECT_EQ(MemPoolSize(pool), 100000u);
    block = static_cast<unsigned char*>(MemReAllocPtr(block, 8, 0));
    EXPECT_TRUE(AllBytesAre(block, 8, 0x5A));
    EXPECT_EQ(MemPoolSize(pool), 8u);
    EXPECT_EQ(MemAllocPtr(pool, SIZE_MAX / 2, 0), nullptr);
    // Adding more than 8 bytes of overhead to this size would wrap round to a tiny number, so the
    // request has to fail rather than succeed with too little memory.
    EXPECT_EQ(MemReAllocPtr(block, SIZE_MAX - 8, 0), nullptr);
    EXPECT_EQ(MemSizePtr(block), 8u);  // the failed call left it alone
    EXPECT_TRUE(MemPoolFree(pool));

    MEM_POOL fixed = MemPoolInitFS(32, 4, 0);
    auto small = static_cast<unsigned char*>(MemAllocPtr(fixed, 8, 0));
    std::memset(small, 0x11, 8);
    // Growing from 8 to 32 stays within the pool's block size, so the address must not change.
    EXPECT_EQ(MemReAllocPtr(small, 32, MEM_ZEROINIT), small);
    EXPECT_TRUE(AllBytesAre(small, 8, 0x11));
    EXPECT_TRUE(AllBytesAre(small + 8, 24, 0));
    EXPECT_EQ(MemReAllocPtr(small, 33, 0), nullptr);  // beyond the pool's block size
    EXPECT_EQ(MemSizePtr(small), 32u);
    EXPECT_EQ(MemAllocPtr(fixed, 33, 0), nullptr);
    EXPECT_TRUE(MemPoolFree(fixed));
    // Block size times block count exceeds size_t in both calls, and a wrapped product must not
    // yield a pool.
    EXPECT_EQ(MemPoolInitFS(SIZE_MAX / 2, 4, 0), nullptr);
    EXPECT_EQ(MemPoolInitFS(1 << 20, SIZE_MAX / 4, 0), nullptr);
}

TEST(MemPool, ShrinkReturnsEmptyChunksAndKeepsLiveBlocks)
{
    MEM_POOL pool = MemPoolInitFS(40, 4, 0);
    std::vector<char*> blocks;
    for (int i = 0; i < 12; ++i) {  // three chunks of four
        auto block = static_cast<char*>(MemAllocFS(pool));
        std::snprintf(block, 40, "block %d", i);
        blocks.push_back(block);
    }
    size_t full = MemPoolShrink(pool);
    for (int i = 4; i < 12; ++i)  // the last two chunks empty out
        EXPECT_TRUE(MemFreePtr(blocks[i]));
    size_t shrunk = MemPoolShrink(pool);
    // One chunk of the three is left, the one holding blocks 0 to 3, so the pool keeps a third of
    // its former size.
    EXPECT_EQ(shrunk * 3, full);

    // Insertion fails for an address already in the set, which is how a block handed out twice is
    // caught. Six new blocks do not fit in what is left of one chunk, so the pool also has to grow
    // again.
    std::set<void*> live(blocks.begin(), blocks.begin() + 4);
    for (int i = 0; i < 6; ++i) {  // the free list still works after shrinking
        auto block = static_cast<char*>(MemAllocFS(pool));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(live.insert(block).second) << "a live block was handed out again";
        std::memset(block, 0, 40);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(blocks[i]), "block " + std::to_string(i));
    EXPECT_EQ(MemPoolCount(pool), 10u);
    EXPECT_EQ(MemPoolShrink(nullptr), MEM_ERROR_RET);
    EXPECT_TRUE(MemPoolFree(pool));
}

TEST(MemPool, ThreadsShareOnePool)
{
    MEM_POOL pool = MemPoolInit(MEM_POOL_SERIALIZE);
    MEM_POOL fixed = MemPoolInitFS(16, 8, 0);
    // The threads fill their blocks with their own number, 1 to 6, so a write by another thread
    // shows up as a wrong byte.
    auto work = [&](int t) {
        std::vector<void*> mine;
        for (int i = 0; i < 2000; ++i) {
            void* block = (i % 2) ? MemAllocPtr(pool, 8 + i % 50, 0) : MemAllocFS(fixed);
            std::memset(block, t, 8);
            mine.push_back(block);
            // The eleventh block pushes out the oldest, so allocating and freeing stay interleaved
            // across the threads instead of running in two phases.
            if (mine.size() > 10) {
                void* old = mine.front();
                mine.erase(mine.begin());
                if (!AllBytesAre(old, 8, static_cast<unsigned char>(t)) || !MemFreePtr(old))
                    ADD_FAILURE() << "block damaged or not freed";
            }
        }
        for (void* block : mine)
            MemFreePtr(block);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 6; ++t)
        threads.emplace_back(work, t);
    for (auto& thread : threads)
        thread.join();
    // Read after the joins, when no thread can change the counts any more.
    EXPECT_EQ(MemPoolCount(pool), 0u);
    EXPECT_EQ(MemPoolCount(fixed), 0u);
    EXPECT_EQ(MemPoolSize(pool), 0u);
    EXPECT_TRUE(MemPoolFree(pool));
    EXPECT_TRUE(MemPoolFree(fixed));
}
