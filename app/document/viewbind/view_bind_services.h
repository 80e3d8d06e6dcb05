// What the found-set binding, the engine find list and the table refresh
// need of the views and of the finds and records subsystems. The view
// instance, its data state, found sets, layouts and stored finds are those
// subsystems' records: this code reaches their fields by role through one
// interface, installed once by whoever owns them. The default answers as a
// program without them (no current view, no layouts, no stored finds) and
// hands the record operations it knows to the records interface.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "neighbours.h"
#include "platform/win_types.h"

struct EngineFind;
struct ExpressionList;

namespace viewbind {

using Row = app::RecPosBufferData;
using FoundSet = app::FoundSetData;
struct FoundSetBinding;
struct RecordMarkSet;

// Bits of a data state's flag word.
inline constexpr uint16_t kStateSorted = 0x0001;        // records come in a sort order
inline constexpr uint16_t kStateGrouped = 0x0002;       // summary grouping
inline constexpr uint16_t kStateSortKept = 0x0004;      // sort order to take up again
inline constexpr uint16_t kStateMarkMoved = 0x0080;
inline constexpr uint16_t kStateTempQuery = 0x0200;     // temporary query table pending
inline constexpr uint16_t kStateCloseFinds = 0x1000;    // find handles to close
inline constexpr uint16_t kStateRefresh = 0x8000;       // tables to refresh
inline constexpr uint16_t kStatePendingRequests = kStateCloseFinds | kStateTempQuery | kStateMarkMoved;

// The fields of a view's data state this code reads and writes.
struct DataStateWords {
    FoundSetBinding* binding = nullptr;      // the found set kept aside
    FoundSet* foundSet = nullptr;            // the current found set
    FoundSet* scratchFoundSet = nullptr;
    void* sortState = nullptr;               // a block with its own segment
    Row* savedRow = nullptr;                 // the row saved for the view
    uint32_t rowWords[2][2] = {};            // current and saved row positions
    int32_t recordSlot = 0;                  // current record slot, -1 none
    uint16_t flags = 0;
    uint16_t mainTable = 0;
    uint16_t detailTable = 0;
    HGLOBAL layout = nullptr;
    char* pendingFindText = nullptr;         // a block of the document's segment
    RecordMarkSet* marks = nullptr;
};

// A stored find of the document (`FindRecord`).
struct StoredFind {
    EngineFind* engineFind = nullptr;          // the user's requests
    const ExpressionList* formula = nullptr;   // compiled find formula, or null
    const char* formulaText = nullptr;
    const uint32_t* fieldList = nullptr;       // 0-terminated, the fields of its conditions
    uint16_t words[3] = {};                    // sort and summary words
    // Its condition matrix while it is edited in find mode: request rows by
    // columns (one per table, then the calculated fields and their placed
    // instances); no columns when it has none.
    uint16_t conditionRows = 0;
    uint16_t conditionColumns = 0;
};

// The current view: its document, data state, layout and row, and the
// modes this code asks about.
struct BoundView {
    DocumentRecord* doc = nullptr;
    DataStateWords* state = nullptr;
    HGLOBAL layout = nullptr;        // the layout shown now
    Row* row = nullptr;              // the current row
    bool findMode = false;
    bool detailMode = false;         // rows of the detail table
    bool rebuildMode = false;        // found sets are rebuilt, never kept
    bool tempTableMode = false;      // the view works on a temporary main table
    bool needsSummaryRebuild = false;
    const ExpressionList* filter = nullptr;  // the view's own filter formula
    // The find the view shows or runs now (in find mode the find being
    // edited, with its condition matrix) and its number (0 none).
    StoredFind currentFind;
    int currentFindNumber = 0;
    // The layout part the view works in now: its code and position.
    uint16_t partCode = 0;
    uint32_t partPosition = 0;
};

// The 32-bit id of a layout that placed calculated-field instances keep.
inline uint32_t LayoutInstanceId(HGLOBAL layout) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout));
}

// The tables of a layout. `tables` lists the tables the layout shows beyond
// its main table (storage of the services).
struct LayoutTables {
    uint16_t mainTable = 0;
    uint16_t secondTable = 0;
    bool hasPortal = false;          // a part lists related records
    const uint16_t* tables = nullptr;
    uint16_t tableCount = 0;
};

// One part of a layout as the find list reads it: the table it shows and
// the filter it applies to its related records (null: none).
struct LayoutPart {
    uint16_t table = 0;
    const ExpressionList* filter = nullptr;
};

class ViewBindServices {
public:
    virtual ~ViewBindServices() = default;

    // The current view, null without one.
    virtual BoundView* CurrentView() { return nullptr; }
    // A layout's tables; false when the layout cannot be locked.
    virtual bool LayoutTablesOf(HGLOBAL /*layout*/, LayoutTables* /*out*/) { return false; }
    virtual int LayoutPartCount(HGLOBAL /*layout*/) { return 0; }
    virtual bool LayoutPartAt(HGLOBAL /*layout*/, int /*index*/, LayoutPart* /*out*/) { return false; }

    // Found sets.
    virtual HGLOBAL FoundSetLayout(FoundSet*) { return nullptr; }
    virtual int FoundSetFindNumber(FoundSet*) { return 0; }   // 1-based, 0 none
    virtual int FoundSetSort(FoundSet*) { return 0; }
    virtual bool FoundSetEntryMarked(FoundSet*, uint16_t /*table*/) { return false; }
    virtual bool FoundSetRecordAreaInUse(FoundSet*) { return false; }
    // The found-set test before a find is reused.
    virtual bool FoundSetServesReuse(FoundSet*) { return false; }
    virtual void FoundSetCloseFindHandles(FoundSet*, uint16_t /*table*/) {}
    virtual void FoundSetClearRecordArea(FoundSet*, uint16_t /*table*/) {}
    virtual void FoundSetDecreaseCount(FoundSet*) {}
    virtual void FoundSetFree(FoundSet* f) { app::Neighbour().records->FoundSetFree(f); }
    virtual FoundSet* FoundSetConvert(FoundSet* f, HGLOBAL layout) {
        return app::Neighbour().records->FoundSetConvert(f, layout);
    }

    // Stored finds (1-based) and the references that keep one alive.
    virtual bool StoredFindAt(DocumentRecord*, int /*number*/, StoredFind* /*out*/) { return false; }
    virtual void DocFindAddRef(DocumentRecord*, int /*number*/) {}
    virtual void DocFindRelease(DocumentRecord*, int /*number*/) {}
    // The condition typed in one cell of a stored find's condition matrix:
    // request row and column 0-based, slot the field index - 1; null where
    // nothing is typed or the cell lies outside the matrix.
    virtual const char* StoredFindConditionText(DocumentRecord*, int /*number*/, uint16_t /*row*/,
                                                uint16_t /*column*/, uint16_t /*slot*/) {
        return nullptr;
    }

    // Running and showing records.
    virtual int FindRunForView(int find, int sort) { return app::Neighbour().records->FindRunForView(find, sort, 0, 0); }
    virtual int ViewOpenFoundSet() { return app::Neighbour().records->ViewOpenFoundSet(); }
    virtual void ViewUseTempMainTable(int mode) { app::Neighbour().records->ViewUseTempMainTable(mode); }
    virtual int FrameRefreshFindCombo() {
        app::Neighbour().records->FrameRefreshFindCombo();
        return 1;
    }
    virtual void FindRestoreSavedState() {}
    virtual void SummaryRebuild() {}
    // Checks the tables and joins again; a broken join is reported with the message.
    virtual int DocCheckTablesAndJoins(DocumentRecord* d, int /*brokenJoinMessage*/) {
        return app::Neighbour().records->DocCheckTablesAndJoins(d);
    }
    // Makes the table's stored connection live again and gives the table
    // the connection's data-source type and type index; 0 on success.
    virtual int ConnOpen(DocumentRecord*, TableRecord*) { return 0; }
    // The summary reach of a field on a layout (CalcSummaryScope).
    virtual uint32_t CalcSummaryScope(uint32_t fieldId, int partCode, void* layout) {
        return app::Neighbour().records->CalcSummaryScope(fieldId, partCode, layout);
    }

    // The engine's hold and flush requests for a table (TableHold and
    // TableFlush by default); 0 on success.
    virtual int EngineHold(TableHandle* table, int mode);
    virtual int EngineFlush(TableHandle* table, int mode);

    // A found-set fill of a related table: the table's first (first set)
    // or next record under the current parent of the row, 1 when moved;
    // a field's value in the row (plain value, empty flag) for the engine's
    // condition test, 0 when it has one; the table's summaries taking the
    // row's record.
    virtual int RowMoveRelated(Row* row, uint16_t table, int first);
    virtual int RowFieldValue(Row* row, uint32_t fieldId, const void** value, int* empty);
    virtual void SummaryAccumulate(uint16_t /*table*/, Row*) {}

    // Rows: a copy of a row (null when out of memory) and its release.
    virtual Row* RowCopy(const Row* row);
    virtual void RowFree(Row* row);
};

ViewBindServices& Services();
// Installs the services (null: the default again).
void InstallServices(ViewBindServices* services);

}  // namespace viewbind
