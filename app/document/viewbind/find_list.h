// The engine find list of a stored find: the user's requests, the find
// formula, the view's filter, the related-record filters of the layout's
// parts and the tables' own expressions, turned into a chain of entries of
// one restriction each (an engine find or an expression list on one table
// of the view's join tree) that the find runner hands to the engine.
#pragma once

#include <cstdint>

#include "record_marks.h"
#include "view_bind_services.h"

struct EngineFind;
struct ExpressionList;
struct FindResult;

namespace viewbind {

// Entry flags.
inline constexpr uint16_t kEntryGroupFlag = 0x0001;    // from a summary condition group
inline constexpr uint16_t kEntryReused = 0x0002;       // the view's engine find reused as it stood
// Order words: an entry with an engine find outranks one with an expression.
inline constexpr uint16_t kOrderExpression = 1;
inline constexpr uint16_t kOrderEngineFind = 2;
// Find numbers: none, and all records of the current source.
inline constexpr int kNoStoredFind = 0;
inline constexpr int kAllRecords = 0xFFFF;

// What the runner keeps per table while it runs an entry.
struct FindTableSlot {
    uint32_t sortHandle;
    FindResult* result;
    void* recordArea;
};

struct FindListEntry {
    FindListEntry* next;
    uint16_t flags;
    uint16_t order;
    uint16_t table;            // the table the entry restricts
    uint16_t owningTable;      // the table its engine find is based on
    EngineFind* engineFind;
    ExpressionList* expression;
    uint16_t findNumber;       // first entry: the stored find's number
    RecordMarkSet* marks;      // on the main table's expression entry
    void* further;             // runner's pointer after the mark set
    bool hasFindWords;
    uint16_t findWords[3];
    uint16_t part;             // the layout part the entry belongs to (0 none)
    uint16_t partLevel;        // its position among the layout's parts
    Row* rows[2];
    void* extra;
    char* text;
    uint16_t slotCount;
    FindTableSlot slots[1];    // one per table of the document
};

// A new entry with one slot per table of the document, appended to the
// chain at *tail; null when out of memory.
FindListEntry* FindEntryNew(FindListEntry*** tail, uint16_t tableCount, uint16_t table, uint16_t owningTable,
                            EngineFind* engineFind, ExpressionList* expression);

// Builds the chain for stored find `find` (kNoStoredFind, kAllRecords or
// 1-based). *filter: the view's filter in; in detail mode a new combined
// list comes back (the caller frees it with exprDelS). *reuse: in, whether
// the view's engine find may be reused; out, whether it was. *resultFlag:
// set when the filter cannot be split by table. The first entry, or null.
FindListEntry* FindBuildEngineList(int find, ExpressionList** filter, int* reuse, int* resultFlag, int options);
// Frees a chain with everything its entries own.
void FindListFree(FindListEntry* chain);
// Summary fields before `field` in a 0-terminated field list.
int FindSummaryLevel(uint32_t field, const uint32_t* fieldList);
// Makes an entry for each table other than the main table with an
// expression in perTable (index: table id) and takes that expression.
void FindAttachTableExprs(uint16_t mainTable, ExpressionList** perTable, uint16_t tableCount, FindListEntry*** tail);
// The table of the first field the find refers to, else the view's main table.
uint16_t FindEngineFindTable(EngineFind* find);
// Merges later entries of a table into earlier ones where they restrict alike.
void FindMergeEntries(FindListEntry* chain);
// The condition text typed for a field in the row's request of the view's
// current find, read from its condition matrix (in find mode the main
// table's record id slot holds the 1-based request number), cut to
// size - 1 characters and zero-filled; "" without one.
void FindGetConditionText(Row* row, uint32_t field, char* text, uint32_t size);

}  // namespace viewbind
