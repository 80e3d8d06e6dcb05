// Finds: the find block (requests of conditions on fields of a document's
// tables), condition text, matching records against a find, and runs of a
// find over a table whose found record ids go into a sort file.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "expr_types.h"
#include "vlmr_export.h"

struct EngineFind;  // byte layout: engine/find/find_block.h
struct FindPart;
struct FindOperand;
struct FindResult;

// Record callback of a run: makes the sort entry of a found record id.
using FindRecordFn = int (*)(const void* recordId, const void** entry, void* context);
// Field values for FndEvalAll: value pointer in (work buffer) / out, empty flag.
using FindFieldValueFn = int (*)(uint32_t fieldId, const void** value, int* empty, void* context);
using FindFieldWalkFn = ExprFieldRefFn;

enum FindStrategy : int {
    kFindPushDown = 0,
    kFindWholeTable = 1,
    kFindIdSet = 2,
    kFindIndexRange = 3,
    kFindScan = 4,
    kFindSeveralTables = 5,
};

inline constexpr int kFindMoreDone = 1000;
// A record callback's answer for a found record it leaves out (another
// program deleted it after the find chose it): nothing goes into the sort
// file for it and the result's count drops by one.
inline constexpr int kFindLeaveOut = 1001;

// --- the find block ---
VLMR_EXPORT EngineFind* FndAlloc(uint16_t requests, uint32_t tables);
VLMR_EXPORT uint32_t FndAllocVal(EngineFind** handle, uint32_t length);
VLMR_EXPORT int FndAddExpr(int* partNumber, uint8_t op, uint16_t tableId, uint16_t fieldIndex,
                           const FindOperand* first, const FindOperand* second, uint8_t exactCase,
                           EngineFind** handle);
VLMR_EXPORT int FndAddTblPtr(EngineFind** handle, uint32_t request, uint16_t tableId, uint16_t firstPart);
VLMR_EXPORT FindPart* FndGetExpr(EngineFind* find, uint32_t request, uint16_t tableId);
VLMR_EXPORT uint16_t FndGetTableId(const EngineFind* find, uint32_t n);
VLMR_EXPORT int FndTblChngId(EngineFind* find, uint16_t oldId, uint16_t newId);
VLMR_EXPORT void FndDelUndef(EngineFind** handle);
VLMR_EXPORT int FndCopyFndPart(int* partNumber, EngineFind** target, const FindPart* part, const EngineFind* source,
                               const DocumentRecord* doc);
VLMR_EXPORT EngineFind* FndCopyList(const EngineFind* find);
VLMR_EXPORT void FndFree(EngineFind* find);
VLMR_EXPORT int FndFindField(EngineFind* find, FindFieldWalkFn callback, void* context);
VLMR_EXPORT int FndConvertValue(EngineFind** handle, uint32_t part, int operand, const ConversionTarget* target);

// --- condition text ---
VLMR_EXPORT int FndParse(const char* text, EngineFind** handle, uint16_t tableId, uint16_t fieldIndex,
                         int* firstPart, DocumentRecord* doc);
VLMR_EXPORT int FndDisplay(EngineFind* find, uint32_t request, uint16_t fieldIndex, uint16_t tableId, char** text,
                           DocumentRecord* doc);

// The find's chains for a table as a compiled condition formula (a one-part
// list the caller frees with exprDelS), or null. A null part: the first used
// table's first request. oneRequest 0: the table's later requests too, with OR.
// A formula find (kind 2) over a compiled condition formula of `size` bytes
// (null: none) and a sort list (null: none), both copied; null when memory
// runs out. The SQL converter makes its finds with it.
VLMR_EXPORT EngineFind* FndNewFormula(const uint8_t* code, uint16_t size, const ExpressionList* sortList);
VLMR_EXPORT ExpressionList* FndGetToken(EngineFind* find, const FindPart* first, uint16_t tableId, int oneRequest,
                                        DocumentRecord* doc);

// --- matching ---
VLMR_EXPORT int FndEvalAll(EngineFind* find, FindFieldValueFn values, void* context, int* matched,
                           uint16_t skipTable, DocumentRecord* doc);

// --- runs ---
VLMR_EXPORT int FndExecStart(EngineFind** handle, FindResult** result, FindRecordFn recordFn, void* context,
                             uint32_t entrySize, uint32_t* sortHandle, const ExpressionList* sortList,
                             const ExpressionList* groupList, const ExpressionList* summaryList, int* strategy,
                             uint16_t mainTable, DocumentRecord* doc);
VLMR_EXPORT int FndExecMore(FindResult* result, FindRecordFn recordFn, void* context, int32_t* count,
                            uint32_t bufferSize, void* buffer, DocumentRecord* doc);
VLMR_EXPORT int FndExecCount(void* unused, FindResult* result, int32_t* count);
// Inside a record callback of a run: the whole record (every field
// converted) whose id the callback was handed, when the engine holds it;
// null when it holds only the id (the caller then reads the record by id).
// Valid until the callback returns.
VLMR_EXPORT const RecordBuffer* FndFoundRecord(const void* recordId);
VLMR_EXPORT int FndResultFree(FindResult* result);
