// The data state of a view: its tables, find indexes, found set, the state
// kept for the previous layout and the record tree. One per view, made when
// the view opens and released when it closes; the rows of the view read the
// found set through it.
#pragma once

#include <cstdint>

#include "found_set.h"
#include "platform/win_types.h"
#include "record_tree.h"

namespace app {
struct RecPosBufferData;
}
namespace viewbind {
struct DataStateWords;
}
namespace summaries {
struct SummaryMaps;
}

namespace foundsets {

using Row = app::RecPosBufferData;

// Data-state flags.
inline constexpr uint16_t kStateFilling = 0x0001;
inline constexpr uint16_t kStateSummaryOrder = 0x0002;
inline constexpr uint16_t kStatePrivateTables = 0x0004;
inline constexpr uint16_t kStateOpenInFill = 0x0040;
inline constexpr uint16_t kStateRunMade = 0x0080;
inline constexpr uint16_t kStateEditOutside = 0x0100;
inline constexpr uint16_t kStateRunOnOpen = 0x0800;
inline constexpr uint16_t kStateRefresh = 0x8000;

inline constexpr uint16_t kNoTable = 0xAAAA;

// Kinds of the previous-layout state.
inline constexpr uint16_t kPreviousRow = 1;
inline constexpr uint16_t kPreviousRerunSort = 2;   // rerun with flags 0x0006
inline constexpr uint16_t kPreviousRerun = 3;       // rerun with flags 0x0004

// Its flags: the tables the saved set read changed under it (the engine
// read ahead, or a table's data source may change): a kind-3 state is
// then not restored but run afresh.
inline constexpr uint16_t kPreviousTablesChanged = 0x0001;

struct PreviousLayoutState {
    uint16_t kind = 0;
    uint16_t flags = 0;
    uint16_t appliedFind = 0;
    HGLOBAL layout = nullptr;
    HGLOBAL secondLayout = nullptr;
    Row* savedRow = nullptr;
    FoundSet* foundSet = nullptr;
    RecordTree tree;
    uint16_t findIndex = 0;           // holds one reference
    // The found set is the one the view's found-set binding keeps for the
    // previous layout: the binding owns it (it puts it back when the view
    // returns), the state only refers to it and never frees it.
    bool setKept = false;
};

}  // namespace foundsets

struct app::ViewDataStateData {
    uint16_t flags = 0;
    uint16_t mainTable = foundsets::kNoTable;
    uint16_t detailTable = 0;
    uint16_t findModeFind = 0;
    uint16_t appliedFind = 0;
    foundsets::FoundSet* foundSet = nullptr;
    foundsets::PreviousLayoutState* previous = nullptr;
    foundsets::FoundSet* secondary = nullptr;
    void* secondaryBuffer = nullptr;
    void* editSnapshot = nullptr;
    void* privateTables = nullptr;
    foundsets::RecordTree tree;
    void* summaryNodes = nullptr;
    summaries::SummaryMaps* summaryMaps = nullptr;   // owned
    uint16_t summaryCount = 1;
    int32_t summaryPositions[8][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
                                      {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    uint32_t stopRequested = 0;
    // Owner and document; a close that arrives while a fill runs waits here.
    const void* view = nullptr;
    DocumentRecord* doc = nullptr;
    bool closeDeferred = false;
};

namespace foundsets {

using ViewDataState = app::ViewDataStateData;

// Makes the data state of a view (main table, detail table 0 for the main
// table) and binds the view's rows to it; the existing one when there is.
ViewDataState* ViewDataStateCreate(const void* view, DocumentRecord* doc, uint16_t mainTable, uint16_t detailTable);
ViewDataState* ViewDataStateOf(const void* view);
// The current view's data state (ViewMakeCurrent), null without one.
ViewDataState* CurrentDataState();
// The current data state's document, else the current view's.
DocumentRecord* CurrentDataDocument();
// Frees everything the state holds. While a fill runs the release waits
// until the run ends (the found set would be freed under the walk): false
// then, true when released.
bool ViewDataStateRelease(const void* view);

// Binds the rows of the state's view to its found set again and drops the
// related-record cache.
void ViewResetRowCaches(ViewDataState* state);
// Installs a found set as the view's (the old one is the caller's).
void ViewDataStateSetFoundSet(ViewDataState* state, FoundSet* set);
// Drops the previous-layout state with its found set (not one the binding
// keeps), row, tree and find.
void PreviousLayoutFree(ViewDataState* state);

// The words the document's found-set binding keeps for the state (its
// binding, saved row, layout), kept as long as the state.
viewbind::DataStateWords* ViewBindWordsOf(ViewDataState* state);

// Every found set of the views (current, secondary, kept for the previous
// layout) settles its open results on an engine table about to close
// (FoundSetSettleOpen).
void FoundSetsSettleTable(TableHandle* table);

// Frees a state's private table set (the view's private copy of its main
// table); installed by the table operations, called when the state is
// released.
using PrivateTablesFree = void (*)(ViewDataState* state);
void SetPrivateTablesFree(PrivateTablesFree free);

// The main table of a view's data state, 0 without one.
uint16_t ViewGetMainTableId(const void* view);

}  // namespace foundsets
