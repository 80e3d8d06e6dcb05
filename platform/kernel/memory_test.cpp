/*
 * Exercises the Global and Local memory functions through their public interface: handles,
 * contents, lock counts, flags and reported errors. Most tests write a seeded byte pattern, resize
 * or misuse the block, then check which bytes survived and which were zeroed. Where a move has to
 * happen for certain, a scoped hook makes the table relocate blocks it is permitted to move. The
 * hook and the block count are process-wide, so the tests restore the one and compare the other
 * with an earlier reading.
 */
#include "platform/win_error.h"
#include "platform/win_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

BYTE* LockBytes(HGLOBAL mem) { return static_cast<BYTE*>(GlobalLock(mem)); }

// Leaves the block's lock count as it found it. A failed ASSERT here ends only this helper, not
// the test that called it.
void Fill(HGLOBAL mem, size_t n, BYTE seed)
{
    BYTE* p = LockBytes(mem);
    ASSERT_NE(p, nullptr);
    // The cast wraps at 256, so the pattern repeats in longer blocks.
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<BYTE>(seed + i);
    GlobalUnlock(mem);
}

bool HasPattern(const BYTE* p, size_t n, BYTE seed)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != static_cast<BYTE>(seed + i))
            return false;
    return true;
}

bool AllZero(const BYTE* p, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Restoring in the destructor matters because a failed ASSERT returns early, and the setting would
// otherwise leak into later tests.
class AlwaysMoves {
public:
    AlwaysMoves() : previous_(platform::SetMemoryAlwaysMoves(true)) {}
    ~AlwaysMoves() { platform::SetMemoryAlwaysMoves(previous_); }

private:
    bool previous_;
};

}  // namespace

TEST(GlobalMemory, MoveableBlockKeepsHandleWhenItMoves)
{
    AlwaysMoves moves;
    HGLOBAL mem = GlobalAlloc(GHND, 64);
    ASSERT_NE(mem, nullptr);
    Fill(mem, 64, 7);
    // The address is kept only for comparison; once unlocked, the block may move.
    BYTE* before = LockBytes(mem);
    GlobalUnlock(mem);

    EXPECT_EQ(GlobalReAlloc(mem, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), mem);
    BYTE* after = LockBytes(mem);
    ASSERT_NE(after, nullptr);
    // Holds because of the hook: the new block is allocated before the old one is freed.
    EXPECT_NE(after, before);
    EXPECT_TRUE(HasPattern(after, 64, 7));
    EXPECT_TRUE(AllZero(after, 64, 100000));
    EXPECT_EQ(GlobalSize(mem), 100000u);
    EXPECT_EQ(GlobalHandle(after), mem);
    GlobalUnlock(mem);

    EXPECT_EQ(GlobalReAlloc(mem, 10, GMEM_MOVEABLE), mem);  // shrinking keeps the front
    after = LockBytes(mem);
    EXPECT_TRUE(HasPattern(after, 10, 7));
    EXPECT_EQ(GlobalSize(mem), 10u);
    GlobalUnlock(mem);
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

// Runs without the hook, so the resizes take the in-place and realloc paths.
TEST(GlobalMemory, GrowthWithoutHookStillZeroFillsAndKeepsContents)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 32);
    Fill(mem, 32, 3);
    // Shrink and grow again in place: the bytes past the small size must be
    // zeroed, not left from before.
    ASSERT_EQ(GlobalReAlloc(mem, 8, GMEM_MOVEABLE), mem);
    // The block still has room for 32 bytes, and byte 8 still holds 11 (seed 3 + 8) until this
    // call clears it.
    ASSERT_EQ(GlobalReAlloc(mem, 32, GMEM_MOVEABLE | GMEM_ZEROINIT), mem);
    BYTE* p = LockBytes(mem);
    EXPECT_TRUE(HasPattern(p, 8, 3));
    EXPECT_TRUE(AllZero(p, 8, 32));
    GlobalUnlock(mem);
    // Far beyond the 32 bytes held, so this one goes through realloc. It clears from byte 32 on;
    // bytes 8 to 31 were cleared by the call before.
    ASSERT_EQ(GlobalReAlloc(mem, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), mem);
    p = LockBytes(mem);
    EXPECT_TRUE(HasPattern(p, 8, 3));
    EXPECT_TRUE(AllZero(p, 8, 1 << 20));
    GlobalUnlock(mem);
    GlobalFree(mem);
}

TEST(GlobalMemory, HandlesAreNonzero32BitIdsThatSurviveAStoredField)
{
    struct StoredLayout {
        uint32_t handle;
        uint32_t other;
    };
    // Only the 32-bit form of each handle is kept, so the second loop depends on the round trip
    // through HandleToU32 and U32ToHandle.
    std::vector<StoredLayout> stored;
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 500; ++i) {
        // Alternates moveable and fixed blocks, both zero-filled, with sizes from 4 to 503 bytes.
        UINT flags = (i % 2) ? GHND : GPTR;
        HGLOBAL mem = GlobalAlloc(flags, 4 + i);
        ASSERT_NE(mem, nullptr);
        ASSERT_LE(reinterpret_cast<uintptr_t>(mem), UINT32_MAX);
        stored.push_back({HandleToU32(mem), i});
        // No block is freed in this loop, so a repeated id would mean two live blocks sharing a
        // handle.
        EXPECT_TRUE(seen.insert(stored.back().handle).second) << "id handed out twice";
    }
    for (const StoredLayout& s : stored) {
        HGLOBAL mem = U32ToHandle(s.handle);
        EXPECT_EQ(GlobalSize(mem), 4 + s.other);
        auto p = LockBytes(mem);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, 0, 4 + s.other));
        GlobalUnlock(mem);
        EXPECT_EQ(GlobalFree(mem), nullptr);
    }
}

TEST(GlobalMemory, HandleFromAddress)
{
    for (UINT flags : {UINT{GMEM_FIXED}, UINT{GMEM_MOVEABLE}}) {
        HGLOBAL mem = GlobalAlloc(flags, 40);
        BYTE* p = LockBytes(mem);
        EXPECT_EQ(GlobalHandle(p), mem);
        SetLastError(0);
        // An offset of 16 keeps the address aligned, so the refusal has to come from the prefix or
        // the table, not from the alignment check.
        EXPECT_EQ(GlobalHandle(p + 16), nullptr);  // not the start of a block
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        GlobalUnlock(mem);
        GlobalFree(mem);
    }
    void* foreign = std::malloc(64);
    EXPECT_EQ(GlobalHandle(foreign), nullptr);
    std::free(foreign);
    EXPECT_EQ(GlobalHandle(nullptr), nullptr);

    AlwaysMoves moves;
    HGLOBAL mem = GlobalAlloc(GHND, 16);
    BYTE* old = LockBytes(mem);
    GlobalUnlock(mem);
    ASSERT_EQ(GlobalReAlloc(mem, 32, GMEM_MOVEABLE), mem);
    BYTE* now = LockBytes(mem);
    EXPECT_EQ(GlobalHandle(now), mem);
    // The old address is refused because the table compares it with where the block's data is now.
    EXPECT_EQ(GlobalHandle(old), nullptr) << "a stale address must not lead to the block";
    GlobalUnlock(mem);
    GlobalFree(mem);
}

TEST(GlobalMemory, BadAndStaleHandlesAreRefusedWithoutHarm)
{
    HGLOBAL freed = GlobalAlloc(GHND, 8);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    // Freed slots are reused last-freed first. The new handle then differs from the old one only
    // in its generation.
    HGLOBAL reused = GlobalAlloc(GHND, 8);  // likely takes the freed slot
    Fill(reused, 8, 1);

    // In turn: null, a stale generation, two indexes far past the end of the table, and a value
    // wider than 32 bits.
    for (HGLOBAL bad : {HGLOBAL{}, freed, U32ToHandle(0x00FFFFFE), U32ToHandle(0xFFFFFFFF),
                        reinterpret_cast<HGLOBAL>(uintptr_t{0x123456789})}) {
        SetLastError(0);
        EXPECT_EQ(GlobalFree(bad), bad);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalFlags(bad), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalReAlloc(bad, 16, GMEM_MOVEABLE), nullptr);
        // Cleared again because FALSE alone could also mean the last lock was released; the error
        // decides.
        SetLastError(0);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    BYTE* p = LockBytes(reused);  // the double free left the new block alone
    EXPECT_TRUE(HasPattern(p, 8, 1));
    GlobalUnlock(reused);
    EXPECT_EQ(GlobalFree(reused), nullptr);
}

TEST(GlobalMemory, LockCountsAndUnlockResults)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 16);
    // The moveable flag is not reported, so only GMEM_DDESHARE remains.
    EXPECT_EQ(GlobalFlags(mem), static_cast<UINT>(GMEM_DDESHARE));
    GlobalLock(mem);
    GlobalLock(mem);
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalUnlock(mem));
    // Preset to an unrelated error to show that releasing the last lock actively sets
    // ERROR_SUCCESS.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GlobalUnlock(mem));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(GlobalUnlock(mem));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(mem);

    HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    EXPECT_NE(GlobalLock(fixed), nullptr);
    // Fixed blocks keep no count, so locking them leaves the low bits at zero and unlocking
    // returns TRUE.
    EXPECT_EQ(GlobalFlags(fixed) & GMEM_LOCKCOUNT, 0u);
    EXPECT_TRUE(GlobalUnlock(fixed));
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    HGLOBAL locked = GlobalAlloc(GHND, 16);  // freeing a locked block frees it
    GlobalLock(locked);
    EXPECT_EQ(GlobalFree(locked), nullptr);
    EXPECT_EQ(GlobalSize(locked), 0u);
}

// The hook is on throughout, so an address that stays the same shows that the table refused to
// move the block, not that it had no need to.
TEST(GlobalMemory, LockedAndFixedBlocksMoveOnlyWhenAllowed)
{
    AlwaysMoves moves;
    struct Case {
        UINT allocFlags;
        bool lockFirst;
    };
    for (Case c : {Case{GMEM_MOVEABLE, true}, Case{GMEM_FIXED, false}}) {
        SCOPED_TRACE(c.allocFlags);
        HGLOBAL mem = GlobalAlloc(c.allocFlags, 64);
        Fill(mem, 64, 9);
        // In the locked case this lock is held until the block is freed; later LockBytes and
        // GlobalUnlock pairs go from 1 to 2 and back.
        BYTE* p = LockBytes(mem);
        if (!c.lockFirst)
            GlobalUnlock(mem);

        ASSERT_EQ(GlobalReAlloc(mem, 16, 0), mem);  // shrinks in place
        EXPECT_EQ(LockBytes(mem), p);
        GlobalUnlock(mem);
        // The capacity is still 64 after the shrink, so growing back fits exactly.
        ASSERT_EQ(GlobalReAlloc(mem, 64, 0), mem);  // grows back within its memory
        EXPECT_EQ(LockBytes(mem), p);
        GlobalUnlock(mem);

        SetLastError(0);
        // 4096 exceeds the capacity and the flags permit no move, so the call fails and the size
        // stays 64.
        EXPECT_EQ(GlobalReAlloc(mem, 4096, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(GlobalSize(mem), 64u);
        EXPECT_TRUE(HasPattern(p, 16, 9));

        ASSERT_EQ(GlobalReAlloc(mem, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), mem);
        BYTE* moved = LockBytes(mem);
        EXPECT_NE(moved, p);
        EXPECT_TRUE(HasPattern(moved, 16, 9));
        // Starts at 64, the size before this call. Bytes 16 to 63 came back without GMEM_ZEROINIT,
        // so nothing is promised about them.
        EXPECT_TRUE(AllZero(moved, 64, 4096));
        GlobalUnlock(mem);
        GlobalFree(mem);
    }
}

TEST(GlobalMemory, DiscardAndRevive)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 0);  // a moveable block of 0 bytes starts discarded
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalFlags(mem) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalLock(mem), nullptr);

    ASSERT_EQ(GlobalReAlloc(mem, 24, GMEM_MOVEABLE | GMEM_ZEROINIT), mem);
    // Zero means no locks, no longer discarded, and no kept flag that is reported.
    EXPECT_EQ(GlobalFlags(mem), 0u);
    BYTE* p = LockBytes(mem);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 0, 24));
    GlobalUnlock(mem);

    EXPECT_EQ(GlobalDiscard(mem), mem);
    EXPECT_EQ(GlobalSize(mem), 0u);
    EXPECT_EQ(GlobalLock(mem), nullptr);
    // A discarded block still owns its handle, so it must be freed like any other.
    EXPECT_EQ(GlobalFree(mem), nullptr);

    HGLOBAL locked = GlobalAlloc(GHND, 24);  // a locked block is not discarded
    GlobalLock(locked);
    // With a lock held, size 0 shrinks the block in place instead of releasing its memory.
    EXPECT_EQ(GlobalReAlloc(locked, 0, 0), locked);
    EXPECT_EQ(GlobalFlags(locked) & GMEM_DISCARDED, 0u);
    GlobalFree(locked);
}

TEST(GlobalMemory, ModifyTurnsAFixedBlockMoveable)
{
    HGLOBAL mem = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_EQ(GlobalReAlloc(mem, 999, GMEM_MODIFY | GMEM_MOVEABLE), mem);
    EXPECT_EQ(GlobalSize(mem), 16u);  // the size is ignored
    GlobalLock(mem);
    // A count of 1 proves the change, since a fixed block would still show 0.
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 1u);
    GlobalUnlock(mem);
    GlobalFree(mem);
}

TEST(GlobalMemory, ExhaustedMemoryReportsAndKeepsTheBlock)
{
    SetLastError(0);
    // Above the table's size limit, so it is refused without asking the allocator and the result
    // does not depend on the machine's memory.
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX / 2), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    HGLOBAL mem = GlobalAlloc(GHND, 16);
    Fill(mem, 16, 5);
    SetLastError(0);
    EXPECT_EQ(GlobalReAlloc(mem, SIZE_MAX / 2, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // A refused resize must leave size and contents as they were.
    EXPECT_EQ(GlobalSize(mem), 16u);
    BYTE* p = LockBytes(mem);
    EXPECT_TRUE(HasPattern(p, 16, 5));
    GlobalUnlock(mem);
    GlobalFree(mem);
}

TEST(LocalMemory, SharesTheTableAndMapsItsFlags)
{
    // Read first because other code in the process may hold blocks of its own.
    size_t before = platform::LiveMemoryBlockCount();
    HLOCAL mem = LocalAlloc(LHND | LMEM_DISCARDABLE, 12);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before + 1);
    auto p = static_cast<BYTE*>(LocalLock(mem));
    EXPECT_TRUE(AllZero(p, 0, 12));
    EXPECT_EQ(LocalHandle(p), mem);
    // The 1 is the lock count from LocalLock above; the discardable flag has come back in its
    // local form.
    EXPECT_EQ(LocalFlags(mem), static_cast<UINT>(LMEM_DISCARDABLE | 1));
    // FALSE is the expected result here: it releases the only lock.
    EXPECT_FALSE(LocalUnlock(mem));
    EXPECT_EQ(LocalReAlloc(mem, 48, LMEM_MOVEABLE | LMEM_ZEROINIT), mem);
    EXPECT_EQ(LocalSize(mem), 48u);
    EXPECT_EQ(GlobalSize(mem), 48u);
    EXPECT_EQ(LocalFree(mem), nullptr);
    // A second free fails and returns the handle, and must not lower the live count again.
    EXPECT_EQ(LocalFree(mem), mem);
    EXPECT_EQ(LocalFlags(mem), static_cast<UINT>(LMEM_INVALID_HANDLE));
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
}
