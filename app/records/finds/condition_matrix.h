// The condition matrix of a find in find mode: request rows by columns, one
// column per table of the document and two for the calculated fields (c - 2,
// table 0x7FFF) and their placed instances (c - 1, table 0x7FFD). A cell
// holds one text slot per field of its column's table: slot i is the
// condition typed for field index i + 1. The texts, slot arrays and the
// matrix itself are blocks of the document's segment.
#pragma once

#include <cstdint>

#include "document_records.h"

struct EngineFind;

namespace finds {

struct FindRecord;

struct ConditionCell {
    uint16_t count;    // text slots; 0 means no condition
    char** texts;      // count slots, null where a field has none
};

struct ConditionMatrix {
    uint16_t columns;           // document table count + 2
    ConditionCell cells[1];     // rows x columns, row r column k at r * columns + k
};

// Bytes of a matrix of `rows` rows and `columns` columns.
uint32_t MatrixBytes(uint16_t rows, uint16_t columns);
// A zero-filled matrix in the segment; null when out of memory.
ConditionMatrix* MatrixAlloc(uint16_t segment, uint16_t rows, uint16_t columns);
// The first cell of request row r (0-based).
ConditionCell* MatrixRow(ConditionMatrix* matrix, uint16_t row);

// Fields of a table for conditions: its field count, the calculated
// fields for 0x7FFF, the placed instances for 0x7FFD; 0 for any other.
uint16_t TableFieldCount(const DocumentRecord* doc, uint16_t table);
// The engine table code of column k, and the column of a table code (-1
// when the matrix has no such column, as for the variable fields).
uint16_t ColumnTable(uint16_t column, uint16_t columns);
int TableColumn(uint16_t table, uint16_t columns);

// Stores the text (null clears) in the cell of the field's column of one
// request row, growing the cell's slots to the field index; the text it
// replaces is freed. The text must be a block of the document's segment
// (ownership passes). 0 when the column is out of range (internal error) or
// memory ran out, else 1.
int FindMatrixSetCell(uint32_t fieldId, ConditionCell* row, uint16_t columns, char* text);
// The text of a field in one request row, null when it has none.
const char* FindMatrixCellText(const ConditionCell* row, uint16_t columns, uint32_t fieldId);
// One more empty request row at the end of the find's matrix (made with one
// row when the find has none); false when memory ran out.
bool FindMatrixAppendRow(DocumentRecord* doc, FindRecord* find);
// Frees every text, every slot array and the matrix.
void FindMatrixFree(uint16_t rows, ConditionMatrix* matrix);
// Fills one request row (0-based `request` of the engine find) with the
// text of every condition as the engine displays it. 0 or -1000.
int FindMatrixFillRow(DocumentRecord* doc, EngineFind* engineFind, uint16_t request, ConditionCell* row,
                      uint16_t columns);
// A matrix of the engine find's requests with the text of every condition
// as the engine displays it; stored in the find with its row count. 0, or
// -1000 (the find keeps no matrix).
int FindMatrixFromEngine(DocumentRecord* doc, FindRecord* find, EngineFind* engineFind);

}  // namespace finds
