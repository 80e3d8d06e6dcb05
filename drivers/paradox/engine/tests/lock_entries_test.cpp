// Lock entries in held lock images of both forms, as bytes: record locks,
// table locks and their merges, locks by name, position entries and damaged
// images. Other users are played by switching the login's user number; with
// no control file open every owner counts as alive.
#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"
#include "px_lock_entries.h"
#include "px_net_control.h"

using namespace lqpdx;

namespace {

class LockEntries : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        saved_ = PxNet();
        if (GetParam()) PxInitOldLockImage(&image_, "/net/");
        else PxInitNewLockBlock(&image_, 3);
        As("anna", 1, 0);
    }
    void TearDown() override { PxNet() = saved_; }
    static void As(const char* user, uint16_t number, int slot) {
        PxNetState& s = PxNet();
        std::memset(s.user, 0, sizeof s.user);
        std::strncpy(s.user, user, 15);
        s.userNumber = number;
        s.slot = slot;
        s.control = nullptr;
    }
    bool Old() const { return GetParam(); }
    uint32_t W(uint32_t at) const { return bytes::Get16(image_.bytes + at); }
    std::vector<PxEntryRef> Entries() const {
        std::vector<PxEntryRef> e;
        EXPECT_EQ(PxListEntries(image_, &e), 0);
        return e;
    }

    PxLockImage image_;
    PxTableLockState table_;
    PxNetState saved_;
    char owner_[16] = {};
};

}  // namespace

TEST_P(LockEntries, FirstRecordLockAddsTheOpenEntryAsBytes) {
    ASSERT_EQ(PxRecordLockInImage(&image_, &table_, 1, 7, owner_), 0);
    if (Old()) {
        // 28-byte 'w' entry, then the 30-byte record lock.
        EXPECT_EQ(bytes::Get16(image_.bytes + 4), 2);
        EXPECT_EQ(bytes::Get32(image_.bytes + 6), 58u);
        const uint8_t* t = image_.bytes + 94;
        EXPECT_EQ(t[0], 28);
        EXPECT_EQ(t[3], 'w');
        EXPECT_EQ(bytes::Get16(t + 4), 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(t + 6), "anna");
        EXPECT_STREQ(reinterpret_cast<const char*>(t + 22), "DB");
        const uint8_t* r = image_.bytes + 122;
        EXPECT_EQ(r[0], 30);
        EXPECT_EQ(r[2], 1);
        EXPECT_EQ(bytes::Get32(r + 22), 7u);
    } else {
        // The record lock opens an 11-byte gap: the table-entry area moves up.
        EXPECT_EQ(W(0), 2);   // slot 3 - 1
        EXPECT_EQ(W(2), 1);
        EXPECT_EQ(W(8), 512);
        EXPECT_EQ(W(10), 2);
        EXPECT_EQ(W(12), 29);
        EXPECT_EQ(W(14), 11);
        EXPECT_EQ(W(16), 12);
        const uint8_t* r = image_.bytes + 24;
        EXPECT_EQ(r[0], 11);
        EXPECT_EQ(r[2], 131);
        EXPECT_EQ(bytes::Get16(r + 3), 1);
        EXPECT_EQ(bytes::Get32(r + 7), 7u);
        const uint8_t* t = image_.bytes + 35;
        EXPECT_EQ(t[0], 12);
        EXPECT_EQ(t[2], 5);
        EXPECT_EQ(t[7], 'w');
        EXPECT_STREQ(reinterpret_cast<const char*>(t + 8), "DB");
        EXPECT_EQ(PxUsedEnd(image_), 47u);
    }
    EXPECT_TRUE(image_.dirty);
    EXPECT_EQ(table_.held, kHeldImplicitOpen);
    // Releasing the last record lock takes the implicit open entry along.
    ASSERT_EQ(PxRecordLockInImage(&image_, &table_, 2, 7, owner_), 0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(PxEntryCount(image_), 0u);
    EXPECT_EQ(table_.held, 0u);
    if (!Old()) {
        EXPECT_EQ(W(12), 18);
    }
}

TEST_P(LockEntries, RecordLockLimitsAndRefusals) {
    for (uint32_t n = 1; n <= 32; ++n) ASSERT_EQ(PxRecordLockInImage(&image_, &table_, 1, n, owner_), 0) << n;
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 1, 33, owner_), -4);
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 1, 5, owner_), -28);
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 4, 5, owner_), -28);
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 2, 40, owner_), -5);
    EXPECT_EQ(Entries().size(), 33u);
    // Another user meets the locks.
    As("bert", 2, 1);
    PxTableLockState other;
    EXPECT_EQ(PxRecordLockInImage(&image_, &other, 1, 5, owner_), 16);
    if (Old()) {
        EXPECT_STREQ(owner_, "anna");
    }
    EXPECT_EQ(PxRecordLockInImage(&image_, &other, 4, 5, owner_), 16);
    EXPECT_EQ(PxRecordLockInImage(&image_, &other, 1, 40, owner_), 0);
    EXPECT_EQ(PxCheckRecordChange(image_, 0, 5, owner_), -26);
    EXPECT_EQ(PxCheckRecordChange(image_, 1, 5, owner_), 0);  // inserting is not changing record 5
    // The first conflict in the file answers: the new form keeps record locks in front.
    EXPECT_EQ(PxPlaceTableLock(&image_, &other, 1, owner_), Old() ? 2 : 16);
    As("anna", 1, 0);
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 1, 41, owner_), -4);  // still 32 held
    for (uint32_t n = 1; n <= 32; ++n) ASSERT_EQ(PxRecordLockInImage(&image_, &table_, 2, n, owner_), 0);
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 1, 40, owner_), 16);
}

TEST_P(LockEntries, TableLocksMergeAndConflict) {
    ASSERT_EQ(PxPlaceTableLock(&image_, &table_, 4, owner_), 0);
    ASSERT_EQ(PxPlaceTableLock(&image_, &table_, 8, owner_), 0);
    auto e = Entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(PxEntryCode(image_, e[0].offset), 'C');
    EXPECT_EQ(PxPlaceTableLock(&image_, &table_, 4, owner_), -28);
    EXPECT_EQ(PxPlaceTableLock(&image_, &table_, 12, owner_), -28);
    ASSERT_EQ(PxReleaseTableLock(&image_, &table_, 8), 0);
    EXPECT_EQ(PxEntryCode(image_, Entries()[0].offset), 'g');
    EXPECT_EQ(PxReleaseTableLock(&image_, &table_, 8), -5);
    EXPECT_EQ(PxReleaseTableLock(&image_, &table_, 12), -5);

    // Two users may both hold 'g'; a record lock is then refused with 4.
    As("bert", 2, 1);
    PxTableLockState other;
    EXPECT_EQ(PxPlaceTableLock(&image_, &other, 4, owner_), 0);
    EXPECT_EQ(PxPlaceTableLock(&image_, &other, 8, owner_), 4);
    EXPECT_EQ(PxPlaceTableLock(&image_, &other, 1, owner_), 4);
    EXPECT_EQ(PxPlaceTableLock(&image_, &other, 2, owner_), 0);  // recorded: 'g' is held
    As("anna", 1, 0);
    EXPECT_EQ(PxRecordLockInImage(&image_, &table_, 1, 3, owner_), 4);
    EXPECT_EQ(PxCheckRecordChange(image_, 1, 3, owner_), -23);
    ASSERT_EQ(PxReleaseTableLock(&image_, &table_, 4), 0);
    EXPECT_EQ(Entries().size(), 1u);

    // Closing removes every own entry of a held kind.
    As("bert", 2, 1);
    ASSERT_EQ(PxRecordLockInImage(&image_, &other, 1, 9, owner_), 0);
    EXPECT_TRUE(PxRemoveOwnEntries(&image_, &other));
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(PxPlaceTableLock(&image_, &other, 1, owner_), 0);
    As("anna", 1, 0);
    EXPECT_EQ(PxFindExclusiveHolder(image_, owner_), 1);
    EXPECT_EQ(PxCheckRecordChange(image_, 1, 3, owner_), -21);
    EXPECT_EQ(PxPlaceTableLock(&image_, &table_, 2, owner_), 1);
}

TEST_P(LockEntries, LocksByNameMerge) {
    ASSERT_EQ(PxPlaceNamedLock(&image_, 4, "X02", owner_), 0);
    if (!Old()) {
        const uint8_t* t = image_.bytes + 24;
        EXPECT_EQ(t[2], 0);  // placed by name: no slot, no mark
        EXPECT_EQ(t[5], 0);
        EXPECT_EQ(t[7], 'g');
        EXPECT_STREQ(reinterpret_cast<const char*>(t + 8), "X02");
    }
    EXPECT_EQ(PxPlaceNamedLock(&image_, 4, "x02", owner_), -28);
    ASSERT_EQ(PxPlaceNamedLock(&image_, 8, "X02", owner_), 0);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(PxEntryCode(image_, Entries()[0].offset), 'C');
    EXPECT_EQ(PxPlaceNamedLock(&image_, 8, "X02", owner_), -28);
    ASSERT_EQ(PxReleaseNamedLock(&image_, 4, "X02"), 0);
    EXPECT_EQ(PxEntryCode(image_, Entries()[0].offset), 'S');
    ASSERT_EQ(PxPlaceNamedLock(&image_, 4, "X02", owner_), 0);
    EXPECT_EQ(PxEntryCode(image_, Entries()[0].offset), 'C');
    ASSERT_EQ(PxReleaseNamedLock(&image_, 8, "X02"), 0);
    EXPECT_EQ(PxEntryCode(image_, Entries()[0].offset), 'g');
    EXPECT_EQ(PxReleaseNamedLock(&image_, 8, "X02"), -5);
    EXPECT_EQ(PxPlaceNamedLock(&image_, 3, "X02", owner_), -4);
    As("bert", 2, 1);
    EXPECT_EQ(PxPlaceNamedLock(&image_, 1, "X02", owner_), 4);
    EXPECT_EQ(PxPlaceNamedLock(&image_, 1, "PX", owner_), 0);  // another target
    As("anna", 1, 0);
    ASSERT_EQ(PxReleaseNamedLock(&image_, 4, "X02"), 0);
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_P(LockEntries, PositionEntriesFollowOtherUsersChanges) {
    // bert stands on record 30: window 6 to 53.
    As("bert", 2, 1);
    uint32_t at = 0;
    ASSERT_EQ(PxAddPositionEntry(&image_, &at), 0);
    PxSetPosition(&image_, at, {30, 4, 100});
    ASSERT_EQ(PxAddPositionEntry(&image_, &at), 0);  // a second entry counts on
    EXPECT_EQ(bytes::Get16(image_.bytes + (Old() ? 10 : 22)), 2);
    PxRemoveLockEntry(&image_, Entries().back());
    ASSERT_EQ(PxFindOwnPosition(image_, &at), 0);
    EXPECT_EQ(image_.bytes[at], Old() ? 246 : 232);
    EXPECT_EQ(bytes::Get32(image_.bytes + at + (Old() ? 32 : 9)), 6u);
    uint32_t n = 0;
    EXPECT_EQ(PxLookupPosition(image_, at, 30, &n), 0);
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(PxLookupPosition(image_, at, 5, &n), -4);

    // anna inserts record 10, then deletes record 31 (bert's 30), then changes 41.
    As("anna", 1, 0);
    ASSERT_EQ(PxRecordLockInImage(&image_, &table_, 1, 35, owner_), 0);
    EXPECT_EQ(PxShiftLocks(&image_, 1, {10, 2, 50}), 0);
    As("bert", 2, 1);
    EXPECT_EQ(PxLookupPosition(image_, at, 30, &n), 0);
    EXPECT_EQ(n, 31u);
    EXPECT_EQ(PxLookupPosition(image_, at, 8, &n), 0);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(bytes::Get32(image_.bytes + at + (Old() ? 240 : 226)), 31u);
    EXPECT_EQ(bytes::Get32(image_.bytes + at + (Old() ? 24 : 14)), 10u);  // the changer's place
    As("anna", 1, 0);
    EXPECT_EQ(PxShiftLocks(&image_, 2, {31, 2, 50}), 0);
    EXPECT_EQ(PxShiftLocks(&image_, 3, {40, 2, 50}), 0);
    As("bert", 2, 1);
    EXPECT_EQ(PxLookupPosition(image_, at, 30, &n), 16);
    EXPECT_EQ(PxLookupPosition(image_, at, 31, &n), 0);
    EXPECT_EQ(n, 31u);
    EXPECT_EQ(PxLookupPosition(image_, at, 40, &n), 8);
    EXPECT_EQ(n, 40u);
    // anna's record lock on 35 moved up with the insert and down with the delete.
    for (const PxEntryRef& e : Entries())
        if (e.kind == PxEntryKind::kRecord) {
            EXPECT_EQ(PxEntryRecord(image_, e.offset), 35u);
        }
    // Only own entries: the shift meets no position entry of another user.
    EXPECT_EQ(PxShiftLocks(&image_, 1, {1, 2, 50}), -4);
}

// The reader's side: a walk adds and restarts the own entry; before a read
// the record it stands on is checked for other users' changes, unless the
// table holds an open entry.
TEST_P(LockEntries, ARecordChangedUnderTheReadersPositionIsReportedOnce) {
    As("bert", 2, 1);
    PxTableLockState bert;
    EXPECT_EQ(PxTouchPosition(&image_, &bert, {30, 4, 100}, false), -4);  // a read by key adds none
    ASSERT_EQ(PxTouchPosition(&image_, &bert, {30, 4, 100}, true), 0);
    EXPECT_EQ(Entries().size(), 1u);
    image_.dirty = false;
    ASSERT_EQ(PxTouchPosition(&image_, &bert, {30, 4, 100}, true), 0);
    EXPECT_FALSE(image_.dirty);  // the same place again: nothing to write back
    EXPECT_EQ(Entries().size(), 1u);

    As("anna", 1, 0);
    ASSERT_EQ(PxShiftLocks(&image_, 1, {3, 2, 50}), 0);   // bert's record is 31 now
    ASSERT_EQ(PxShiftLocks(&image_, 3, {31, 2, 50}), 0);  // and anna changes it
    As("bert", 2, 1);
    struct Case {
        unsigned held;
        bool openForLife;
        int first, second;
    } cases[] = {
        {kHeldOpen, false, 0, 0},                      // an open entry asked for keeps the check off
        {kHeldImplicitOpen, false, 0, 0},              // so does the one a record lock placed
        {kHeldOpen | kHeldImplicitOpen, true, 0, 0},   // even beside the open's own
        {kHeldNoWrite, false, -21, 0},                 // reported once; the entry restarts at 31
        {kHeldOpen, true, -21, 0},                     // the open's own entry leaves the check on
    };
    const PxLockImage changed = image_;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << (c.openForLife ? " for life" : ""));
        image_ = changed;
        PxTableLockState table = bert;
        table.held = c.held;
        table.openForLife = c.openForLife;
        EXPECT_EQ(PxCheckPositionChanged(&image_, &table), c.first);
        EXPECT_EQ(PxCheckPositionChanged(&image_, &table), c.second);
        EXPECT_EQ(table.position, c.first ? 31u : 30u);
    }
    uint32_t at = 0, n = 0;
    ASSERT_EQ(PxFindOwnPosition(image_, &at), 0);
    EXPECT_EQ(PxLookupPosition(image_, at, 31, &n), 0);
    EXPECT_EQ(n, 31u);
    // A login without a position entry has nothing to check.
    As("cleo", 3, 2);
    PxTableLockState cleo;
    cleo.position = 31;
    EXPECT_EQ(PxCheckPositionChanged(&image_, &cleo), 0);
}

TEST_P(LockEntries, DamagedImagesAreRefused) {
    ASSERT_EQ(PxRecordLockInImage(&image_, &table_, 1, 7, owner_), 0);
    PxLockImage bad = image_;
    if (Old()) bytes::Put32(bad.bytes + 6, 6000);
    else bytes::Put16(bad.bytes + 14, 6000);
    std::vector<PxEntryRef> e;
    EXPECT_EQ(PxListEntries(bad, &e), -16);
    EXPECT_EQ(PxRecordLockInImage(&bad, &table_, 1, 8, owner_), -16);
    bad = image_;
    bad.bytes[Old() ? 94 : 24] = 13;  // no entry is 13 bytes long
    EXPECT_EQ(PxListEntries(bad, &e), -16);
    if (!Old()) {
        bad = image_;
        bytes::Put16(bad.bytes + 12, 2);  // table area before the record area's end
        EXPECT_EQ(PxListEntries(bad, &e), -16);
    }
    // Appending never writes past the image.
    PxLockImage full = image_;
    int status = 0;
    for (int i = 0; i < 600 && status == 0; ++i) status = PxPlaceNamedLock(&full, 1, std::to_string(i).c_str(), owner_);
    EXPECT_EQ(status, -4);
    EXPECT_LE(PxUsedEnd(full), kLockImageSize);
}

INSTANTIATE_TEST_SUITE_P(Forms, LockEntries, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Old" : "New"; });
