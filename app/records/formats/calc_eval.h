// Evaluating calculated fields: the table a formula is evaluated in, field
// values handed to the expression library (stored fields from the row,
// nested calculated fields evaluated in turn, memo texts read once per
// evaluation), summaries over the related records of a record, and formulas
// and keys evaluated over one engine record buffer instead of a row.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "expr_types.h"
#include "platform/win_types.h"

struct EngineFind;

namespace records {

// Field reference of the running group counter of a found-set fill.
inline constexpr uint32_t kGroupCounterField = 0x55555555u;
// Formula flags (the flags byte of a formula block).
inline constexpr uint8_t kFormulaSummary = 0x01;
inline constexpr uint8_t kFormulaSummaryPlaced = 0x02;
inline constexpr uint8_t kFormulaInvalid = 0x08;

// What the value callback works against.
struct CalcContext {
    DocumentRecord* doc = nullptr;
    uint16_t table = 0;           // the evaluation table
    int fieldNumbers = 0;         // 1: references are field numbers of `table` (n is field n + 1)
    void* row = nullptr;          // the row, or the record buffer
    int error = 0;                // set when a value could not be had
    // Over a record buffer: raw 1 when the buffer is a packed value image
    // whose values each carry a null-flag byte.
    RecordBuffer* buffer = nullptr;
    int raw = 0;
    int depth = 0;                // nesting of calculated fields
};

// The table of the join tree rooted at `mainTable` a formula is evaluated
// in: the deepest table on one path among those its fields use; the main
// table when it uses none.
uint16_t CalcFieldTable(DocumentRecord* doc, const uint8_t* code, uint16_t mainTable);

// The running group counter of a found-set fill, delivered for 0x55555555.
double& CalcGroupCounter();

// The field-value callback of exprEval over a row (context: CalcContext).
int CalcValueCallback(uint32_t fieldId, void* destination, uint32_t* blank, void* context);

// Evaluates a formula block for a row of the current view into
// `destination` (`size` bytes): a null-flag byte (0x80: no value), then the
// value; a text longer than the room is cut and terminated, a memo result is
// a new moveable handle (HGLOBAL) with its text. 1 on success, 0 on error or
// for a formula that is invalid or summarises related records (destination
// zeroed first).
int CalcEvalIntoBuffer(const uint8_t* formula, void* row, void* destination, int size);
// Reads every field the formula references for the row.
void CalcPrefetchFields(const uint8_t* formula, CalcContext* context);
// The summary of calculated field `fieldId` over the records of table
// `summaryTable` related to the row's record of `placementTable`: output is a
// null-flag byte and the value. 1 on success.
int CalcSummaryOverDetails(uint32_t fieldId, void* row, uint16_t placementTable, uint16_t summaryTable,
                           void* output, int size);

// Over one engine record buffer of `table` (stored fields from the buffer,
// calculated fields evaluated over it): a formula into destination as
// CalcEvalIntoBuffer does, one record added to a running summary, a key of
// an expression list (exprSizeS bytes), and a table's index expression.
int CalcEvalOverBuffer(const uint8_t* formula, RecordBuffer* buffer, int raw, DocumentRecord* doc, uint16_t table,
                       void* destination, int size);
int CalcSumIncOverBuffer(const uint8_t* formula, RecordBuffer* buffer, int raw, DocumentRecord* doc,
                         uint16_t table, void* state);
int CalcKeyOverBuffer(const ExpressionList* list, RecordBuffer* buffer, int raw, DocumentRecord* doc,
                      uint16_t table, void* destination);
int CalcIndexKeyOverBuffer(const ExpressionList* list, RecordBuffer* buffer, int raw, DocumentRecord* doc,
                           uint16_t table, void* destination);
// A key of an expression list for a row (length: room, 0 for exprSizeS).
int CalcKeyForRow(const ExpressionList* list, void* row, void* destination, uint16_t table);
int CalcKeyForRowSized(const ExpressionList* list, void* row, void* destination, uint32_t length, uint16_t table);
// Whether the row satisfies an engine find.
int CalcFindMatchesRow(EngineFind* find, void* row);

// Formula blocks: a copy in the block's own segment (null when out of
// memory), the formula text (a new block of the document's segment, -1 after
// an out-of-memory message), equality, and whether a field lies below a
// table of the current view's join tree.
uint8_t* ExprBlockCopy(const uint8_t* block);
intptr_t ExprBlockText(const uint8_t* block, DocumentRecord* doc, int flags, uint16_t table);
int FormulaBlockEqual(const uint8_t* a, const uint8_t* b);
// The expression library's tree of a block, fields named as in formula text
// of `table` (kind: 1 compiled for the engine); 0 or its status.
int ExprBlockTree(const uint8_t* block, DocumentRecord* doc, uint16_t table, uint16_t kind, ExpressionTree** tree);
struct DependsResult {
    int flag = 0;
    uint16_t table = 0;
};
void FldDependsOnTable(DocumentRecord* doc, uint32_t fieldId, uint16_t mainTable, DependsResult* result);

// The memo texts of one evaluation: each memo field read once however often
// the formula names it; emptied after every evaluation. An entry's address
// holds until the next addition.
struct MemoEntry {
    uint32_t fieldId;
    char* text;            // locked text of `handle`
    HGLOBAL handle;
    uint32_t length;
    uint32_t releaseMode;  // 1: the value block of the row, 0: freed here
};
const MemoEntry* MemoListFind(uint32_t fieldId);
const MemoEntry* MemoListAdd(uint32_t fieldId, HGLOBAL handle, uint32_t length, uint32_t releaseMode);
void MemoListFree();
uint16_t MemoListCount();

}  // namespace records
