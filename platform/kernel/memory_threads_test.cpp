/*
 * Stresses the memory table from eight threads that allocate, resize, hand over and free blocks at
 * once. Each handle belongs to one thread at a time; a mutex-guarded list passes some of them on,
 * so blocks are often freed by a thread that did not allocate them. Stamps written into the blocks
 * expose mix-ups, and the live count must end where it began.
 */
#include "platform/win_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Each block is filled with its own id; two live blocks sharing an id, or a
// block moving under another thread's feet, shows up as a wrong fill.
void Stamp(HGLOBAL mem)
{
    auto p = static_cast<uint32_t*>(GlobalLock(mem));
    size_t words = GlobalSize(mem) / sizeof(uint32_t);
    for (size_t i = 0; i < words; ++i)
        p[i] = HandleToU32(mem);
    GlobalUnlock(mem);
}

// Reports a failed lock as damage too, so a lost handle counts as a failure.
bool StampIntact(HGLOBAL mem)
{
    auto p = static_cast<uint32_t*>(GlobalLock(mem));
    if (!p)
        return false;
    size_t words = GlobalSize(mem) / sizeof(uint32_t);
    bool intact = true;
    for (size_t i = 0; i < words && intact; ++i)
        intact = p[i] == HandleToU32(mem);
    GlobalUnlock(mem);
    return intact;
}

}  // namespace

TEST(GlobalMemoryThreads, ManyThreadsAllocateResizeAndFreeEachOthersBlocks)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    size_t before = platform::LiveMemoryBlockCount();
    std::mutex exchangeMutex;
    std::vector<HGLOBAL> exchange;  // blocks handed to whichever thread comes next
    // One counter per thread, read only after the joins, so no lock is needed.
    std::vector<int> failures(kThreads, 0);

    auto work = [&](int t) {
        // Seeding with the thread number gives each thread its own repeatable sequence of random
        // numbers.
        std::mt19937 random(t);
        std::vector<HGLOBAL> mine;
        for (int round = 0; round < kRounds; ++round) {
            // 4 to 256 bytes in multiples of 4, so the stamp covers the whole block.
            HGLOBAL mem = GlobalAlloc(GHND, 4 * (1 + random() % 64));
            if (!mem) {
                ++failures[t];
                continue;
            }
            Stamp(mem);
            mine.push_back(mem);
            if (random() % 3 == 0) {
                HGLOBAL grow = mine[random() % mine.size()];
                // May shrink as well as grow; either way the handle must not change.
                if (GlobalReAlloc(grow, 4 * (1 + random() % 256), GMEM_MOVEABLE) != grow)
                    ++failures[t];
                // Stamped again because bytes gained without GMEM_ZEROINIT have no defined
                // content.
                Stamp(grow);
            }
            if (mine.size() > 20) {
                std::lock_guard lock(exchangeMutex);
                exchange.push_back(mine.front());
                mine.erase(mine.begin());
                if (exchange.size() > 10) {
                    mine.push_back(exchange.front());
                    exchange.erase(exchange.begin());
                }
            }
            if (mine.size() > 15) {
                HGLOBAL victim = mine[random() % mine.size()];
                // Removed from the list before the free, so this thread cannot pick the handle
                // again.
                std::erase(mine, victim);
                if (!StampIntact(victim) || GlobalFree(victim) != nullptr)
                    ++failures[t];
            }
        }
        for (HGLOBAL mem : mine)
            if (!StampIntact(mem) || GlobalFree(mem) != nullptr)
                ++failures[t];
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (auto& thread : threads)
        thread.join();
    // Up to 10 blocks can remain in the exchange; they are freed here so that the final count
    // balances.
    for (HGLOBAL mem : exchange) {
        EXPECT_TRUE(StampIntact(mem));
        EXPECT_EQ(GlobalFree(mem), nullptr);
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
}
