// Sort specifications: a sort order is an expression list whose parts are
// the keys, each with its direction. Built from fields, stored as a block,
// checked key by key, and spread over the tables of a view's join tree.
#pragma once

#include <cstdint>

#include "document_records.h"

struct ExpressionList;

namespace sorts {

// Direction words of a key part.
inline constexpr uint32_t kAscending = 1;
inline constexpr uint32_t kDescending = 0;

// Message of special keys (duplicates, distinct, top/lowest) outside the
// view's main table.
inline constexpr int kMsgKeysOutsideMainTable = 33020;

// Stored form: a u32 byte size and the block, or a u32 0 for no sort.
uint32_t SortListSize(const ExpressionList* sort);
int SortListWrite(const ExpressionList* sort);

// A sort on the fields in order (FldListBuildExprSet): each key evaluates
// its field; directions[i] is the direction of key i (a single direction
// for all keys when `directions` has one entry, count 1). Null when a field
// has no formula or memory ran out.
ExpressionList* SortListFromFields(DocumentRecord* doc, const uint32_t* fieldIds, uint32_t count,
                                   const uint32_t* directions, uint32_t directionCount);
// A copy of the sort (null for none or when memory ran out).
ExpressionList* SortListCopy(const ExpressionList* sort);
// Number of keys; the field of key i (0xAAAAAAAA when it refers to none)
// and its direction word.
uint32_t SortListKeyCount(const ExpressionList* sort);
uint32_t SortListKeyField(const ExpressionList* sort, uint32_t key);
uint32_t SortListKeyDirection(const ExpressionList* sort, uint32_t key);
// Gives key i the direction; false when there is no such key.
bool SortListSetDirection(ExpressionList* sort, uint32_t key, uint32_t direction);

// The table every key of a special kind's key list must belong to: 0 when
// each key field lies in `mainTable` (or refers to no table field), else
// message 33020 with the first other table in *table.
int SortKeysOnTable(DocumentRecord* doc, const ExpressionList* keys, uint16_t mainTable, uint16_t* table);

}  // namespace sorts
