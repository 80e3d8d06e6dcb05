// DeleteTable, RenameTable and CompactTable: the table goes, moves or is
// rewritten with its memo file and the own index file that belongs to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbf_table.h"
#include "platform/win_files.h"
#include "own_index.h"
#include "table_names.h"
#include "write_fixture.h"

namespace {

// Checks deletion, renaming and compaction of a table together with its companion files, on
// success, on refusal and after injected faults. TableManage builds tables from the layouts, which
// say what memo and index files stand beside them; TableCompact adds a search for temporary files
// left behind. The fault tests let a write or a file operation fail during CompactTable, switch
// the fault off, reopen the table from disk and accept either the old or the compacted state, but
// nothing between. A handle given to DeleteTable must first leave the fixture's list of open
// handles.
const std::vector<uint8_t> kForeignIndex(512, 'F');   // another product's .VDX

// One combination of table kind and companion files. The flags also decide the expected names:
// MemoExt and OwnExt derive the extensions from typeCode and foreignVdx.
struct Layout {
    const char* label;
    uint32_t typeCode;
    bool memo;
    bool ownIndex;       // the driver made its own index file
    bool foreignVdx;     // another product's .VDX beside the table (ours is then .OYZ)
    bool oldIndexInfo;   // an .INF with one numbered index file from an old version
};

// The refusal tests pick kLayouts[1] by its index because they need a memo file, so a new entry
// belongs at the end.
const Layout kLayouts[] = {
    {"plain dBASE III", 1, false, false, false, false},
    {"dBASE III memo, own .VDX", 1, true, true, false, false},
    {"dBASE IV memo, own .OYZ beside a foreign .VDX", 7, true, true, true, false},
    {"FoxPro memo, old .INF and .I00", 9, true, true, false, true},
};

class TableManage : public WriteTest {
protected:
    // A table with two records (a memo value in the second when it has a memo
    // field) and the companion files the layout asks for.
    TableHandle* Make(const std::string& name, const Layout& l) {
        std::vector<FieldDescriptor> fields = {Field(1, 8, 0, "NAME")};
        if (l.memo) fields.push_back(Field(4, 10, 0, "NOTE"));
        TableHandle* h = Create(name + ".dbf", l.typeCode, fields);
        if (!h) return nullptr;
        Insert(h, {std::string("first")});
        const uint32_t second = Insert(h, {std::string("second")});
        if (l.memo) { EXPECT_EQ(PutMemo(h, second, 1, "a memo value"), 0); }
        // Must come before didxOpen: the driver falls back to .OYZ only when it finds .VDX already
        // taken by another product.
        if (l.foreignVdx) folder_.Write(name + ".VDX", kForeignIndex);
        if (l.ownIndex) { EXPECT_EQ(lqdbf::didxOpen(lqdbf::AsTable(h)), 0); }
        if (l.oldIndexInfo) {
            // The entry names X.I00 while the file on disk carries the table's name; the delete
            // test expects that file to go all the same.
            folder_.WriteText(name + ".INF", "NDX1=X.I00\r\n");
            folder_.WriteText(name + ".I00", "old");
        }
        return h;
    }

    bool Exists(const std::string& name) const { return lqdbf::FileExists(folder_.File(name)); }
    static const char* MemoExt(const Layout& l) { return l.typeCode == 9 ? ".fpt" : ".dbt"; }
    static const char* OwnExt(const Layout& l) { return l.foreignVdx ? ".OYZ" : ".VDX"; }

    // The handle is the driver's again after DeleteTable.
    void Forget(TableHandle* h) { std::erase(open_, h); }
};

TEST_F(TableManage, DeleteRemovesTheTableWithItsCompanionsOnly) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.label);
        // The same name serves in each pass, so a pass has to leave the folder empty of gone.*
        // table files; that is why the foreign .VDX is deleted by hand at the end.
        TableHandle* h = Make("gone", l);
        ASSERT_NE(h, nullptr);
        folder_.WriteText("gone.txt", "not the table's");
        if (l.ownIndex) { ASSERT_TRUE(Exists(std::string("gone") + OwnExt(l))); }
        // Done before the call, because after DeleteTable the handle must not be closed again by
        // the fixture.
        Forget(h);
        EXPECT_EQ(DeleteTable(h), 0);
        // .VDX is missing from this list because its fate depends on the layout: the driver's own
        // goes, a foreign one stays with its bytes unchanged. The next check covers both.
        for (const char* ext : {".dbf", ".dbt", ".fpt", ".OYZ", ".INF", ".I00"}) EXPECT_FALSE(Exists(std::string("gone") + ext)) << ext;
        EXPECT_EQ(Exists("gone.VDX"), l.foreignVdx);
        if (l.foreignVdx) { EXPECT_EQ(folder_.Read("gone.VDX"), kForeignIndex); }
        EXPECT_TRUE(Exists("gone.txt"));
        DeleteFileA(folder_.File("gone.VDX").c_str());
    }
}

TEST_F(TableManage, DeleteOfATableOpenTwiceIsRefusedAndKeepsIt) {
    TableHandle* h = Make("twice", kLayouts[1]);
    ASSERT_NE(h, nullptr);
    TableHandle* again = nullptr;
    ASSERT_EQ(Open("twice.dbf", &again), 0);
    // Both opens share one handle, so DeleteTable has to judge by the open count and not by the
    // pointer it is given.
    ASSERT_EQ(again, h);
    EXPECT_EQ(DeleteTable(again), lqdbf::kStatusSharing);   // that open is closed, the first stays
    EXPECT_TRUE(Exists("twice.dbf"));
    EXPECT_TRUE(Exists("twice.dbt"));
    EXPECT_EQ(Value(h, 2, 0), "second");
}

TEST_F(TableManage, RenameMovesTheTableItsMemoAndItsOwnIndexFile) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.label);
        TableHandle* h = Make("before", l);
        ASSERT_NE(h, nullptr);
        // With this file at the target, the index file has to arrive as after.OYZ and must not
        // replace after.VDX.
        if (l.foreignVdx) folder_.Write("after.VDX", kForeignIndex);   // the target's own foreign file
        ASSERT_EQ(RenameTable(h, folder_.File("after").c_str()), 0);
        EXPECT_EQ(lqdbf::BaseName(h->tableName), "after");
        // .INF and .I00 are not checked here; the end of the pass removes them under the old name.
        for (const char* ext : {".dbf", ".dbt", ".fpt", ".OYZ"}) {
            EXPECT_FALSE(Exists(std::string("before") + ext)) << ext;
        }
        EXPECT_EQ(Exists("before.VDX"), l.foreignVdx);   // another product's file stays where it was
        EXPECT_TRUE(Exists("after.dbf"));
        if (l.ownIndex) { EXPECT_TRUE(Exists(std::string("after") + OwnExt(l))); }
        if (l.foreignVdx) { EXPECT_EQ(folder_.Read("after.VDX"), kForeignIndex); }
        EXPECT_EQ(Value(h, 1, 0), "first");
        if (l.memo) {
            EXPECT_TRUE(Exists(std::string("after") + MemoExt(l)));
            EXPECT_EQ(Memo(h, 2, 1), "a memo value");
            const std::vector<uint8_t> header = folder_.Read(std::string("after") + MemoExt(l));
            ASSERT_GE(header.size(), 16u);
            // Bytes 8 to 15 of a dBASE memo header hold the table's name, so a plain move of the
            // file would leave the old one there. The .fpt header has no such name, hence the
            // condition below.
            const std::string named(header.begin() + 8, header.begin() + 16);
            if (l.typeCode != 9) { EXPECT_EQ(named.substr(0, 5), "after") << "dBASE memo header names the new table"; }
        }
        // The moved table keeps working: a new record and a reopen.
        Insert(h, {std::string("third")});
        // Opening by the new name shows that the record just added went to the moved file and not
        // to one at the old path.
        h = Reopen(h, "after.dbf");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Value(h, 3, 0), "third");
        Forget(h);
        ASSERT_EQ(DeleteTable(h), 0);
        DeleteFileA(folder_.File("after.VDX").c_str());
        DeleteFileA(folder_.File("before.INF").c_str());
        DeleteFileA(folder_.File("before.I00").c_str());
        DeleteFileA(folder_.File("before.VDX").c_str());
    }
}

TEST_F(TableManage, RenameRefusalsLeaveTheTableWhereItWas) {
    TableHandle* h = Make("stay", kLayouts[1]);
    ASSERT_NE(h, nullptr);
    folder_.WriteText("taken.dbf", "another table");
    // The target exists, so the move must fail before anything is overwritten. The checks below
    // read a record and a memo through the same handle to show that it still serves the files at
    // the old name.
    EXPECT_EQ(RenameTable(h, folder_.File("taken").c_str()), lqdbf::kStatusMoveFailed);
    EXPECT_EQ(folder_.ReadText("taken.dbf"), "another table");
    EXPECT_EQ(Value(h, 2, 0), "second");
    EXPECT_EQ(Memo(h, 2, 1), "a memo value");
    EXPECT_EQ(lqdbf::BaseName(h->tableName), "stay");

    TableHandle* again = nullptr;
    ASSERT_EQ(Open("stay.dbf", &again), 0);
    EXPECT_EQ(RenameTable(h, folder_.File("other").c_str()), lqdbf::kStatusSharing);
    // A refused rename closes nothing, unlike a refused DeleteTable, so the test gives back the
    // second open itself.
    CloseTable(again);
    EXPECT_TRUE(Exists("stay.dbf"));
    EXPECT_FALSE(Exists("other.dbf"));
}

}  // namespace

namespace {

class TableCompact : public TableManage {
protected:
    // Files in the folder whose names start with "dbf" (temporary files left behind).
    int Leftovers() {
        int n = 0;
        for (const char* ext : {".dbf", ".dbt", ".fpt", ".o0", ".o1"})
            for (unsigned i = 1; i < 16; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "dbf%04X%s", i, ext);
                n += Exists(name) ? 1 : 0;
            }
        return n;
    }
};

TEST_F(TableCompact, DropsDeletedRecordsAndRewritesTheMemoFile) {
    struct Case {
        const char* label;
        uint32_t typeCode;
        // Record numbers, counted from 1, as they are before the compaction.
        std::vector<uint32_t> deleted;
        std::vector<std::string> keptNames;
    };
    const Case cases[] = {
        {"dBASE III, two deleted", 1, {1, 3}, {"r2", "r4", "r5"}},
        {"dBASE IV, last deleted", 7, {5}, {"r1", "r2", "r3", "r4"}},
        {"FoxPro, none deleted", 9, {}, {"r1", "r2", "r3", "r4", "r5"}},
        {"dBASE III, all deleted", 1, {1, 2, 3, 4, 5}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string base = "c" + std::to_string(++n);
        const std::string name = base + ".dbf";
        const std::string memoName = base + (c.typeCode == 9 ? ".fpt" : ".dbt");
        TableHandle* h = Create(name, c.typeCode, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
        ASSERT_NE(h, nullptr);
        for (int i = 1; i <= 5; ++i) {
            const uint32_t id = Insert(h, {"r" + std::to_string(i)});
            // A value written twice leaves the first one's blocks unreferenced.
            ASSERT_EQ(PutMemo(h, id, 1, std::string(900, 'a' + i)), 0);
            // The second value has 600 * i dots, so even the shortest is longer than one 512-byte
            // block and the copy has to follow values over several blocks.
            ASSERT_EQ(PutMemo(h, id, 1, "memo of r" + std::to_string(i) + std::string(600 * i, '.')), 0);
        }
        if (!c.deleted.empty()) {
            ASSERT_EQ(DeleteRecord(h, static_cast<SlotWord>(c.deleted.size()), c.deleted.data()), 0);
        }
        const size_t memoBefore = folder_.Read(memoName).size();

        ASSERT_EQ(CompactTable(h), 0);
        int32_t count = -1;
        ASSERT_EQ(RecordCount(h, &count, 0), 0);
        EXPECT_EQ(count, static_cast<int32_t>(c.keptNames.size()));
        // Mode 0 counts the live records and 0x8000 the deleted ones, so the two calls together
        // show that the flagged records are really gone.
        ASSERT_EQ(RecordCount(h, &count, 0x8000), 0);
        EXPECT_EQ(count, 0);
        for (size_t i = 0; i < c.keptNames.size(); ++i) {
            // Compaction closes the gaps: with 1 and 3 deleted, the old records 2, 4 and 5 become
            // 1, 2 and 3.
            const uint32_t id = static_cast<uint32_t>(i + 1);
            EXPECT_EQ(Value(h, id, 0), c.keptNames[i]);
            // The record's old number, taken from its name: r4 gives 4 and thus 2400 dots. It
            // hides the case counter of the same name.
            const int n = c.keptNames[i][1] - '0';
            EXPECT_EQ(Memo(h, id, 1), "memo of r" + std::to_string(n) + std::string(600 * n, '.'));
        }
        // Holds even where no record was deleted, because the blocks of the first 900-character
        // values are no longer referenced and are not copied.
        EXPECT_LT(folder_.Read(memoName).size(), memoBefore);
        const std::vector<uint8_t> dbf = folder_.Read(name);
        ASSERT_FALSE(dbf.empty());
        EXPECT_EQ(dbf.back(), 0x1A);
        EXPECT_EQ(Leftovers(), 0);
        // The compacted table takes new records and survives a reopen.
        Insert(h, {std::string("new")});
        h = Reopen(h, name);
        ASSERT_NE(h, nullptr);
        // The new record follows the kept ones directly; where all were deleted it is record 1.
        EXPECT_EQ(Value(h, static_cast<uint32_t>(c.keptNames.size() + 1), 0), "new");
        Close(h);
    }
}

TEST_F(TableCompact, RefusalsLeaveTheTableAsItWas) {
    TableHandle* h = Make("kept", kLayouts[1]);
    ASSERT_NE(h, nullptr);
    // The rewritten memo and the deleted record give a compaction something to remove, so one that
    // ran in spite of the refusal would change the file compared below.
    ASSERT_EQ(PutMemo(h, 2, 1, "rewritten"), 0);
    const uint32_t first = 1;
    ASSERT_EQ(DeleteRecord(h, 1, &first), 0);
    const std::vector<uint8_t> dbf = folder_.Read("kept.dbf");
    TableHandle* again = nullptr;
    ASSERT_EQ(Open("kept.dbf", &again), 0);
    EXPECT_EQ(CompactTable(h), lqdbf::kStatusSharing);
    CloseTable(again);
    EXPECT_EQ(folder_.Read("kept.dbf"), dbf);
    EXPECT_EQ(Leftovers(), 0);
}

}  // namespace

namespace {

// A full disk at every point of the compaction: the table is afterwards either
// the old one or the compacted one, whole, with every memo value.
TEST_F(TableCompact, AFullDiskAtAnyPointLeavesOneWholeTable) {
    int failed = 0, done = 0;
    for (int64_t limit : {0, 1, 40, 200, 513, 1100, 1700, 2600, 3500, 5000, 8000}) {
        SCOPED_TRACE(limit);
        const std::string name = "f" + std::to_string(limit) + ".dbf";
        TableHandle* h = Create(name, 1, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
        ASSERT_NE(h, nullptr);
        for (int i = 1; i <= 4; ++i) {
            const uint32_t id = Insert(h, {"r" + std::to_string(i)});
            ASSERT_EQ(PutMemo(h, id, 1, "memo " + std::to_string(i) + std::string(700, '-')), 0);
        }
        const uint32_t gone = 2;
        ASSERT_EQ(DeleteRecord(h, 1, &gone), 0);
        // Set only after the table is built and taken back straight after the call, so that
        // neither the preparation nor the checks run into the limit.
        platform::SetWriteFaultAfter(limit);
        const int r = CompactTable(h);
        platform::SetWriteFaultAfter(-1);
        ++(r == 0 ? done : failed);
        h = Reopen(h, name);
        ASSERT_NE(h, nullptr);
        int32_t total = 0, deleted = 0;
        ASSERT_EQ(RecordCount(h, &total, 0), 0);
        ASSERT_EQ(RecordCount(h, &deleted, 0x8000), 0);
        // Mode 0 leaves deleted records out, so both outcomes give 3.
        EXPECT_EQ(total, 3);
        // A deleted record still present means that the old table survived, with its live records
        // at 1, 3 and 4. In the compacted one they have moved to 1, 2 and 3; names and memos are
        // the same in both.
        const std::vector<uint32_t> ids = deleted ? std::vector<uint32_t>{1, 3, 4} : std::vector<uint32_t>{1, 2, 3};
        // Success must mean the compacted table. After a failure either table is accepted.
        if (r == 0) { EXPECT_EQ(deleted, 0); }
        const int numbers[] = {1, 3, 4};
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(Value(h, ids[i], 0), "r" + std::to_string(numbers[i]));
            EXPECT_EQ(Memo(h, ids[i], 1), "memo " + std::to_string(numbers[i]) + std::string(700, '-'));
        }
        EXPECT_EQ(Leftovers(), 0);
        Close(h);
    }
    EXPECT_GE(failed, 5);   // the limits reach into every stage of the copy
    EXPECT_GE(done, 1);
}

}  // namespace

namespace {

// One failing file operation at every point of the compaction, the move of
// the new files over the old ones included.
TEST_F(TableCompact, AFailureAtAnyFileOperationLeavesOneWholeTable) {
    auto make = [&](const std::string& name) {
        TableHandle* h = Create(name, 9, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
        // A fatal assertion cannot be used in a lambda that returns a value, so a failed Create
        // skips the work and returns null for the caller to check.
        for (int i = 1; h && i <= 3; ++i) {
            const uint32_t id = Insert(h, {"r" + std::to_string(i)});
            EXPECT_EQ(PutMemo(h, id, 1, "memo " + std::to_string(i)), 0);
        }
        const uint32_t gone = 1;
        if (h) { EXPECT_EQ(DeleteRecord(h, 1, &gone), 0); }
        return h;
    };
    TableHandle* h = make("count.dbf");
    ASSERT_NE(h, nullptr);
    platform::SetFileOpFaultAt(-1);
    ASSERT_EQ(CompactTable(h), 0);
    // Read before Close, whose own file operations would add to the count. The number is the upper
    // bound of the loop below, so each operation of a clean compaction gets its turn to fail.
    const int64_t operations = platform::FileOpsCounted();
    Close(h);
    int failed = 0;
    for (int64_t k = 0; k < operations; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "o" + std::to_string(k) + ".dbf";
        h = make(name);
        ASSERT_NE(h, nullptr);
        platform::SetFileOpFaultAt(k);
        const int r = CompactTable(h);
        platform::SetFileOpFaultAt(-1);
        failed += r != 0;
        h = Reopen(h, name);
        ASSERT_NE(h, nullptr);
        int32_t total = 0, deleted = 0;
        ASSERT_EQ(RecordCount(h, &total, 0), 0);
        ASSERT_EQ(RecordCount(h, &deleted, 0x8000), 0);
        EXPECT_EQ(total, 2);
        if (r == 0) { EXPECT_EQ(deleted, 0); }
        // In the old table r1 is still flagged as record 1 and r2 is record 2; in the compacted
        // one r2 is record 1. r3 follows directly in both.
        const uint32_t first = deleted ? 2 : 1;
        EXPECT_EQ(Value(h, first, 0), "r2");
        EXPECT_EQ(Memo(h, first, 1), "memo 2");
        EXPECT_EQ(Memo(h, first + 1, 1), "memo 3");
        Close(h);
        for (const char* spare : {"dbf0001.o0", "dbf0001.o1"}) {
            // The old files moved aside may outlive a compaction that succeeded, for instance when
            // their removal was the failing operation. After a failure they must be gone. They are
            // deleted here so that the search below sees only other leftovers.
            if (r != 0) { EXPECT_FALSE(Exists(spare)); }
            DeleteFileA(folder_.File(spare).c_str());
        }
        EXPECT_EQ(Leftovers(), 0);
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
