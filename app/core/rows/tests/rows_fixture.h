// A hand-made document of three tables joined 3 -> 2 -> 1 (table 1 the main
// table), a current view over it, and recording doubles of the views,
// records and grids the rows call.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document_records.h"
#include "neighbours.h"
#include "rec_pos.h"
#include "view_context.h"
#include "view_modes.h"

namespace rows_test {

// Lets the row code run without an engine, a window or a real view. RowsTest builds the document
// in its own members, installs the three doubles as neighbours and makes the document current; a
// test then calls LayOut before it allocates rows. The doubles answer from public fields the test
// sets beforehand and log calls in vectors it reads afterwards. Some of them also change the row
// they are given, so a test can tell whether the code under test worked on the row itself or on a
// copy.
struct MoveCall {
    uint16_t table;
    int mode;
};

// Calls are logged in separate lists: moves for the main table's reads, seeks for found set
// positioning, calls for commits and finds, cache for panel and cache lookups. Order can be
// checked within one list but not between two.
class RowRecords : public app::RecordsServices {
public:
    DocumentRecord* doc = nullptr;
    // Table numbers count from 1; making detail differ from main sends panel moves along the join
    // path.
    uint16_t main = 1, detail = 1;
    uint32_t dataState = 0;
    // At 0 the layout falls back to each recordBufferSize plus one. At 20 the three tables and the
    // variable table take 20 bytes each, 80 in total.
    uint32_t imageSize = 0;            // TableImageSize's answer
    // Used up by moves of a mode other than 0. Set to 1, the first such move answers 1 and the
    // second 0; further ones keep failing until a test sets it again.
    int movesAllowed = 0;              // RowMoveTableRecord next answers 1 this often
    std::vector<MoveCall> moves, seeks;
    std::vector<uint16_t> marked;      // RecPosMarkDependents
    std::vector<std::vector<uint8_t>> movedRows;
    bool summaries = false;
    int commitAnswer = 1;

    uint16_t DataStateMainTable(const void*) override { return main; }
    uint16_t DataStateDetailTable(const void*) override { return detail; }
    uint32_t DataStateFlags(const void*) override { return dataState; }
    bool DataStateHasSummaries(const void*) override { return summaries; }
    uint32_t TableImageSize(const TableRecord*) override { return imageSize; }
    int RowMoveTableRecord(app::RecPosBufferData* row, uint16_t table, int mode) override {
        moves.push_back({table, mode});
        const auto* bytes = reinterpret_cast<const uint8_t*>(row);
        // The whole row is saved before the next line overwrites part of it, so movedRows shows
        // the row as the caller passed it in.
        movedRows.emplace_back(bytes, bytes + app::RecPosSize(doc, app::RecPosKind(row)));
        // Overwrites the status byte and the byte after it, even when the move is then refused. A
        // caller that should have moved a copy is caught by the change in its own row.
        std::memset(app::RecPosImage(doc, row, table), 0xEE, 2);  // moves whatever it was given
        if (mode == 0) return 1;
        return movesAllowed-- > 0 ? 1 : 0;
    }
    int RowSeekFoundSet(app::RecPosBufferData* row, uint16_t table, int mode, int) override {
        seeks.push_back({table, mode});
        // Marks the table loaded, as a successful seek would. A caller positioning an unknown
        // parent first, such as table 2 before table 3, then finds that parent with a record.
        app::RecPosSetStatus(doc, row, table, app::kRowLoaded);
        return 1;
    }
    void RecPosMarkDependents(app::RecPosBufferData*, uint16_t table) override { marked.push_back(table); }
    // Answers 1 for equal and 0 for different, comparing raw image bytes including the status
    // byte. The number indexes the tables array, so it must be 1 to 3 here and not the variable
    // table's id.
    int RowTableDataEqual(const app::RecPosBufferData* a, const app::RecPosBufferData* b, uint16_t t) override {
        const TableRecord* table = doc->tables[t - 1];
        return std::memcmp(app::RecPosImage(doc, a, t), app::RecPosImage(doc, b, t), table->recordImageSize) == 0;
    }
    // Any two rows count as equal in sort order, so tests cannot tell rows apart through it.
    int RowCompareSortOrder(const void*, const void*, uint16_t) override { return 0; }
    // Handed back beside the commit's answer; with 1 the committing test expects result 2 and the
    // record number stepped back from 7 to 6.
    uint16_t commitWord = 0;
    bool tablesFlagged = false;
    std::vector<std::string> calls;
    int RowCommit(uint16_t* result) override {
        if (result) *result = commitWord;
        calls.push_back("commit");
        return commitAnswer;
    }
    bool DocAnyTableFlagged(DocumentRecord*) override { return tablesFlagged; }
    void DocReplaceSavedRows(DocumentRecord*, const app::RecPosBufferData*, const app::RecPosBufferData*) override {
        calls.push_back("replace saved rows");
    }
    int FindPerformCurrent(int) override {
        calls.push_back("perform find");
        return 1;
    }
    void RowCancelEdit(int, int) override { calls.push_back("cancel edit"); }
    // Found set and counts.
    int32_t foundCount = -1;
    uint16_t findIndex = 0;
    bool resultFlagged = false;
    bool listComplete = true;
    int execStatus = -1;
    int32_t execCount = -1;
    uint16_t countWord = 0;
    int32_t FoundSetCount(const app::FoundSetData*) override { return foundCount; }
    uint16_t FoundSetFindIndex(const app::FoundSetData*) override { return findIndex; }
    bool FoundSetFindResultFlagged(const app::FoundSetData*) override { return resultFlagged; }
    bool FoundSetListComplete(const app::FoundSetData*) override { return listComplete; }
    void FoundSetSetCount(app::FoundSetData*, int32_t c) override { foundCount = c; }
    int FndExecCount(void*, int32_t* c) override {
        *c = execCount;
        // The count is filled in whatever the status, so a caller has to look at the status before
        // using it: with -999 the count test expects no result even though execCount still holds
        // 12.
        return execStatus;
    }
    uint16_t DataStateCountWord(const void*) override { return countWord; }
    std::vector<std::string> cache;
    int locateAnswer = 1;
    int RecMovePrevForPanel(app::RecPosBufferData*, int panel) override {
        cache.push_back("prev " + std::to_string(panel));
        return 1;
    }
    int RecMoveLastForBody(app::RecPosBufferData*) override {
        cache.push_back("last");
        return 1;
    }
    // Answers the table it was asked for, so the caller goes on with the same table.
    uint16_t RecPosPrepareJoin(app::RecPosBufferData*, uint16_t table) override {
        cache.push_back("prepare " + std::to_string(table));
        return table;
    }
    int RowLocateCachedEntry(app::RecPosBufferData*, const app::RecPosBufferData*, uint16_t table,
                             int flags) override {
        cache.push_back("locate " + std::to_string(table) + " " + std::to_string(flags));
        return locateAnswer;
    }
    int RowNextGroupMember(app::RecPosBufferData*) override {
        cache.push_back("group");
        return 1;
    }
};

// Stands for a single view: the view and layout arguments are ignored, and most setters write the
// field the matching getter reads. Rows are held as plain pointers and, apart from
// ViewSetCurrentRow, not freed here.
class RowViews : public app::ViewsServices {
public:
    uint32_t mode = app::kModeData;
    uint32_t kind = app::kLayoutForm;
    app::RecPosBufferData* row = nullptr;
    uint32_t options = 0;
    uint32_t ViewModeWord(const void*) override { return mode; }
    uint32_t LayoutKindWord(const void*) override { return kind; }
    app::RecPosBufferData* ViewRowBuffer(const void*) override { return row; }
    void ViewSetRowBuffer(void*, app::RecPosBufferData* r) override { row = r; }
    uint32_t ViewOptionWord(const void*) override { return options; }
    void ViewSetOptionWord(void*, uint32_t o) override { options = o; }
    bool pendingEdit = false, editRefuses = false;
    int32_t recordNumber = 0;
    app::FoundSetData* found = nullptr;
    std::vector<std::string> calls;
    bool ViewHasPendingEdit(const void*) override { return pendingEdit; }
    // Depends on editRefuses alone; pendingEdit only tells the caller that there is an edit to
    // finish.
    bool ViewRefreshRecord(void*) override { return !editRefuses; }
    int32_t ViewRecordNumber(const void*) override { return recordNumber; }
    void ViewSetRecordNumber(void*, int32_t n) override { recordNumber = n; }
    void ViewRedrawRow(void*, const app::RecPosBufferData*) override { calls.push_back("redraw row"); }
    void ViewSetCurrentRow(void*, app::RecPosBufferData* r) override {
        calls.push_back("current row");
        // Takes ownership and frees the row at once, leaving the row field unchanged. The caller
        // must not touch the pointer afterwards.
        app::RecPosFree(r);
    }
    app::FoundSetData* ViewFoundSet(const void*) override { return found; }
    // Panels: panel n shows table panelTables[n]; the body panel is 1.
    std::vector<uint16_t> panelTables{0, 1, 2, 3};
    int body = 1;
    bool pathPanels = false;
    std::vector<std::string> paths;
    int LayoutBodyPanel(const void*) override { return body; }
    uint16_t PanelTable(const void*, int panel) override {
        // A panel outside the list answers table 0, which is no table number. The negative check
        // comes first because the index is signed.
        return panel >= 0 && panel < static_cast<int>(panelTables.size()) ? panelTables[panel] : 0;
    }
    bool PanelHasPath(const void*, int) override { return pathPanels; }
    int RowMoveAlongPath(app::RecPosBufferData*, uint16_t from, uint16_t to, int mode, int flags) override {
        // An entry reads from>to, mode, flags in decimal: "1>3 0 32768" is a first-record move
        // from table 1 to table 3 with flags 0x8000.
        paths.push_back(std::to_string(from) + ">" + std::to_string(to) + " " + std::to_string(mode) + " " +
                        std::to_string(flags));
        return 1;
    }
    // Objects keep their rows.
    std::map<const app::ObjSlotData*, app::RecPosBufferData*> kept;
    uint32_t objectFlags = 0;
    uint32_t ObjFlags(const app::ObjSlotData*) override { return objectFlags; }
    app::RecPosBufferData* ObjKeptRow(const app::ObjSlotData* o) override {
        // Looks up with find rather than the index operator, which would insert an empty entry for
        // an object merely asked about.
        auto it = kept.find(o);
        return it == kept.end() ? nullptr : it->second;
    }
    // Replaces the pointer without freeing the one before; the row stays with the test to free.
    void ObjSetKeptRow(app::ObjSlotData* o, app::RecPosBufferData* r) override { kept[o] = r; }
    // What leaving the record state frees and resets.
    app::RecPosBufferData* saved = nullptr;
    POINT origin{0, 0};
    app::RecPosBufferData* ViewSavedRow(const void*) override { return saved; }
    void ViewSetSavedRow(void*, app::RecPosBufferData* r) override { saved = r; }
    POINT ViewScrollOrigin(const void*) override { return origin; }
    void ViewSetScrollOrigin(void*, POINT o) override { origin = o; }
    void ViewSetModeWord(void*, uint32_t m) override { mode = m; }
    // List rows: the first visible row and its number, rows per page.
    uint32_t layoutFlags = 0;
    // 1 doubles a page in the numbering test: with 4 rows per page, 3 + 8 x (3 - 1) + 1 gives 20
    // instead of 12.
    int columns = 0;
    bool numberSuspended = false;
    app::RecPosBufferData* firstVisible = nullptr;
    // Record numbers of list rows build on these. With first visible row 3, 4 rows per page and a
    // current row 3 after the first, the number is 3 + 4 x (3 - 1) + 1 = 12.
    int32_t firstVisibleRow = 1, rowsPerPage = 1;
    uint32_t LayoutFlags(const void*) override { return layoutFlags; }
    int LayoutColumnCount(const void*) override { return columns; }
    bool ViewRecordNumberSuspended(const void*) override { return numberSuspended; }
    app::RecPosBufferData* ViewFirstVisibleRowBuffer(const void*) override { return firstVisible; }
    int32_t ViewFirstVisibleRow(const void*) override { return firstVisibleRow; }
    int32_t ViewRowsPerPage(const void*) override { return rowsPerPage; }
    // One list for all four releases, so a test can check their order, such as the page cache
    // going last.
    std::vector<std::string> released;
    int undoCleared = 0;
    void ViewEndTabOrder(void*) override { released.push_back("tab order"); }
    void ViewClearUndo(void*) override { ++undoCleared; }
    void ViewFreePanelRows(void*) override { released.push_back("panel rows"); }
    void ViewFreePageBlock(void*) override { released.push_back("page block"); }
    void ViewFreePageCache(void*) override { released.push_back("page cache"); }
};

class RowGrids : public app::GridServices {
public:
    std::vector<MoveCall> steps;
    int RowStepTablePosition(app::RecPosBufferData*, uint16_t table, int mode) override {
        steps.push_back({table, mode});
        return 1;
    }
};

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Zero-filling leaves scratchRow null, so the first layout starts with no earlier row. The
        // records must stay plain data for this to be valid.
        std::memset(&doc_, 0, sizeof doc_);
        for (TableRecord& t : tables_) std::memset(&t, 0, sizeof t);
        std::memset(&variable_, 0, sizeof variable_);
        // Table n sits at index n - 1.
        for (int i = 0; i < 3; ++i) tablePointers_[i] = &tables_[i];
        doc_.tables = tablePointers_;
        doc_.tableCount = 3;
        doc_.variableTable = &variable_;
        doc_.totalRecordSize = 1;
        // Entry [a][b]: the next table from b towards a; 3 hangs from 2, 2 from 1.
        const uint16_t matrix[9] = {0, 1, 2, 2, 0, 2, 2, 3, 0};
        // From table 3 towards 1, row 0 gives 2 at column 2 and then 1 at column 1. The values are
        // copied into a member because the document keeps the pointer after SetUp returns.
        std::memcpy(matrix_, matrix, sizeof matrix);
        doc_.joinMatrix = matrix_;
        records_.doc = &doc_;
        app::Neighbours n{};
        n.records = &records_;
        n.views = &views_;
        n.grids = &grids_;
        app::InstallNeighbours(n);
        app::CurrentView() = app::CurrentViewContext{};
        app::CurrentView().document = &doc_;
        // Only the addresses matter: the doubles do not read the view or layout they are given.
        app::CurrentView().view = &viewRecord_;
        app::CurrentView().layout = &layoutRecord_;
    }
    void TearDown() override {
        // Releases the row buffer the layout gave the document, while the current view and the
        // doubles are still in place.
        app::DocFreeRecPos(&doc_);
        app::CurrentView() = app::CurrentViewContext{};
        app::InstallNeighbours(app::Neighbours{});
    }
    // Record buffers of the given sizes (image = size + 1) laid out.
    void LayOut(std::initializer_list<uint32_t> bufferSizes, uint32_t variableSize = 0) {
        int i = 0;
        for (uint32_t s : bufferSizes) tables_[i++].recordBufferSize = s;
        variable_.recordBufferSize = variableSize;
        // A failure here returns from LayOut only; the calling test goes on.
        ASSERT_NE(app::DocLayoutRecPosFor(&doc_), nullptr);
    }

    DocumentRecord doc_;
    TableRecord tables_[3];
    TableRecord* tablePointers_[3];
    TableRecord variable_;
    uint16_t matrix_[9];
    int viewRecord_ = 0, layoutRecord_ = 0;
    RowRecords records_;
    RowViews views_;
    RowGrids grids_;
};

}  // namespace rows_test
