// Joins between a document's tables: editing the join list, the join matrix
// (through which table a table is reached from another), the walk over a
// view's join tree, the key lookups record operations make and the JOIN
// record of the document file.
//
// Joins are numbered 1..joinCount in list order. Join records live in the
// document's segment; a record's id storage starts at `inlineIds`: side A's
// ids take `capacity` slots, side B's the next `capacity` (capacity = pair
// count rounded up to a multiple of 4, at least 4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"

namespace joins {

inline constexpr uint16_t kNoJoin = 0xFFFF;       // JoinNew out of memory
inline constexpr int kJoinOutOfMemory = -1000;
// Side option bit: records of this side's table may be created through the join.
inline constexpr uint16_t kSideAllowsCreate = 0x0002;
// Field flag set on both key fields of a join with exactly one pair.
inline constexpr uint32_t kFieldSingleKey = 0x0008;
// Files before this version store one pair and no count.
inline constexpr uint32_t kVersionJoinPairCount = 0x80000020u;
// Files before this version store 4-byte side heads (6 bytes up to the previous).
inline constexpr uint32_t kVersionJoinSideWord = 0x80000002u;

uint16_t JoinCapacity(uint16_t pairCount);
// The record's id storage: `inlineIds` and the slots allocated past it. Ids
// beyond the first eight are reached from the record's address, never by
// indexing `inlineIds` past its declared length.
inline uint32_t* JoinIdStorage(JoinRecord* join) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(join) + offsetof(JoinRecord, inlineIds));
}
// A calculated field or a placed instance of one.
inline constexpr bool FieldIdIsCalculated(uint32_t id) {
    return FieldIdTable(id) == kTableCalculated || FieldIdTable(id) == kTablePlacedCalc;
}

// The side of the join that belongs to `table` (side B when neither does).
inline const JoinSide* JoinSideOf(const JoinRecord* join, uint16_t table) {
    return join->sideA.tableId == table ? &join->sideA : &join->sideB;
}

// Editing.
uint32_t JoinNew(DocumentRecord* doc);
JoinRecord* JoinGet(const DocumentRecord* doc, uint16_t n);
uint32_t JoinFieldCount(const DocumentRecord* doc, uint16_t n);
uint32_t JoinGetOption(const DocumentRecord* doc, uint16_t n);
uint32_t JoinGetOption2(const DocumentRecord* doc, uint16_t n);
void JoinSetOption(DocumentRecord* doc, uint16_t n, uint16_t value);
uint16_t JoinSetOption2(DocumentRecord* doc, uint16_t n, uint16_t value);  // the old value
// How a join links its tables, kept in its second option word (a new join is
// inner): 1 inner, 2 outer keeping side A's rows, 3 outer keeping side B's.
inline constexpr uint16_t kJoinInner = 1, kJoinOuterA = 2, kJoinOuterB = 3;
// 0 when join n does not exist.
inline uint16_t JoinGetKind(const DocumentRecord* doc, uint16_t n) {
    return static_cast<uint16_t>(JoinGetOption2(doc, n));
}
// The old kind (0 when join n does not exist).
inline uint16_t JoinSetKind(DocumentRecord* doc, uint16_t n, uint16_t kind) { return JoinSetOption2(doc, n, kind); }

struct JoinInfo {
    uint16_t pairCount;
    uint16_t tableA, optionA, flagsA;
    uint16_t tableB, optionB, flagsB;
};
int JoinGetInfo(const DocumentRecord* doc, uint16_t n, JoinInfo* info);  // 1 when absent
// 1 when the pair is absent or either id is empty.
int JoinGetFieldPair(const DocumentRecord* doc, uint16_t n, uint16_t i, uint32_t* idA, uint32_t* idB);
int JoinSetTables(DocumentRecord* doc, uint16_t n, uint16_t tableA, uint16_t optionA, uint16_t tableB,
                  uint16_t optionB);
// Sets both sides' flags whichever order the tables come in; tables that do
// not match the join are an internal error (result 0 either way).
int JoinSetSideFlags(DocumentRecord* doc, uint16_t n, uint16_t tableX, uint16_t flagsX, uint16_t tableY,
                     uint16_t flagsY);
// 0, 1 when the join does not exist, kJoinOutOfMemory (join intact).
int JoinAddFieldPair(DocumentRecord* doc, uint16_t n, uint32_t id1, uint32_t id2);
int JoinClearFieldPair(DocumentRecord* doc, uint16_t n, uint16_t i);  // 1 when out of range
// Drops empty pairs and joins left without pairs; renumbers the joins.
void JoinCompact(DocumentRecord* doc);
// Frees a join's cached key expressions.
void JoinFreeKeyExpressions(JoinRecord* join);

// The matrix. 1 done (no matrix under two tables), 0 out of memory.
int JoinBuildMatrix(DocumentRecord* doc);
// Entry [a][b]; 0 when b is 0 or above 255, either table is beyond the
// table count, or there is no matrix.
uint16_t DocGetJoinEntry(const DocumentRecord* doc, uint16_t a, uint16_t b);
// Whether table a is met walking from b back towards root (b itself does not count).
bool JoinPathPasses(const DocumentRecord* doc, uint16_t root, uint16_t a, uint16_t b);

// Called for (table, parent, user data); 0 stops the walk.
using JoinTreeVisitor = int (*)(uint16_t table, uint16_t parent, void* user);
// Visits a, then depth-first every table whose entry in the main table's row
// is a, parents before children; the result of the last visit (0 once any
// visit stops the walk).
int JoinWalkTree(const DocumentRecord* doc, uint16_t mainTable, uint16_t a, uint16_t b, JoinTreeVisitor visit,
                 void* user);

// Key lookups over the join between a and b (first in list order).
JoinRecord* JoinBetween(const DocumentRecord* doc, uint16_t a, uint16_t b);
uint32_t JoinFirstKey(const DocumentRecord* doc, uint16_t a, uint16_t b);
uint16_t JoinSideOption(const DocumentRecord* doc, uint16_t a, uint16_t b);
bool JoinHasCalculatedKey(const DocumentRecord* doc, uint16_t a, uint16_t b);
// For a field with option flag 0x0020: whether one of table a's keys is the
// field or a calculated field whose formula refers to it (also through
// further calculated fields).
bool JoinUsesField(DocumentRecord* doc, uint32_t fieldId, uint16_t a, uint16_t b);
inline constexpr uint16_t kFieldOptionKeyWatched = 0x0020;

// Join keys over rows (see row_image.h). Field option mark of a changed value.
inline constexpr uint16_t kFieldChangeMark = 0x8000;
// Marks every table below b in the tree rooted at a as not yet read (state
// 255); b beyond the table count is an internal error.
void JoinMarkRowBelow(void* row, const DocumentRecord* doc, uint16_t a, uint16_t b);
// Whether every key of table a's side (join with b) is empty in the row;
// calculated keys are evaluated for the row. No join: internal error, true.
bool JoinKeyIsEmpty(DocumentRecord* doc, void* row, uint16_t a, uint16_t b);
// 0 when table a's keys are equal in both rows, else -1 or 1 from the first
// differing pair. No join: internal error, 0.
int JoinCompareKeys(DocumentRecord* doc, uint16_t a, uint16_t b, void* row1, void* row2);
// Copies table b's key values from the source row into table a's image
// (state byte and record of `recordImageSize` bytes): when forced, when
// the target is empty, or when the source field carries the change mark.
// Unless forced, marks the target field changed and sets bit 0 of *changed
// when the target had a value or received one.
int JoinCopyKeys(DocumentRecord* doc, uint16_t a, uint8_t* targetImage, uint8_t* changed, uint16_t b,
                 void* sourceRow, bool force);

// The one table a compiled formula's field references belong to
// (calculated fields count as their base table); 0 when they span several
// tables, touch a variable field, or there are none. followWhole: follow
// calculated fields whose formula flag bit 0 is set into their formulas.
uint16_t FormulaBaseTable(DocumentRecord* doc, const uint8_t* formula, bool followWhole = false);

// For a formula evaluated per record: sets tableFlags[table - 1] (the
// variable table at tableFlags[tableCount]) for each table whose changed
// fields (kFieldChangeMark) the field's formula refers to; whether any was.
bool FormulaMarkChangedTables(DocumentRecord* doc, uint32_t fieldId, uint8_t* tableFlags);
// Whether a formula refers to a memo field, directly or through calculated
// fields evaluated per record.
bool FormulaUsesMemo(DocumentRecord* doc, const uint8_t* formula);

// The JOIN section and records (open document file context).
int JoinWriteSection(const DocumentRecord* doc);
// One JOIN record (header included) into the current record stream.
int JoinWriteRecord(const JoinRecord* join);
// Reads the current JOIN record (header read) and appends the join; the
// caller sets the join count and builds the matrix. 1 when out of memory,
// -1 when the pair count does not fit the record.
int JoinReadRecord(DocumentRecord* doc, uint32_t payloadLength, uint32_t fileVersion);
// Reads every record of the JOIN section in directory order, sets the join
// count and builds the matrix. A join naming a table beyond the document's
// count is refused (-1).
int JoinReadSection(DocumentRecord* doc, uint32_t fileVersion);

}  // namespace joins
