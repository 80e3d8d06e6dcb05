// The record position buffer and the record navigation over recording
// doubles of the records, views and grids.
#include <algorithm>
#include <cstring>

#include "engine_start.h"
#include "rec_navigation.h"
#include "rows_fixture.h"
#include "view_helpers.h"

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

TEST_F(RowsTest, PanelsMoveAlongTheirPaths) {
    LayOut({9, 9, 9});
    RecPosBuffer* row = app::RecPosAlloc(0);
    // The body panel of a view whose main table is its detail table.
    EXPECT_EQ(app::RecMoveFirstForPanel(row, 1), 1);
    EXPECT_TRUE(records_.moves.empty()) << "the main table stays";
    records_.movesAllowed = 1;
    EXPECT_EQ(app::RecMoveNextForPanel(row, 1), 1);
    ASSERT_EQ(records_.moves.size(), 1u);
    EXPECT_EQ(records_.moves[0].mode, 1);
    // Summary grouping: the next group member.
    records_.dataState = 0x02;
    EXPECT_EQ(app::RecMoveNextForPanel(row, 1), 1);
    EXPECT_EQ(records_.cache, (std::vector<std::string>{"group"}));
    records_.dataState = 0;
    // A detail table other than the main table: along the path to it.
    records_.detail = 3;
    EXPECT_EQ(app::RecMoveFirstForPanel(row, 1), 1);
    EXPECT_EQ(app::RecPosStatus(&doc_, row, 1), app::kRowUnknown);
    EXPECT_EQ(app::RecMoveNextForPanel(row, 1), 1);
    EXPECT_EQ(views_.paths, (std::vector<std::string>{"1>3 0 32768", "1>3 1 32768"}));
    // A repeating panel of table 3: next along the path from table 2; its
    // first record through RecMoveFirst, or along its own relation path.
    records_.detail = 1;
    views_.paths.clear();
    EXPECT_EQ(app::RecMoveNextForPanel(row, 3), 1);
    EXPECT_EQ(views_.paths, (std::vector<std::string>{"2>3 1 0"}));
    app::RecPosSetStatus(&doc_, row, 2, app::kRowLoaded);
    records_.seeks.clear();
    EXPECT_EQ(app::RecMoveFirstForPanel(row, 3), 1);
    ASSERT_EQ(records_.seeks.size(), 1u);
    EXPECT_EQ(records_.seeks[0].table, 3);
    views_.pathPanels = true;
    views_.paths.clear();
    EXPECT_EQ(app::RecMoveFirstForPanel(row, 3), 1);
    EXPECT_EQ(views_.paths, (std::vector<std::string>{"1>3 0 0"}));
    EXPECT_EQ(records_.cache.back(), "prepare 3");
    // Back one record in the layout: the body panel's.
    EXPECT_EQ(app::RecMovePrevInLayout(row), 1);
    EXPECT_EQ(records_.cache.back(), "prev 1");
    app::RecPosFree(row);
}

TEST_F(RowsTest, RowsKeptByObjectsAndRowsLocatedInTheCache) {
    LayOut({9, 9, 9});
    int object = 0;
    auto* slot = reinterpret_cast<app::ObjSlotData*>(&object);
    EXPECT_EQ(app::RecGetObjectPos(slot), nullptr) << "no flags, no row";
    views_.objectFlags = 0x40;
    RecPosBuffer* last = app::RecGetObjectPos(slot);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(records_.cache, (std::vector<std::string>{"last"}));
    EXPECT_EQ(app::RecGetObjectPos(slot), last) << "made once";
    app::RecPosFree(last);

    RecPosBuffer* row = app::RecPosAlloc(0);
    RecPosBuffer* source = app::RecPosAlloc(0);
    records_.cache.clear();
    // Sorted rows are found by the views themselves unless asked (bit 1).
    records_.dataState = 0x01;
    EXPECT_EQ(app::RecLocateInCache(row, source, 2, 0), 1);
    EXPECT_TRUE(records_.cache.empty());
    EXPECT_EQ(app::RecLocateInCache(row, source, 2, 2), 1);
    EXPECT_EQ(records_.cache, (std::vector<std::string>{"locate 2 2"}));
    // A new source record stands after the one before it in its panel.
    records_.dataState = 0;
    records_.cache.clear();
    app::RecPosSetStatus(&doc_, source, 2, app::kRowNew);
    EXPECT_EQ(app::RecLocateInCache(row, source, 2, 1), 1);
    EXPECT_EQ(records_.cache, (std::vector<std::string>{"prev 1", "locate 2 1"}));
    EXPECT_EQ(app::RecPosStatus(&doc_, source, 2), app::kRowNew) << "a scratch copy moved";
    // Both new: the cached entry is refreshed only.
    records_.cache.clear();
    app::RecPosSetStatus(&doc_, row, 2, app::kRowNew);
    EXPECT_EQ(app::RecLocateInCache(row, source, 2, 1), 1);
    EXPECT_EQ(records_.cache, (std::vector<std::string>{"locate 2 1"}));
    // An empty table is not looked up; a missing list fails.
    records_.cache.clear();
    app::RecPosSetStatus(&doc_, source, 2, app::kRowLoaded);
    app::RecPosSetStatus(&doc_, row, 2, app::kRowEmpty);
    EXPECT_EQ(app::RecLocateInCache(row, source, 2, 0), 1);
    EXPECT_TRUE(records_.cache.empty());
    app::RecPosSetStatus(&doc_, row, 2, app::kRowLoaded);
    records_.locateAnswer = -1;
    EXPECT_EQ(app::RecLocateInCache(row, source, 2, 0), 0);
    app::RecPosFree(row);
    app::RecPosFree(source);
}

TEST_F(RowsTest, CommittingTheCurrentRecord) {
    LayOut({9, 9, 9});
    // Without a row there is nothing to commit.
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitSave), 1);
    RecPosBuffer* row = app::RecPosAlloc(0);
    views_.row = row;
    views_.pendingEdit = true;
    views_.editRefuses = true;
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitSave), 0) << "the field edit refused";
    views_.editRefuses = false;
    // Summaries with a flagged table commit the row; a new record stored
    // steps the record number back (mode 1 result 2).
    records_.summaries = true;
    records_.tablesFlagged = true;
    records_.commitWord = 1;
    views_.recordNumber = 7;
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitSave), 2);
    EXPECT_EQ(views_.recordNumber, 6);
    EXPECT_EQ(views_.calls, (std::vector<std::string>{"current row"})) << "re-positioned copy made current";
    records_.commitWord = 0;
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitSave), 1);
    EXPECT_EQ(views_.recordNumber, 6);
    // A refused commit redraws a changed row and answers 0.
    records_.commitAnswer = 0;
    views_.calls.clear();
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitLeave), 0);
    EXPECT_TRUE(views_.calls.empty()) << "nothing changed, nothing redrawn";
    // Leaving: a changed row replaces the document's saved copies.
    records_.commitAnswer = 1;
    records_.summaries = false;
    records_.calls.clear();
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitLeave), 1);
    EXPECT_TRUE(records_.calls.empty());
    // Find mode: saving performs the find, leaving cancels the edit, keeping
    // (mode 0) does neither.
    views_.mode = app::kModeData | app::kModeFind;
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitSave), 1);
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitLeave), 1);
    EXPECT_EQ(app::RecCommitCurrent(0, 0), 1);
    EXPECT_EQ(records_.calls, (std::vector<std::string>{"perform find", "cancel edit"}));
    // Grid layouts commit through the grid.
    views_.kind = app::kLayoutWorksheet;
    EXPECT_EQ(app::RecCommitCurrent(0, app::kCommitSave), 1);
    EXPECT_EQ(records_.calls.size(), 2u);
    app::RecPosFree(row);
}

TEST_F(RowsTest, LeavingTheRecordStateFreesTheRowsUnlessTheEditRefuses) {
    LayOut({9, 9, 9});
    views_.row = app::RecPosAlloc(0);
    views_.saved = app::RecPosAlloc(0);
    views_.options = 0x10 | 0x01;  // record numbering kept, rulers
    views_.origin = POINT{320, 640};
    views_.mode = app::kModeData | app::kModeTabOrder;
    // Saving only commits; the tab-order display ends first.
    EXPECT_EQ(app::ViewLeaveRecord(app::kCommitSave, 0, 0), 1);
    EXPECT_EQ(views_.mode, app::kModeData);
    EXPECT_EQ(views_.released, (std::vector<std::string>{"tab order"}));
    EXPECT_EQ(views_.undoCleared, 1);
    ASSERT_NE(views_.row, nullptr);
    // A field edit that refuses keeps the view's rows and state.
    views_.released.clear();
    views_.pendingEdit = true;
    views_.editRefuses = true;
    EXPECT_EQ(app::ViewLeaveRecord(app::kCommitLeave, 0, 0), 0);
    EXPECT_NE(views_.row, nullptr);
    EXPECT_NE(views_.saved, nullptr);
    EXPECT_EQ(views_.options, 0x11u);
    EXPECT_EQ(views_.origin.y, 640);
    EXPECT_TRUE(views_.released.empty());
    // Leaving: both rows, the panels' rows and the page go; numbering ends
    // and the view's origin is 0, 0.
    views_.editRefuses = false;
    EXPECT_EQ(app::ViewLeaveRecord(app::kCommitLeave, 0, 0), 1);
    EXPECT_EQ(views_.row, nullptr);
    EXPECT_EQ(views_.saved, nullptr);
    EXPECT_EQ(views_.options, 0x01u);
    EXPECT_EQ(views_.origin.x, 0);
    EXPECT_EQ(views_.origin.y, 0);
    ASSERT_FALSE(views_.released.empty());
    EXPECT_EQ(views_.released.back(), "page cache");
    EXPECT_NE(std::find(views_.released.begin(), views_.released.end(), "page block"), views_.released.end());
}

TEST_F(RowsTest, RecordNumbersOfListRowsCountFromTheFirstVisibleRow) {
    LayOut({9, 9, 9});
    RecPosBuffer* current = app::RecPosAlloc(0);
    RecPosBuffer* first = app::RecPosAlloc(0);
    views_.row = current;
    views_.firstVisible = first;
    // In find mode rows differ by their request numbers: 5 - 2.
    app::RecPosSetRecordId(current, 1, 5);
    app::RecPosSetRecordId(first, 1, 2);
    struct Case {
        const char* what;
        uint32_t options, layoutFlags, mode;
        int columns;
        bool suspended;
        uint32_t currentRequest;
        int32_t number;
    } cases[] = {
        {"numbering not kept", 0x00, 0x60, app::kModeData | app::kModeFind, 0, false, 5, 0},
        {"a form keeps its number", 0x10, 0x00, app::kModeData | app::kModeFind, 0, false, 5, 7},
        {"list: 3 + 4 x (3 - 1) + 1", 0x10, 0x20, app::kModeData | app::kModeFind, 0, false, 5, 12},
        {"two columns double a page", 0x10, 0x40, app::kModeData | app::kModeFind, 1, false, 5, 20},
        {"recounting suspended", 0x10, 0x20, app::kModeData | app::kModeFind, 0, true, 5, 7},
        {"a row before the first keeps the number", 0x10, 0x20, app::kModeData | app::kModeFind, 0, false, 1, 7},
        {"summary grouping outside find", 0x18, 0x20, app::kModeData, 0, false, 5, 0},
    };
    for (const Case& c : cases) {
        views_.options = c.options;
        views_.layoutFlags = c.layoutFlags;
        views_.mode = c.mode;
        views_.columns = c.columns;
        views_.numberSuspended = c.suspended;
        views_.firstVisibleRow = 3;
        views_.rowsPerPage = 4;
        views_.recordNumber = 7;
        app::RecPosSetRecordId(current, 1, c.currentRequest);
        EXPECT_EQ(app::ViewGetRecordNumber(), c.number) << c.what;
        EXPECT_EQ(views_.recordNumber, c.number == 0 ? 7 : c.number) << c.what << ": the number kept";
    }
    views_.row = nullptr;
    views_.firstVisible = nullptr;
    app::RecPosFree(current);
    app::RecPosFree(first);
}

TEST_F(RowsTest, FoundAndTableCounts) {
    LayOut({9, 9, 9});
    tables_[0].recordCount = 40;
    int32_t count = 0;
    // Without a found set: the table's cached total, lowered by the count word.
    records_.countWord = 3;
    EXPECT_EQ(app::ViewGetFoundCount(&count, false), 1);
    EXPECT_EQ(count, 37);
    int dummy = 0;
    views_.found = reinterpret_cast<app::FoundSetData*>(&dummy);
    // A known count raises a lower cached total.
    records_.foundCount = 50;
    records_.countWord = 0;
    EXPECT_EQ(app::ViewGetFoundCount(&count, false), 1);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(tables_[0].recordCount, 50);
    // Unknown with a find: not asked -> 1 with -1; asked -> the engine counts.
    records_.foundCount = -1;
    records_.findIndex = 2;
    records_.listComplete = false;
    EXPECT_EQ(app::ViewGetFoundCount(&count, false), 1);
    EXPECT_EQ(count, -1);
    records_.execStatus = 0;
    records_.execCount = 12;
    EXPECT_EQ(app::ViewGetFoundCount(&count, true), 1);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(records_.foundCount, 12);
    // A cancelled count gives nothing.
    records_.foundCount = -1;
    records_.execStatus = -999;
    EXPECT_EQ(app::ViewGetFoundCount(&count, true), 0);
    EXPECT_EQ(count, -1);
    // The table count: the cached value; unknown and not asked stays -1.
    views_.found = nullptr;
    EXPECT_EQ(app::ViewGetTableCount(&count, true), 1);
    EXPECT_EQ(count, 50);
    tables_[0].recordCount = -1;
    EXPECT_EQ(app::ViewGetTableCount(&count, false), 0);
    EXPECT_EQ(count, -1);
}

}  // namespace
}  // namespace rows_test
