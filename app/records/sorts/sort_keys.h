// Which fields may be sort and find keys, the summary part a summary field
// is evaluated in, which fields a table's records can reach through the
// view's join tree (the expression library's join-path callback), the
// per-table flag words of a view and the summary group counter.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

namespace sorts {

// Formula flags (the u16 at offset 2 of a formula block).
inline constexpr uint16_t kFormulaSummary = 0x01;
inline constexpr uint16_t kFormulaSummaryOfSummaries = 0x02;
inline constexpr uint16_t kFormulaNotKey = 0x08;
inline constexpr uint16_t kFormulaNoSummaryPart = 0x8008;

// Per-table flag words.
inline constexpr uint16_t kTableInJoinTree = 0x8000;
inline constexpr uint16_t kTableShownInParts = 0x4000;

// 1 when the field of the document may be a sort or find key.
int FldIsSortable(DocumentRecord* doc, uint32_t fieldId);
// The summary part in which a summary field is evaluated on the layout,
// `defaultPart` standing for the part the caller works in; 0 for none.
uint16_t CalcSummaryScope(DocumentRecord* doc, uint32_t fieldId, uint16_t defaultPart, HGLOBAL layout,
                          uint32_t viewOptions);
// The same for the current view.
uint16_t CalcSummaryScope(uint32_t fieldId, uint16_t defaultPart);

// The flag words of the current view's tables (table t at t - 1, `count`
// words).
void JoinTableFlags(uint16_t* flags, uint16_t count);
// 1 when a record of table `table` can reach field `fieldId` in the view
// whose main table is `mainTable`; the field's table in *fieldTable.
int ExprFieldReachable(DocumentRecord* doc, uint16_t mainTable, uint32_t table, uint32_t fieldId,
                       uint16_t* fieldTable);
// The engine's join-path callback: the same for the current view.
int ExprFieldReachable(uint32_t table, uint32_t fieldId, uint16_t* fieldTable);

// Out flags of a split: a summary of summaries key evaluated on the main
// table.
inline constexpr uint32_t kSplitSummaryOnMain = 0x01;

// Spreads the keys of a sort over the tables of the view's join tree (main
// table `mainTable`): each key goes to the list of its field's table
// (perTable[t - 1], made on first use), moved towards the main table while
// that table's flag word is exactly 0x8000 (its records are not walked on
// their own) and a join leads on. 1 when a key landed on the main table.
int SortListSplitByTable(DocumentRecord* doc, uint16_t mainTable, const ExpressionList* sort,
                         ExpressionList** perTable, const uint16_t* tableFlags, uint32_t* outFlags);

// What decides whether a request to rebuild a view's records from its
// found set should rather run the find again.
struct RefindFacts {
    bool previousLayoutState = false;  // the view keeps a previous layout's set
    bool specialKeys = false;          // the found set's find has special keys
    bool topKey = false;               // ... or a top/lowest key
    uint16_t mainAccessWord = 0;       // the main table's access word in the found set
    int32_t found = 0;                 // records found
    int32_t tableRecords = 0;          // records of the main table
    bool editedOutsideFind = false;    // the edited record no longer fits the find
};
// 1 when running the find again is the better way, else 0.
int FoundSetCanRefind(const RefindFacts& facts);

// The summary group counter of a fill.
uint32_t SortGroupCount();
void SortGroupReset();
void SortGroupStep();
// As formula evaluation reads it.
void SortGroupCount(double* out);

}  // namespace sorts
