// The parts of an expression list one by one: each part's code and the
// table its field references belong to, so that a condition formula can be
// split into one list per table.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "expr_types.h"

namespace viewbind {

inline constexpr uint16_t kPartNoTable = 0;        // refers to no field
inline constexpr uint16_t kPartSeveralTables = 0xFFFF;

struct ListPart {
    const uint8_t* code;
    uint32_t codeLength;
    uint32_t valueType;
    uint32_t valueLength;
    uint32_t ascending;
};

uint32_t ListPartCount(const ExpressionList* list);
ListPart ListPartAt(const ExpressionList* list, uint32_t n);
// Appends a part to *list (made when null); 0 or the library's status.
int ListAppendPart(ExpressionList** list, const ListPart& part);
// Appends the code of a compiled formula block as one part; 0 or the
// library's status.
int ListAppendBlock(ExpressionList** list, const uint8_t* block);
// Appends every part of `from`; 0 or the library's status.
int ListAppendAll(ExpressionList** list, const ExpressionList* from);
// The ordinary table (1..255) the code's field references belong to
// (calculated fields count as the table their formula is based on);
// kPartNoTable without references, kPartSeveralTables when they span tables
// or touch a variable field.
uint16_t CodeTable(DocumentRecord* doc, const uint8_t* code);
// The first field the code refers to, 0 when none.
uint32_t CodeFirstField(const uint8_t* code);

}  // namespace viewbind
