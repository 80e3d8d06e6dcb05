/*
 * Builds and edits the grid of condition texts that a find shows, one row per request.
 * FindMatrixFromEngine allocates the grid and has FindMatrixFillRow ask the engine for each
 * field's text, which FindMatrixSetCell files under the column that TableColumn gives for the
 * field's table. FindMatrixAppendRow adds a request by moving the cells to a larger block. The
 * matrix stores its column count but not its row count, so callers must carry the rows, kept in
 * the find as requestRows, and pass them to FindMatrixFree.
 */
#include "condition_matrix.h"

#include <cstddef>
#include <cstring>

#include "find/find_block.h"
#include "find_record.h"
#include "find_services.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"

namespace finds {

uint16_t TableFieldCount(const DocumentRecord* doc, uint16_t table) {
    if (table == kTablePlacedCalc) return doc->calcInstances ? doc->calcInstances->count : 0;
    if (table == kTableCalculated) return doc->calcTable ? doc->calcTable->fieldCount : 0;
    if (table >= 1 && table <= doc->tableCount && doc->tables[table - 1]) return doc->tables[table - 1]->fieldCount;
    return 0;
}

uint32_t MatrixBytes(uint16_t rows, uint16_t columns) {
    // The struct already declares one cell, so counting starts at the offset of `cells`. A
    // document of 3 tables has 5 columns, and 2 rows then take 10 cells.
    return static_cast<uint32_t>(offsetof(ConditionMatrix, cells) + sizeof(ConditionCell) * rows * columns);
}

ConditionMatrix* MatrixAlloc(uint16_t segment, uint16_t rows, uint16_t columns) {
    auto* m = static_cast<ConditionMatrix*>(SubAlloc(schema::kZeroFill, MatrixBytes(rows, columns), segment));
    if (m) m->columns = columns;
    return m;
}

ConditionCell* MatrixRow(ConditionMatrix* matrix, uint16_t row) { return matrix->cells + row * matrix->columns; }

uint16_t ColumnTable(uint16_t column, uint16_t columns) {
    // With 5 columns, columns 0 to 2 are tables 1 to 3, column 3 is the calculated fields and
    // column 4 their placed instances. TableColumn is the inverse and must change with this.
    if (column + 2 == columns) return kTableCalculated;
    if (column + 1 == columns) return kTablePlacedCalc;
    return static_cast<uint16_t>(column + 1);
}

int TableColumn(uint16_t table, uint16_t columns) {
    if (columns < 2) return -1;
    if (table == kTableCalculated) return columns - 2;
    if (table == kTablePlacedCalc) return columns - 1;
    if (table >= 1 && table <= columns - 2) return table - 1;
    return -1;
}

int FindMatrixSetCell(uint32_t fieldId, ConditionCell* row, uint16_t columns, char* text) {
    const int column = TableColumn(FieldIdTable(fieldId), columns);
    const uint16_t index = FieldIdIndex(fieldId);
    if (column < 0 || index == 0 || !row) {
        // The text is owned from the moment of the call, so the failure paths free it too and the
        // caller must not use it again.
        schema::DocHeapFree(text);
        Services().InternalError();
        return 0;
    }
    ConditionCell& cell = row[column];
    if (cell.count < index) {
        if (!text) return 1;  // nothing typed there to clear
        const uint32_t bytes = index * static_cast<uint32_t>(sizeof(char*));
        // A new slot array goes into the segment of the text itself, which is not null here
        // because clearing a slot beyond the count returned above.
        void* grown = cell.texts ? SubReAlloc(cell.texts, bytes, kGrowFlags)
                                 : SubAlloc(schema::kZeroFill, bytes, SubSeg(text));
        if (!grown) {
            schema::DocHeapFree(text);
            Services().InternalError();
            return 0;
        }
        cell.texts = static_cast<char**>(grown);
        // Only the added slots are cleared: growing from 2 to 5 zeroes slots 2 to 4 and keeps the
        // texts in 0 and 1.
        std::memset(cell.texts + cell.count, 0, (index - cell.count) * sizeof(char*));
        cell.count = index;
    }
    schema::DocHeapFree(cell.texts[index - 1]);
    cell.texts[index - 1] = text;
    return 1;
}

const char* FindMatrixCellText(const ConditionCell* row, uint16_t columns, uint32_t fieldId) {
    const int column = TableColumn(FieldIdTable(fieldId), columns);
    const uint16_t index = FieldIdIndex(fieldId);
    if (column < 0 || index == 0 || !row) return nullptr;
    const ConditionCell& cell = row[column];
    return index <= cell.count && cell.texts ? cell.texts[index - 1] : nullptr;
}

void FindMatrixFree(uint16_t rows, ConditionMatrix* matrix) {
    if (!matrix) return;
    for (uint32_t n = 0; n < static_cast<uint32_t>(rows) * matrix->columns; ++n) {
        ConditionCell& cell = matrix->cells[n];
        for (uint16_t i = 0; cell.texts && i < cell.count; ++i) schema::DocHeapFree(cell.texts[i]);
        schema::DocHeapFree(cell.texts);
    }
    schema::DocHeapFree(matrix);
}

int FindMatrixFillRow(DocumentRecord* doc, EngineFind* engineFind, uint16_t request, ConditionCell* row,
                      uint16_t columns) {
    for (uint32_t n = 0;; ++n) {
        const uint16_t table = FndGetTableId(engineFind, n);
        if (table == kTableUnused) return 0;
        // A table without a column is skipped, not treated as an error.
        if (TableColumn(table, columns) < 0) continue;
        for (uint16_t i = 0; i < TableFieldCount(doc, table); ++i) {
            char* text = nullptr;
            if (FndDisplay(engineFind, request, i, table, &text, doc) != 0) return kOutOfMemory;
            if (text && FindMatrixSetCell(MakeFieldId(table, static_cast<uint16_t>(i + 1)), row, columns, text) != 1)
                return kOutOfMemory;
        }
    }
}

int FindMatrixFromEngine(DocumentRecord* doc, FindRecord* find, EngineFind* engineFind) {
    using namespace qengine::find;
    // A null find, or one of another kind, still yields a matrix: one empty row ready for typing.
    const uint16_t rows = engineFind && Kind(engineFind) == kKindConditions ? RequestCount(engineFind) : 0;
    const uint16_t columns = static_cast<uint16_t>(doc->tableCount + 2);
    ConditionMatrix* matrix = MatrixAlloc(doc->segment, rows ? rows : 1, columns);
    if (!matrix) return kOutOfMemory;
    for (uint16_t r = 0; r < rows; ++r)
        if (FindMatrixFillRow(doc, engineFind, r, MatrixRow(matrix, r), columns) != 0) {
            FindMatrixFree(rows, matrix);
            return kOutOfMemory;
        }
    find->matrix = matrix;
    find->requestRows = rows ? rows : 1;
    return 0;
}

bool FindMatrixAppendRow(DocumentRecord* doc, FindRecord* f) {
    const uint16_t columns = f->matrix ? f->matrix->columns : static_cast<uint16_t>(doc->tableCount + 2);
    const uint16_t rows = f->matrix ? f->requestRows : 0;
    ConditionMatrix* grown = MatrixAlloc(doc->segment, static_cast<uint16_t>(rows + 1), columns);
    if (!grown) return false;
    if (f->matrix) {
        // The cells are copied with their pointers, so the new matrix takes over the texts and
        // slot arrays. Only the old block is freed; FindMatrixFree here would destroy the texts
        // just handed over.
        std::memcpy(grown->cells, f->matrix->cells, sizeof(ConditionCell) * rows * columns);
        schema::DocHeapFree(f->matrix);
    }
    f->matrix = grown;
    f->requestRows = static_cast<uint16_t>(rows + 1);
    return true;
}

}  // namespace finds
