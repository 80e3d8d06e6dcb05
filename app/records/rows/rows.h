// The rows of a view as the records, pane and find code use them: sizing and
// comparing rows, moving one table of a row to another record through the
// view's related-record cache, and walking the combinations of a join tree.
// Every operation works on the current view and document (ViewMakeCurrent);
// the view's rows state is made with RowsAttachView.
#pragma once

#include <cstdint>

#include "row_layout.h"

struct DocumentRecord;
struct RecordBuffer;

namespace app {
struct RecPosBufferData;
}

namespace rows {

using Row = app::RecPosBufferData;

// Move modes of RowMoveTableRecord and RowSeekFoundSet.
inline constexpr int kMoveFirst = 0;
inline constexpr int kMoveNext = 1;
inline constexpr int kMovePrev = 2;
inline constexpr int kMoveLast = 3;

// A view's sorted found set as the rows read it (until the found sets of
// the find code take its place): the number of records of a table's sorted
// entry and the record at a 1-based ordinal, read into a table image (state
// byte and record); 0 or an engine status.
class SortedRecords {
public:
    virtual ~SortedRecords() = default;
    virtual int32_t Count(uint16_t table) = 0;
    virtual int ReadSorted(uint16_t table, int32_t ordinal, uint8_t* image) = 0;
    // Records still to come (a find whose results are read as the view
    // moves on): reads more of them; 1 when there may be more, 0 when Count
    // is final, negative a status.
    virtual int ReadMore(uint16_t) { return 0; }
    // A related table whose records the found set holds itself moves
    // through them (mode kMoveFirst ... kMoveLast): 1 moved, 0 none,
    // negative a status; kNotHeld for a table the rows read from the table.
    static constexpr int kNotHeld = 2;
    virtual int SeekRelated(Row*, uint16_t, int) { return kNotHeld; }
};

// The rows state of a view: its main table (the root of its join tree), its
// detail table, its sorted found set (none: the tables themselves) and the
// number of find requests while in find mode. Attaching again updates the
// tables; detaching frees the view's related-record cache.
struct ViewRowsSetup {
    uint16_t mainTable = 0;
    uint16_t detailTable = 0;
    SortedRecords* sorted = nullptr;   // not owned
    uint16_t requestCount = 0;
    // A saved row and one byte per table (index t - 1) marking the tables
    // whose records it fixes (kept by the table operations); not owned.
    const Row* savedRow = nullptr;
    const uint8_t* savedFixes = nullptr;
};
void RowsAttachView(const void* view, const ViewRowsSetup& setup);
void RowsDetachView(const void* view);
// The current view's setup (null when the view was never attached).
ViewRowsSetup* RowsCurrentSetup();

// Sizes and state.
uint16_t RowBufferSize(int kind);
void RecPosInit(Row* row, int kind);
// 1 when both images of the table show the same record (state 1, byte for
// byte) or both show none (states 2 or 3).
int RowTableDataEqual(const uint8_t* imageA, const uint8_t* imageB, uint16_t table);
// 1 when both rows show the same stored record of the table (by its key:
// an edited image or a slot of another found set still matches).
int RowShowsSameRecord(const Row* a, const Row* b, uint16_t table);
int JoinPathContains(uint16_t root, uint16_t table, uint16_t other);
void RecPosMarkDependents(Row* row, uint16_t table);
uint16_t RecPosPrepareJoin(Row* row, uint16_t table);
// 1 when the table shows no record and none is being entered.
int RowTableIsEmpty(Row* row, uint16_t table, uint8_t* state);

// Moves; 1 when the table now shows a record.
int RowMoveTableRecord(Row* row, uint16_t table, int mode);
int RowSeekFoundSet(Row* row, uint16_t table, int mode, int flags);
// Moves the main table by a distance (a long move reads once, relatively,
// from where the cache ends); the distance moved, short of it at an end.
int32_t RowMoveTableRecordBy(Row* row, uint16_t table, int32_t distance);
int RecMoveFirstWithFallback(Row* row, uint16_t stopTable, uint16_t table, int flags);
void RowRereadUnread(Row* row);
int RecPosRefreshFromSort(Row* row);
int RowReload(Row* row);
int RowCompareSortOrder(const Row* rowA, const Row* rowB, uint16_t table);

// Walking a join tree like an odometer (the table nearest the anchor turns
// slowest): the next combination below the anchor, and the first one.
int RowStepJoinedNext(Row* row, uint16_t anchor, uint16_t table, int flags);
int RowSeekJoinedFirst(Row* row, uint16_t anchor, uint16_t table, int flags);
// The previous record of a related table across its parents: at the table's
// first record under its parent, the parent steps back (across its own
// parents in turn) and the table shows the parent's last related record.
int RowSeekPrevAcrossParents(Row* row, uint16_t table);
int RowSeekLastAcrossParents(Row* row, uint16_t table);
// Moves for a layout panel (its code word names the table it shows); the
// body variant uses the layout's root panel. 1 when a record is shown.
int RecMovePrevForPanel(Row* row, int panel);
int RecMoveLastForPanel(Row* row, int panel);
int RecMoveLastForBody(Row* row);
// Steps the main table's position through the find requests (modes 0..3);
// 1 when moved, the new position in *position.
int RowStepTablePosition(Row* row, uint16_t table, int mode, int32_t* position = nullptr);

// The cache's upkeep after a commit (the row shows the record as stored):
// an inserted record joins the end of its window when that end is known, a
// changed record is re-keyed (its related records are read again), a
// deleted record's neighbours close up.
void RowCacheRecordInserted(const Row* row, uint16_t table);
void RowCacheRecordChanged(const uint8_t* oldImage, const Row* row, uint16_t table);
void RowCacheRecordDeleted(const Row* row, uint16_t table);
// Positions a table of the row on the record `source` shows and makes it
// the cache's current record; 1 when the cache holds it.
int RowLocateCachedEntry(Row* row, const Row* source, uint16_t table);

// The record a row shows for a table (null without one) and a field's value
// in it (null when blank or absent).
RecordBuffer* RowRecord(Row* row, uint16_t table);
const void* RowFieldValue(Row* row, uint32_t fieldId);

// The engine status of the last read that failed (0 none); the failure was
// reported through ReportError. A walk that must know whether its reads
// failed clears it first.
int RowsLastStatus();
void RowsClearLastStatus();

// Installs these rows behind the application core's records interface.
void InstallRowsServices();

}  // namespace rows
