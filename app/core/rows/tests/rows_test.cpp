// The record position buffer and the record navigation over recording
// doubles of the records, views and grids.
#include <cstring>

#include "engine_start.h"
#include "rec_navigation.h"
#include "rows_fixture.h"

namespace rows_test {
namespace {

using app::RecPosBuffer;

TEST_F(RowsTest, BufferSizesFollowKindTablesAndImages) {
    // Images 40 + 40 + 39 and the variable table's 1: 120 bytes.
    LayOut({39, 39, 38});
    EXPECT_EQ(doc_.totalRecordSize, 120);
    EXPECT_EQ(tables_[1].recPosOffset, 40);
    EXPECT_EQ(tables_[2].recPosOffset, 80);
    EXPECT_EQ(variable_.recPosOffset, 119);
    struct Case {
        int kind;
        uint32_t size;
    } cases[] = {{0, 133}, {1, 139}, {2, 139}, {3, 136}, {200, 333}};
    for (const Case& c : cases) {
        EXPECT_EQ(app::RecPosSize(&doc_, c.kind), c.size) << c.kind;
        RecPosBuffer* b = app::RecPosAlloc(c.kind);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(app::RecPosKind(b), c.kind);
        EXPECT_EQ(app::RecPosStatus(&doc_, b, app::kVariableTableId), app::kRowLoaded);
        EXPECT_EQ(app::RecPosStatus(&doc_, b, 1), 0);
        EXPECT_EQ(app::RecPosExtra(&doc_, b) != nullptr, c.kind != 0);
        app::RecPosFree(b);
    }
}

TEST_F(RowsTest, LayoutWithoutTablesAndLayoutsThatDoNotFit) {
    doc_.tableCount = 0;
    LayOut({}, 9);
    EXPECT_EQ(variable_.recPosOffset, 0);
    EXPECT_EQ(doc_.totalRecordSize, 10);
    ASSERT_NE(doc_.scratchRow, nullptr);
    EXPECT_EQ(app::RecPosKind(static_cast<RecPosBuffer*>(doc_.scratchRow)), 0);
    EXPECT_EQ(app::RecPosStatus(&doc_, static_cast<RecPosBuffer*>(doc_.scratchRow), app::kVariableTableId), 1);
    // Offsets are 16-bit: a layout past 0xFFFF is refused and the old kept.
    doc_.tableCount = 3;
    void* kept = doc_.scratchRow;
    tables_[0].recordBufferSize = 40000;
    tables_[1].recordBufferSize = 40000;
    EXPECT_EQ(app::DocLayoutRecPosFor(&doc_), nullptr);
    EXPECT_EQ(doc_.totalRecordSize, 10);
    EXPECT_EQ(doc_.scratchRow, kept);
    EXPECT_EQ(app::RecPosAllocFor(nullptr, 0), nullptr);
    // The records subsystem's image size wins over the record buffer's.
    records_.imageSize = 20;
    ASSERT_NE(app::DocLayoutRecPosFor(&doc_), nullptr);
    EXPECT_EQ(doc_.totalRecordSize, 80);
    EXPECT_EQ(tables_[2].recPosOffset, 40);
}

TEST_F(RowsTest, CopiesKeepTheDestinationsKindAndTheShorterLength) {
    LayOut({9, 9, 9});
    RecPosBuffer* wide = app::RecPosAlloc(2);
    RecPosBuffer* narrow = app::RecPosAlloc(0);
    ASSERT_TRUE(wide && narrow);
    app::RecPosSetRecordId(wide, 2, 77);
    app::RecPosSetStatus(&doc_, wide, 3, app::kRowNew);
    std::memset(app::RecPosExtra(&doc_, wide), 0x5A, 6);
    // Kind 2 into kind 0: no extra area, kind 0 stays.
    EXPECT_EQ(app::RecPosCopy(narrow, wide), app::RecPosSize(&doc_, 0) - 1);
    EXPECT_EQ(app::RecPosKind(narrow), 0);
    EXPECT_EQ(app::RecPosRecordId(narrow, 2), 77u);
    EXPECT_EQ(app::RecPosStatus(&doc_, narrow, 3), app::kRowNew);
    // Back into a kind-1 buffer: its extra area is left as it was.
    RecPosBuffer* other = app::RecPosAlloc(1);
    EXPECT_EQ(app::RecPosCopy(other, narrow), app::RecPosSize(&doc_, 0) - 1);
    EXPECT_EQ(app::RecPosKind(other), 1);
    EXPECT_EQ(app::RecPosExtra(&doc_, other)[0], 0);
    RecPosBuffer* twin = app::RecPosDuplicate(wide);
    EXPECT_EQ(app::RecPosExtra(&doc_, twin)[5], 0x5A);
    for (RecPosBuffer* b : {wide, narrow, other, twin}) app::RecPosFree(b);
}

TEST_F(RowsTest, RowsCompareAlongThePathToTheMainTable) {
    LayOut({9, 9, 9});
    RecPosBuffer* a = app::RecPosAlloc(0);
    RecPosBuffer* b = app::RecPosAlloc(0);
    for (uint16_t t = 1; t <= 3; ++t) {
        app::RecPosSetStatus(&doc_, a, t, app::kRowLoaded);
        app::RecPosSetStatus(&doc_, b, t, app::kRowLoaded);
    }
    EXPECT_EQ(app::RecPosEqual(a, b, 3), 1);
    // Empty against new compares equal for that table.
    app::RecPosSetStatus(&doc_, a, 3, app::kRowEmpty);
    app::RecPosSetStatus(&doc_, b, 3, app::kRowNew);
    EXPECT_EQ(app::RecPosEqual(a, b, 3), 1);
    // A difference on the path (table 2) counts; one off the path (3 for 2) does not.
    app::RecPosImage(&doc_, a, 2)[4] = 9;
    EXPECT_EQ(app::RecPosEqual(a, b, 3), 0);
    EXPECT_EQ(app::RecPosEqual(a, b, 1), 1);
    app::RecPosImage(&doc_, a, 2)[4] = 0;
    app::RecPosImage(&doc_, a, 1)[4] = 9;
    EXPECT_EQ(app::RecPosEqual(a, b, app::kVariableTableId), 0) << "0x7FFE means the main table";
    app::RecPosImage(&doc_, a, 1)[4] = 0;
    // Kinds must agree; in find mode only the request numbers count.
    RecPosBuffer* c = app::RecPosAlloc(1);
    app::RecPosCopy(c, b);
    EXPECT_EQ(app::RecPosEqual(b, c, 1), 0);
    views_.mode = app::kModeData | app::kModeFind;
    app::RecPosSetRecordId(a, 1, 4);
    EXPECT_EQ(app::RecPosEqual(a, b, 1), 0);
    app::RecPosSetRecordId(b, 1, 4);
    EXPECT_EQ(app::RecPosEqual(a, c, 1), 0);
    EXPECT_EQ(app::RecPosEqual(a, b, 1), 1);
    EXPECT_EQ(app::RowCompareMain(a, c), 4);
    for (RecPosBuffer* x : {a, b, c}) app::RecPosFree(x);
}

TEST_F(RowsTest, StatusOfTheMainTableAndCheckedImages) {
    LayOut({9, 9, 9});
    RecPosBuffer* row = app::RecPosAlloc(0);
    app::RecPosSetStatus(&doc_, row, 1, app::kRowEmpty);
    EXPECT_TRUE(app::RecIsMainEmpty(row));
    EXPECT_FALSE(app::RecIsMainNew(row));
    records_.main = 2;
    app::RecPosSetStatus(&doc_, row, 2, app::kRowNew);
    EXPECT_TRUE(app::RecIsMainNew(row));
    EXPECT_EQ(app::RowTableDataChecked(row, &doc_, 3), app::RecPosImage(&doc_, row, 3));
    EXPECT_NE(app::RowTableDataChecked(row, &doc_, app::kVariableTableId), nullptr);
    EXPECT_EQ(app::RowTableDataChecked(row, &doc_, 4), nullptr);
    app::RecPosFree(row);
}

TEST_F(RowsTest, FirstRecordOfRelatedTables) {
    LayOut({9, 9, 9});
    RecPosBuffer* row = app::RecPosAlloc(0);
    // The main table moves to its first record.
    EXPECT_EQ(app::RecMoveFirst(row, 1), 1);
    ASSERT_EQ(records_.moves.size(), 1u);
    EXPECT_EQ(records_.moves[0].mode, 0);
    // A parent without a record: the table is empty as well, result 1.
    app::RecPosSetStatus(&doc_, row, 2, app::kRowEmpty);
    EXPECT_EQ(app::RecMoveFirst(row, 3), 1);
    EXPECT_EQ(app::RecPosStatus(&doc_, row, 3), app::kRowEmpty);
    EXPECT_TRUE(records_.seeks.empty());
    // An unknown parent is positioned first, then the table from the found set.
    app::RecPosSetStatus(&doc_, row, 2, app::kRowUnknown);
    EXPECT_EQ(app::RecMoveFirst(row, 3), 1);
    ASSERT_EQ(records_.seeks.size(), 2u);
    EXPECT_EQ(records_.seeks[0].table, 2);
    EXPECT_EQ(records_.seeks[1].table, 3);
    EXPECT_EQ(records_.marked, (std::vector<uint16_t>{1, 3, 2, 3}));
    // Find mode steps through the requests instead.
    views_.mode = app::kModeData | app::kModeFind;
    EXPECT_EQ(app::RecMoveFirst(row, 2), 1);
    ASSERT_EQ(grids_.steps.size(), 1u);
    EXPECT_EQ(grids_.steps[0].mode, 0);
    // A table the document does not have.
    EXPECT_EQ(app::RecMoveFirst(row, 4), 0);
    app::RecPosFree(row);
}

TEST_F(RowsTest, NextRecordAndTheLastRecordTestOnACopy) {
    LayOut({9, 9, 9});
    RecPosBuffer* row = app::RecPosAlloc(0);
    app::RecPosSetStatus(&doc_, row, 1, app::kRowLoaded);
    app::RecPosSetRecordId(row, 1, 12);
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(row),
                                reinterpret_cast<uint8_t*>(row) + app::RecPosSize(&doc_, 0));
    views_.row = row;
    app::InstallViewRows();
    records_.movesAllowed = 1;
    EXPECT_EQ(app::ExprNextRecordExists(nullptr), 0) << "a next record exists";
    EXPECT_EQ(app::ExprNextRecordExists(nullptr), 1) << "no further record";
    ASSERT_EQ(records_.moves.size(), 2u);
    EXPECT_EQ(records_.moves[1].mode, 1);
    EXPECT_EQ(records_.movedRows[1], before) << "the copy starts as the row";
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(row), reinterpret_cast<uint8_t*>(row) + before.size()),
              before)
        << "the row itself stays";
    EXPECT_EQ(records_.marked, (std::vector<uint16_t>{1})) << "dependents marked on success only";
    // An evaluation's own row wins over the view's; without any row: 1.
    {
        app::ExprRowScope scope(&doc_, nullptr, 1);
        EXPECT_EQ(app::ExprNextRecordExists(nullptr), 1);
    }
    views_.row = nullptr;
    EXPECT_EQ(app::ExprNextRecordExists(nullptr), 1);
    EXPECT_EQ(records_.moves.size(), 2u);
    // Related tables move through the found set, keeping the bounds asked.
    EXPECT_EQ(app::RecMoveNext(row, 2, 1), 1);
    EXPECT_EQ(records_.seeks.back().mode, 1);
    app::SetLastRecordTest(nullptr);
    EXPECT_EQ(app::ExprNextRecordExists(nullptr), 1);
    app::RecPosFree(row);
}

}  // namespace
}  // namespace rows_test
