// The rollback journal: what a unit overwrote and appended goes back when
// the unit is not committed (also from a journal cut short by a crash, up
// to its last whole record); a committed unit leaves no journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "px_files.h"
#include "px_fixture.h"
#include "px_journal.h"

using namespace lqpdx;

namespace {

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

class PxJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        original_ = Pattern(8192, 1);
        folder_.Write("T.DB", original_);
        ASSERT_EQ(PxOpenFile(folder_.File("T.DB"), 0, &file_), 0);
        journal_ = PxJournalCreate(folder_.File("T.VLJ"));
        PxJournalGuard(journal_, file_, folder_.File("T.DB"));
    }
    void TearDown() override {
        if (file_) PxCloseFile(file_);
        PxJournalDestroy(journal_);
    }
    // A unit: two overwrites of one block (the first save counts), one
    // overlapping range and an append.
    void Change() {
        const std::vector<uint8_t> a = Pattern(2048, 50), b = Pattern(2048, 90), c = Pattern(300, 130);
        ASSERT_EQ(PxWriteAt(file_, 2048, a.data(), 2048), 2048);
        ASSERT_EQ(PxWriteAt(file_, 2048, b.data(), 2048), 2048);
        ASSERT_EQ(PxWriteAt(file_, 3900, c.data(), 300), 300);
        ASSERT_EQ(PxWriteAt(file_, 8192, a.data(), 2048), 2048);
    }
    void Crash() {
        PxCloseFile(file_);
        file_ = nullptr;
        PxJournalDestroy(journal_);
        journal_ = nullptr;
    }

    PxTempFolder folder_;
    std::vector<uint8_t> original_;
    HANDLE file_ = nullptr;
    PxJournal* journal_ = nullptr;
};

TEST_F(PxJournalTest, AnUncommittedUnitGoesBackAndACommittedOneStays) {
    Change();
    EXPECT_TRUE(PxFileExists(folder_.File("T.VLJ")));
    const std::vector<uint8_t> changed = folder_.Read("T.DB");
    EXPECT_NE(changed, original_);
    Crash();
    ASSERT_EQ(PxJournalRecover(folder_.File("T.VLJ")), 0);
    EXPECT_EQ(folder_.Read("T.DB"), original_);
    EXPECT_FALSE(PxFileExists(folder_.File("T.VLJ")));
    // Nothing to recover is no error.
    EXPECT_EQ(PxJournalRecover(folder_.File("T.VLJ")), 0);
}

TEST_F(PxJournalTest, CommitEndsTheUnit) {
    Change();
    const std::vector<uint8_t> changed = folder_.Read("T.DB");
    ASSERT_EQ(PxJournalCommit(journal_), 0);
    EXPECT_FALSE(PxFileExists(folder_.File("T.VLJ")));
    Crash();
    ASSERT_EQ(PxJournalRecover(folder_.File("T.VLJ")), 0);
    EXPECT_EQ(folder_.Read("T.DB"), changed);
}

// A kept journal file: a committed unit leaves only the file's mark (nothing
// to roll back), the next unit starts after it, an uncommitted one still
// goes back, and the journal's end deletes a file without a unit.
TEST_F(PxJournalTest, AKeptFileIsCutBackAtCommitAndGoesAtTheEnd) {
    PxJournalKeepFile(journal_, true);
    const std::string path = folder_.File("T.VLJ");
    Change();
    ASSERT_TRUE(PxJournalHoldsUnit(path));
    ASSERT_EQ(PxJournalCommit(journal_), 0);
    EXPECT_TRUE(PxFileExists(path));
    EXPECT_FALSE(PxJournalHoldsUnit(path));
    EXPECT_EQ(folder_.Read("T.VLJ"), (std::vector<uint8_t>{'P', 'X', 'J', '1'}));
    const std::vector<uint8_t> committed = folder_.Read("T.DB");
    const std::vector<uint8_t> d = Pattern(100, 200);
    ASSERT_EQ(PxWriteAt(file_, 10, d.data(), 100), 100);
    ASSERT_TRUE(PxJournalHoldsUnit(path));
    Crash();   // the unit open: the file stays
    ASSERT_TRUE(PxJournalHoldsUnit(path));
    ASSERT_EQ(PxJournalRecover(path), 0);
    EXPECT_EQ(folder_.Read("T.DB"), committed);
    EXPECT_FALSE(PxFileExists(path));

    // Without a unit, the end of the journal takes the file with it.
    ASSERT_EQ(PxOpenFile(folder_.File("T.DB"), 0, &file_), 0);
    journal_ = PxJournalCreate(path);
    PxJournalGuard(journal_, file_, folder_.File("T.DB"));
    PxJournalKeepFile(journal_, true);
    Change();
    ASSERT_EQ(PxJournalCommit(journal_), 0);
    Crash();
    EXPECT_FALSE(PxFileExists(path));
}

// With syncs deferred a unit keeps its order (saves before the writes, the
// journal until the unit ends) and syncs nothing; the files it wrote are
// synced when the pending syncs are asked for, once.
TEST_F(PxJournalTest, DeferredSyncsKeepTheUnitsOrderAndWaitToBeAskedFor) {
    PxJournalDeferSyncs(journal_, true);
    uint64_t before = PxCommitCount();
    Change();
    EXPECT_EQ(PxCommitCount(), before);
    ASSERT_EQ(PxJournalSyncFile(file_), 0);
    EXPECT_EQ(PxCommitCount(), before);
    const std::vector<uint8_t> changed = folder_.Read("T.DB");
    ASSERT_EQ(PxJournalCommit(journal_), 0);
    EXPECT_EQ(PxCommitCount(), before);
    EXPECT_FALSE(PxFileExists(folder_.File("T.VLJ")));
    ASSERT_EQ(PxJournalSyncPending(journal_), 0);
    EXPECT_EQ(PxCommitCount(), before + 1);
    ASSERT_EQ(PxJournalSyncPending(journal_), 0);
    EXPECT_EQ(PxCommitCount(), before + 1);
    EXPECT_EQ(folder_.Read("T.DB"), changed);

    // A writer that dies inside a deferred unit is rolled back as ever.
    before = PxCommitCount();
    Change();
    EXPECT_EQ(PxCommitCount(), before);
    Crash();
    ASSERT_EQ(PxJournalRecover(folder_.File("T.VLJ")), 0);
    EXPECT_EQ(folder_.Read("T.DB"), changed);
}

TEST_F(PxJournalTest, AJournalCutAnywhereRestoresWhatItHoldsWhole) {
    Change();
    Crash();
    const std::vector<uint8_t> journal = folder_.Read("T.VLJ"), changed = folder_.Read("T.DB");
    for (size_t cut = 0; cut <= journal.size(); cut += 97) {
        SCOPED_TRACE(cut);
        folder_.Write("T.DB", changed);
        folder_.Write("T.VLJ", std::vector<uint8_t>(journal.begin(), journal.begin() + static_cast<long>(cut)));
        ASSERT_EQ(PxJournalRecover(folder_.File("T.VLJ")), 0);
        const std::vector<uint8_t> now = folder_.Read("T.DB");
        // Every byte is either the changed or the original one, and the
        // whole journal gives the original file.
        ASSERT_GE(now.size(), original_.size());
        for (size_t i = 0; i < original_.size(); ++i) ASSERT_TRUE(now[i] == original_[i] || now[i] == changed[i]) << i;
        EXPECT_FALSE(PxFileExists(folder_.File("T.VLJ")));
    }
    folder_.Write("T.DB", changed);
    folder_.Write("T.VLJ", journal);
    ASSERT_EQ(PxJournalRecover(folder_.File("T.VLJ")), 0);
    EXPECT_EQ(folder_.Read("T.DB"), original_);
}

}  // namespace
