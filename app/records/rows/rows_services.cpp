// The rows behind the application core's records and grid interfaces.
#include <string>
#include <vector>

#include "doc_utils.h"
#include "draw_window.h"
#include "editing.h"
#include "recalc.h"
#include "find_run.h"
#include "find_shared.h"
#include "found_set.h"
#include "format_services.h"
#include "records_finds.h"
#include "records_schema.h"
#include "records_sorts.h"
#include "records_tables.h"
#include "table_transfer.h"
#include "neighbours.h"
#include "rows.h"
#include "summary_values.h"
#include "table_sharing.h"
#include "value_lists.h"
#include "view_context.h"
#include "view_data_state.h"
#include "view_rows.h"

namespace rows {

namespace {

// The records subsystem's one services object: the display formats and
// calculated fields, the find records, the sorts, the schema operations
// and the rows of a view.
class RowsRecords
    : public tables::TableRecordsServices<schemaops::SchemaRecordsServices<
          sorts::SortRecordsServices<finds::FindRecordsServices<records::FormatServices>>>> {
public:
    // The lookup goes by the view passed in, which need not be the current one. A view without a
    // setup gives 0, which cannot be mistaken for a table because table numbers start at 1.
    uint16_t DataStateMainTable(const void* view) override {
        const ViewRowsSetup* setup = RowsSetupOf(view);
        return setup ? setup->mainTable : 0;
    }
    // A view without a detail table of its own answers with its main table: main 1 and detail 0
    // give 1, main 1 and detail 3 give 3. Only a view without a setup, or one whose two tables are
    // both 0, gives 0.
    uint16_t DataStateDetailTable(const void* view) override {
        const ViewRowsSetup* setup = RowsSetupOf(view);
        return setup ? (setup->detailTable ? setup->detailTable : setup->mainTable) : 0;
    }
    // The rows:: prefix matters here and in the forwarders below that share a name with a free
    // function. Inside the class the plain name finds the member first, so without the prefix the
    // method would call itself or fail to compile.
    uint32_t RowBufferSize(int kind) override { return rows::RowBufferSize(kind); }
    // A lookup table's file is filled again from its source table when its
    // document is read.
    int DocCreateForDataFile(DocumentRecord* doc, uint16_t tableId) override {
        return records::TblRefreshLookupTable(doc, tableId);
    }
    std::vector<std::string> ValueListItems(DocumentRecord* doc, uint32_t source) override {
        return rows::ValueListTexts(doc, source);
    }
    // The comparison text is handed on as a C string, so it counts only up to its first null byte,
    // and the pointer is good only while the caller's string stays unchanged.
    std::vector<std::string> RelatedValueListItems(DocumentRecord* doc, uint32_t source, uint32_t match,
                                                   const std::string& compareText) override {
        return rows::ValueListTexts(doc, source, match, compareText.c_str());
    }
    // The pending edit of the current view.
    int RowCommit(uint16_t* result) override { return editing::RowCommit(nullptr, result); }
    // Both arguments are dropped; what is cancelled does not depend on them.
    void RowCancelEdit(int, int) override { editing::RowCancelEdit(nullptr, nullptr); }
    // The interface passes the row untyped and the cast is unchecked, so the caller must hand over
    // a real Row.
    const void* RowGetFieldValue(uint32_t fieldId, void* row) override {
        return editing::RowGetFieldValue(fieldId, static_cast<Row*>(row));
    }
    // A table's entry of the current view's edit: the edited record, the
    // entry's marks and the image state of the record it edits.
    int EditSnapshotTable(TableRecord* t, void** image, uint8_t* entryFlags, uint8_t* state) override {
        DocumentRecord* doc = app::CurrentView().document;
        // The entry is found by table number alone, so the record must first prove to be the
        // current document's own. Another document's table 2 has a valid number too, but it is not
        // the pointer held in tables[1], and it gets 0 instead of this document's edit.
        if (!t || !doc || t->tableId == 0 || t->tableId > doc->tableCount || doc->tables[t->tableId - 1] != t)
            return 0;
        editing::TableEdit* e = editing::EditSnapshotTable(t->tableId);
        // An image is a state byte followed by the record, so fewer than two bytes hold no record.
        // The three outputs are written only past this point; after a 0 they still hold what the
        // caller put there.
        if (!e || e->image.size() < 2) return 0;
        *image = e->Record();
        *entryFlags = e->state;
        *state = e->image[0];
        return 1;
    }
    void* EditSnapshotRow() override { return editing::EditSnapshotRow(); }
    int EditSnapshotFlag() override { return editing::EditSnapshotFlag(); }
    // The document argument is ignored, as the core function takes none.
    bool DocAnyTableFlagged(DocumentRecord*) override { return app::DocAnyTableFlagged() != 0; }
    // The states are appended in the snapshot's table order without clearing the vector, so a
    // caller that wants only these passes an empty one. Without a snapshot the vector is left as
    // it was and the answer is false.
    bool EditSnapshotStates(std::vector<uint8_t>* states) override {
        editing::EditSnapshot* s = editing::EditSnapshotOf();
        if (!s) return false;
        for (const editing::TableEdit& t : s->tables) states->push_back(t.state);
        return true;
    }
    // Neither argument is used: whatever table is named, the call goes to the value cache of the
    // current view's document.
    void ValueCacheInvalidate(void*, uint16_t) override { editing::ValueCacheInvalidate(app::CurrentView().document); }
    // Unlike the invalidation above, this takes the document from the caller, so it also works for
    // one that is not current.
    void ValueCacheDropDocument(const DocumentRecord* doc) override { editing::ValueCacheDropDocument(doc); }
    void RecPosMarkDependents(Row* row, uint16_t table) override { rows::RecPosMarkDependents(row, table); }
    uint16_t RecPosPrepareJoin(Row* row, uint16_t table) override { return rows::RecPosPrepareJoin(row, table); }
    int RowMoveTableRecord(Row* row, uint16_t table, int mode) override {
        return rows::RowMoveTableRecord(row, table, mode);
    }
    int RowSeekFoundSet(Row* row, uint16_t table, int mode, int flags) override {
        return rows::RowSeekFoundSet(row, table, mode, flags);
    }
    int RowReload(Row* row) override { return rows::RowReload(row); }
    // The last argument has no counterpart in the rows code and is dropped.
    int RowLocateCachedEntry(Row* row, const Row* source, uint16_t table, int) override {
        return rows::RowLocateCachedEntry(row, source, table);
    }
    int RecMovePrevForPanel(Row* row, int panel) override { return rows::RecMovePrevForPanel(row, panel); }
    int RecMoveLastForBody(Row* row) override { return rows::RecMoveLastForBody(row); }
    int DocCheckTablesAndJoins(DocumentRecord* doc) override { return rows::DocCheckTablesAndJoins(doc); }
    int TblLoadFieldIndexInfo(DocumentRecord* doc, uint16_t table) override {
        return rows::TblLoadFieldIndexInfo(doc, table);
    }
    int DocViewIndex(HGLOBAL view) override { return rows::DocViewIndex(app::CurrentView().document, view); }
    // The pointer returned is to the table's image, so its first byte is the state and the record
    // follows.
    void* RowTableData(Row* row, uint16_t table) override {
        return RowImageAt(app::CurrentView().document, row, table);
    }
    // Both images are located with the current document, so both rows must be laid out for that
    // document.
    int RowTableDataEqual(const Row* a, const Row* b, uint16_t table) override {
        const DocumentRecord* doc = app::CurrentView().document;
        return rows::RowTableDataEqual(RowImageAt(doc, a, table), RowImageAt(doc, b, table), table);
    }
    int RowCompareSortOrder(const void* a, const void* b, uint16_t table) override {
        return rows::RowCompareSortOrder(static_cast<const Row*>(a), static_cast<const Row*>(b), table);
    }
    bool JoinPathContains(uint16_t root, uint16_t a, uint16_t b) override {
        return rows::JoinPathContains(root, a, b) != 0;
    }
    // Found sets: this interface passes no sort list (0 keeps the find's own).
    int FindRunForView(int find, int, int flags, int) override {
        return foundsets::FindRunForView(find, nullptr, flags, nullptr);
    }
    int FindPerformCurrent(int find) override { return foundsets::FindPerformCurrent(find); }
    int ViewOpenFoundSet() override { return foundsets::ViewOpenFoundSet(); }
    void SumLayoutChanged(HGLOBAL layout) override { foundsets::SumForgetLayout(foundsets::CurrentDataState(), layout); }
    int ViewShowsAllRecords(int withSort) override { return foundsets::ViewShowsWholeTable(withSort != 0) ? 1 : 0; }
    // The set is released against the current view's document, so its own document has to be
    // current at the call.
    void FoundSetFree(app::FoundSetData* set) override {
        foundsets::FoundSetFree(app::CurrentView().document, set);
    }
};

class RowsGrids : public app::GridServices {
public:
    // The new position is not passed back through this interface; the caller learns only whether
    // the row moved.
    int RowStepTablePosition(Row* row, uint16_t table, int mode) override {
        return rows::RowStepTablePosition(row, table, mode);
    }
    int ViewSetDrawWindow(HWND window) override { return objects::ViewSetDrawWindow(window); }
};

}  // namespace

// The two objects are static because the installed neighbours keep plain pointers to them after
// this function returns. Calling it again installs the same two objects.
void InstallRowsServices() {
    static RowsRecords records;
    static RowsGrids grids;
    // Starting from the neighbours already installed keeps their other entries; an empty set would
    // wipe out what other subsystems have put there.
    app::Neighbours n = app::Neighbour();
    n.records = &records;
    n.grids = &grids;
    app::InstallNeighbours(n);
}

}  // namespace rows
