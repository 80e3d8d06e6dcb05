// Lock ranges of the three schemes and conflicts with another lock owner.
#include "driver_fixture.h"
#include "driver_state.h"
#include "locks.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

using namespace lqdbf;

// Works out the ranges by hand for a 97-byte header and 20-byte records. The dBASE III scheme
// locks the record's own bytes: record 3 starts at 97 + 2 * 20 = 137. The dBASE IV and compound
// index FoxPro schemes lock one byte per record, counting down from a high offset.
TEST(LockRanges, OffsetsOfEachScheme) {
    const uint32_t h = 97, r = 20;
    EXPECT_EQ(RecordRange(kSchemeDbase3, h, r, 3).offset, 97u + 40);
    EXPECT_EQ(RecordRange(kSchemeDbase3, h, r, 3).length, 20u);
    EXPECT_EQ(RecordRange(kSchemeDbase4, h, r, 5).offset, 0xEFFFFFFEull - 5);
    EXPECT_EQ(RecordRange(kSchemeDbase4, h, r, 5).length, 1u);
    EXPECT_EQ(RecordRange(kSchemeFox, h, r, 1).offset, 0x40000000ull + h);
    EXPECT_EQ(RecordRange(kSchemeFoxCdx, h, r, 1).offset, 0x7FFFFFFEull - 1);
    const SchemeRanges d3 = RangesOf(kSchemeDbase3, h, r);
    EXPECT_EQ(d3.file.offset, 0x0FFFFFFFu);
    EXPECT_EQ(d3.allRecords.offset, h);
    // The range for all records ends just before the file lock byte at 0x0FFFFFFF, so the two do
    // not overlap.
    EXPECT_EQ(d3.allRecords.length, 0x0FFFFFFFull - h);
    const SchemeRanges d4 = RangesOf(kSchemeDbase4, h, r);
    EXPECT_EQ(d4.file.length, 2u);
    EXPECT_EQ(d4.append.offset, 0xEFFFFFFFu);
    EXPECT_EQ(d4.allRecords.offset, 0xB46535FEu);
    EXPECT_EQ(RangesOf(kSchemeFox, h, r).edit.length, 0u);
    const SchemeRanges cdx = RangesOf(kSchemeFoxCdx, h, r);
    // Each record costs its 20 bytes plus one lock byte below 0x7FFFFFFF, so m is (2147483647 -
    // 97) / 21 = 102261121. The file lock covers the top m bytes and so meets the single bytes of
    // the record locks.
    const uint64_t m = (0x7FFFFFFFull - h) / (r + 1);
    EXPECT_EQ(cdx.file.offset, 0x7FFFFFFFull - m);
    EXPECT_EQ(cdx.file.length, m);
}

// Opens one file twice, through the driver and as the plain handle other_. Windows byte-range
// locks belong to a handle, so the two conflict inside one process just as two users would.
class Locks : public DriverTest {
protected:
    void OpenShared(const char* method) {
        DBLogin(1, method, 0, 0, 1, 0, 0, 0);
        image_.fields = {{"A", 'C', 4}};
        for (int i = 0; i < 8; ++i) image_.records.push_back(Record(image_, {"r"}));
        folder_.Write("shared.dbf", image_.Bytes());
        ASSERT_EQ(Open("shared.dbf", &h_), 0);
        ASSERT_EQ(IsLocal(h_), 0);
        other_ = CreateFileA(folder_.File("shared.dbf").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other_, INVALID_HANDLE_VALUE);
        // The dlock calls take no table argument; they work on the table selected here.
        SelectTable(h_);
    }
    void TearDown() override {
        // Closing the second handle also drops locks a test left on it, before the driver closes
        // its table.
        if (other_ != INVALID_HANDLE_VALUE) CloseHandle(other_);
        if (h_) CloseTable(h_);
        DriverTest::TearDown();
    }
    // Probes whether the driver holds a range: LockFile fails at once on a conflict, and a lock
    // that succeeds is released straight away so that the probe leaves nothing behind.
    bool OtherLocks(uint64_t offset, uint64_t length) {
        if (!LockFile(other_, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32), static_cast<DWORD>(length), 0))
            return false;
        UnlockFile(other_, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32), static_cast<DWORD>(length), 0);
        return true;
    }
    DbfImage image_;
    TableHandle* h_ = nullptr;
    HANDLE other_ = INVALID_HANDLE_VALUE;
};

TEST_F(Locks, Dbase4RecordLockWaitsThenFails) {
    OpenShared("DBASE4");
    ASSERT_TRUE(LockFile(other_, 0xEFFFFFFE - 5, 0, 1, 0));
    const DWORD start = GetTickCount();
    // Record 5 is held by the other handle, so this call waits and gives up. Record 6 has a byte
    // of its own and is free.
    EXPECT_EQ(dlockRec(5), kEngineLocked);
    EXPECT_GE(GetTickCount() - start, 800u);   // three tries, 300 ms apart
    EXPECT_EQ(dlockRec(6), 0);
    EXPECT_FALSE(OtherLocks(0xEFFFFFFE - 6, 1));
    EXPECT_EQ(UnlockRecord(h_), 0);
    EXPECT_TRUE(OtherLocks(0xEFFFFFFE - 6, 1));
    UnlockFile(other_, 0xEFFFFFFE - 5, 0, 1, 0);

    // ReadRecord with the lock flag keeps the record locked until UnlockRecord.
    space_.assign(h_->recordSize, 0);
    const uint32_t id[] = {3};
    uint32_t one[] = {1};
    ASSERT_EQ(ReadRecord(h_, one, id, h_->recordSize, Buffers(), 1), 0);
    EXPECT_FALSE(OtherLocks(0xEFFFFFFE - 3, 1));
    UnlockRecord(h_);
    EXPECT_TRUE(OtherLocks(0xEFFFFFFE - 3, 1));
}

// The bytes of record 1 are free, yet its lock must fail because another owner holds the file
// lock. The driver may not keep the record range after such a failure.
TEST_F(Locks, Dbase3FileLockOfAnotherBlocksRecordLocks) {
    OpenShared("DBASE3");
    ASSERT_TRUE(LockFile(other_, 0x0FFFFFFF, 0, 1, 0));
    EXPECT_EQ(dlockRec(1), kEngineLocked);
    EXPECT_TRUE(OtherLocks(image_.HeaderLength(), image_.RecordLength()));  // released again
    UnlockFile(other_, 0x0FFFFFFF, 0, 1, 0);
    EXPECT_EQ(dlockDB(true), 0);
    EXPECT_FALSE(OtherLocks(0x0FFFFFFF, 1));
    EXPECT_EQ(dunlockDB(), 0);
}

TEST_F(Locks, FoxProHasNoEditLockAndIndexReadLocksShareSlots) {
    OpenShared("FOXPRO");
    EXPECT_EQ(dlockEdit(true), 0);
    // The FoxPro scheme has an edit range of length 0: the call succeeds but no lock is noted.
    EXPECT_EQ(AsTable(h_)->lockFlags, 0u);
    // 31 of 32 read slots taken by another: the driver gets the last one.
    for (uint64_t s = 0; s < 31; ++s) ASSERT_TRUE(LockFile(other_, static_cast<DWORD>(kAllIndexesOffset + 32 + s), 0, 1, 0));
    int slot = 0;
    ASSERT_EQ(LockIndex(1, false, &slot), 0);
    EXPECT_EQ(slot, 32);
    // Locking all indexes needs the slots free of other owners, and 31 of them are taken.
    EXPECT_EQ(LockAllIndexes(), kEngineLocked);
    // The slot number from LockIndex must be handed back, and the slot released, before the other
    // handle can take that last byte.
    EXPECT_EQ(UnlockIndex(1, slot), 0);
    ASSERT_TRUE(LockFile(other_, static_cast<DWORD>(kAllIndexesOffset + 32 + 31), 0, 1, 0));
    EXPECT_EQ(LockIndex(1, false, &slot), kEngineLocked);
}

TEST_F(Locks, UnsharedTablesTakeNoLocks) {
    DBLogin(1, "DBASE4", 0, 0, 0, 0, 0, 0);   // local sharing off
    image_.fields = {{"A", 'C', 4}};
    image_.records = {Record(image_, {"r"})};
    folder_.Write("local.dbf", image_.Bytes());
    ASSERT_EQ(Open("local.dbf", &h_), 0);
    EXPECT_EQ(IsLocal(h_), 1);
    space_.assign(h_->recordSize, 0);
    const uint32_t id[] = {1};
    uint32_t one[] = {1};
    ASSERT_EQ(ReadRecord(h_, one, id, h_->recordSize, Buffers(), 1), 0);
    // The read asked for a lock, but on an unshared table no record is noted as locked.
    EXPECT_EQ(AsTable(h_)->lockedRecord, 0u);
}
