// Compiling a find's condition matrix into an engine find, and the find's
// condition field list (the fields that carry a condition, plain fields
// first, summary fields by summary level).
#pragma once

#include <cstdint>

#include "document_records.h"

struct EngineFind;
struct ExpressionList;

namespace finds {

struct FindRecord;

// Link words this code writes into the engine find's parts: the fields of
// one cell are combined, and the last part of a column ends it.
inline constexpr uint16_t kLinkNextField = 2;
inline constexpr uint16_t kLinkEndColumn = 0x81;

// Builds the engine find and the field list from the matrix; 1 on
// success, 0 when a text does not parse, memory ran out or no condition
// produced a part (the find is unchanged then).
int FindCompile(DocumentRecord* doc, FindRecord* find);
// A find of one request whose one condition is the boolean formula on the
// table ("if (formula)"), its part ending the table's list. 0 with *out
// set (the caller frees it), else the parser's or the engine's status.
int FindCompileFormula(DocumentRecord* doc, const char* formula, uint16_t table, EngineFind** out);
// Inserts field f into the list being built (*list, a 0-terminated block of
// the segment, made when null), following the order of the previous list
// where f was in it. 0 or -1000.
int FindFieldListInsert(DocumentRecord* doc, uint32_t fieldId, const uint32_t* previous, uint32_t** list);
// The field id of a list part's first field reference, 0xAAAAAAAA when it
// refers to none.
uint32_t FindExprFieldAt(const ExpressionList* list, uint32_t part);

}  // namespace finds
