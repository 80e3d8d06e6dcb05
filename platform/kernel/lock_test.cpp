/*
 * Exercises byte-range locks through two handles on the same ten-byte file, a_ usually holding a
 * lock and b_ running into it. The tests cover which ranges conflict, how locks are released, and
 * how reads and writes react to them. One test repeats the conflict from a child process, and
 * another checks that a lock on the whole file leaves the share modes usable.
 */
#include "file_test_support.h"
#include "platform/file_locks.h"

namespace {

constexpr DWORD kIndexArea = 0xF1000000;  // far beyond the end of the file

// Both handles are opened with full sharing, so refusals in the tests come from locks and not from
// share modes.
class LockTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        WriteText("t.dbf", "0123456789");
        a_ = OpenShared();
        b_ = OpenShared();
        ASSERT_NE(a_, INVALID_HANDLE_VALUE);
        ASSERT_NE(b_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        // The handles are closed before the base class deletes the folder they point into.
        CloseHandle(a_);
        CloseHandle(b_);
        TempFolderTest::TearDown();
    }
    HANDLE OpenShared() const
    {
        return Open("t.dbf", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }

    HANDLE a_ = INVALID_HANDLE_VALUE;
    HANDLE b_ = INVALID_HANDLE_VALUE;
};

TEST_F(LockTest, TwoHandlesOfOneProcessConflict)
{
    // The lock covers kIndexArea + 0 to + 31. In the cases below + 31 is its last byte and + 32
    // the first free one, while two bytes from - 1 reach into its first byte.
    ASSERT_TRUE(LockFile(a_, kIndexArea, 0, 32, 0));
    struct {
        DWORD offset, length;
        bool granted;
    } cases[] = {
        {kIndexArea, 1, false},
        {kIndexArea + 31, 1, false},
        {kIndexArea - 1, 2, false},
        {kIndexArea + 32, 1, true},
        {kIndexArea - 1, 1, true},
        {kIndexArea, 0, true},  // zero length: granted at once
    };
    // Granted locks stay with b_ until teardown, so a new case that expects success must not
    // overlap an earlier granted one.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << "+" << c.length);
        EXPECT_EQ(LockFile(b_, c.offset, 0, c.length, 0) != FALSE, c.granted);
        if (!c.granted) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
        }
    }
    // The holder's own overlapping request is refused as well.
    EXPECT_FALSE(LockFile(a_, kIndexArea + 4, 0, 1, 0));
    // The host would not refuse this, since locks of one open file description do not conflict
    // with each other; LockFile finds the overlap in the handle's own list.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
}

TEST_F(LockTest, UnlockNeedsTheExactRange)
{
    ASSERT_TRUE(LockFile(a_, kIndexArea, 0, 32, 0));
    // A lock cannot be released in part. The refused call leaves all 32 bytes locked, which the
    // attempt on + 8 below confirms.
    EXPECT_FALSE(UnlockFile(a_, kIndexArea, 0, 1, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_FALSE(UnlockFile(b_, kIndexArea, 0, 32, 0));  // not the holder
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_FALSE(LockFile(b_, kIndexArea + 8, 0, 1, 0));
    ASSERT_TRUE(UnlockFile(a_, kIndexArea, 0, 32, 0));
    EXPECT_TRUE(LockFile(b_, kIndexArea + 8, 0, 1, 0));
    EXPECT_FALSE(UnlockFile(a_, kIndexArea, 0, 32, 0));  // already released
}

TEST_F(LockTest, CloseReleasesLocks)
{
    ASSERT_TRUE(LockFile(a_, 0xEFFFFFFE - 5, 0, 1, 0));
    EXPECT_FALSE(LockFile(b_, 0xEFFFFFFE - 5, 0, 1, 0));
    CloseHandle(a_);
    // TearDown closes a_ again, so the stale handle value must not remain in it.
    a_ = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(LockFile(b_, 0xEFFFFFFE - 5, 0, 1, 0));
}

TEST_F(LockTest, ReadsAndWritesOfOtherHandlesStopAtALock)
{
    ASSERT_TRUE(LockFile(a_, 4, 0, 2, 0));
    char buf[10];
    DWORD n = 0;
    // The ten bytes asked for include the locked bytes 4 and 5. The refused read must also leave
    // the position at 0, as the next two calls expect to read bytes 0-3 and then write at byte 4.
    EXPECT_FALSE(ReadFile(b_, buf, 10, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_TRUE(ReadFile(b_, buf, 4, &n, nullptr));  // bytes 0-3 are free
    EXPECT_EQ(n, 4u);
    EXPECT_FALSE(WriteFile(b_, "x", 1, &n, nullptr));  // byte 4
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_TRUE(ReadFile(a_, buf, 10, &n, nullptr));  // the holder reads on
    EXPECT_EQ(n, 10u);
}

TEST_F(LockTest, AHandleThatKeepsLocksAsSignalsReadsAndWritesPastThem)
{
    ASSERT_TRUE(LockFile(a_, 4, 0, 2, 0));
    ASSERT_TRUE(platform::KeepLocksAsSignals(b_));
    char buf[10];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(b_, buf, 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // The read moved the position to 10; going back to 4 puts the write inside the locked range.
    ASSERT_EQ(SetFilePointer(b_, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_TRUE(WriteFile(b_, "x", 1, &n, nullptr));  // byte 4
    // Its own requests still meet the other handle's lock, and a handle that
    // did not ask stops at it as before.
    EXPECT_FALSE(LockFile(b_, 5, 0, 1, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    // The setting belongs to a handle, not to the file, so a newly opened one starts without it.
    HANDLE c = OpenShared();
    EXPECT_FALSE(ReadFile(c, buf, 10, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    CloseHandle(c);
    EXPECT_FALSE(platform::KeepLocksAsSignals(INVALID_HANDLE_VALUE));
}

TEST_F(LockTest, LocksAcrossProcesses)
{
    const DWORD record5 = 0xEFFFFFFE - 5;
    ASSERT_TRUE(LockFile(a_, record5, 0, 1, 0));
    EXPECT_EQ(InChild([&] {
                  // The child needs a handle of its own: the copy of a_ it gets from fork shares
                  // the parent's open file description, and with it the lock.
                  HANDLE h = OpenShared();
                  if (LockFile(h, record5 - 1, 0, 1, 0) == FALSE)
                      return 100;  // record 6 must be free
                  // The error travels back as the exit status, which holds values up to 255;
                  // ERROR_LOCK_VIOLATION, 33, fits.
                  return LockFile(h, record5, 0, 1, 0) ? 0 : int(GetLastError());
              }),
              int(ERROR_LOCK_VIOLATION));
}

TEST_F(LockTest, WholeFileLockLeavesShareModesWorking)
{
    // The request is cut off below the range reserved for share modes, which is why opening the
    // file afterwards still works. The probe on the next line lies beyond 4 GiB, as its high half
    // is 0x100.
    ASSERT_TRUE(LockFile(a_, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_FALSE(LockFile(b_, 0x12345678, 0x100, 1, 0));
    HANDLE third = OpenShared();  // sharing still allows it
    EXPECT_NE(third, INVALID_HANDLE_VALUE);
    CloseHandle(third);
    EXPECT_EQ(Open("t.dbf", GENERIC_READ, 0), INVALID_HANDLE_VALUE);  // and still refuses this
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The original length has to be passed, not the shortened one, because the handle's list
    // records the range as requested.
    EXPECT_TRUE(UnlockFile(a_, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_TRUE(LockFile(b_, 0x12345678, 0x100, 1, 0));
}

TEST_F(LockTest, ReadOnlyHandlesLockToo)
{
    CloseHandle(b_);
    b_ = Open("t.dbf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(LockFile(b_, kIndexArea, 0, 1, 0));
    // The other handle may hold a host lock of either type, read or write; a request for a write
    // lock collides with both.
    EXPECT_FALSE(LockFile(a_, kIndexArea, 0, 1, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
}

}  // namespace
