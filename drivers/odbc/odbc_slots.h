// The slots of the ODBC driver's function vector and its two exports.
#pragma once

#include "driver_interface.h"
#include "odbc_types.h"
#include "vlmr_export.h"

struct RecordBuffer;
struct ExpressionList;

using lqodbc::OdbcConnection;
using lqodbc::OdbcTableRecord;

// Callbacks of the catalogue listings: a name and the caller's value.
using NameCallback = int (*)(const char* name, SlotWord value);

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host, int flag,
                       uint32_t* number, const char* languageCode);
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void);
VLMR_EXPORT int InitDB(void);
VLMR_EXPORT int ExitDB(HMODULE engineLanguage);
VLMR_EXPORT int ExecEnd(void);
VLMR_EXPORT int DBLogin(SlotWord typeCode, char* user, char* password, char* server, char* description,
                        OdbcConnection** where, DataSourceTypeRecord* record, SlotWord module);
VLMR_EXPORT int DBLogout(OdbcConnection* c);
VLMR_EXPORT int Flush(OdbcTableRecord* t, SlotWord kind);
VLMR_EXPORT int Hold(OdbcTableRecord* t, SlotWord kind);
VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord value, char* buffer);
VLMR_EXPORT int GetServers(SlotWord typeCode, SlotWord unused, NameCallback callback, SlotWord value);
VLMR_EXPORT int GetSpecialCategories(SlotWord typeCode, SlotWord unused, NameCallback callback, SlotWord value);
VLMR_EXPORT int Configure(SlotWord typeCode, SlotWord unused, NameCallback callback, SlotWord value);
VLMR_EXPORT int GetCategories(OdbcConnection* c, NameCallback callback, SlotWord value);
VLMR_EXPORT int GetCurrentCat(OdbcConnection* c, uint32_t* length, char* buffer);
VLMR_EXPORT int GetSpecialCurrentCat(OdbcConnection* c, uint32_t* length, char* buffer);
VLMR_EXPORT int OpenCategory(OdbcConnection* c, SlotWord check, const char* name);
VLMR_EXPORT int GetCategoryInfo(SlotWord flags, OdbcConnection* c, SlotWord unused, const char* table,
                                NameCallback callback, SlotWord value);
VLMR_EXPORT int GetTables(OdbcConnection* c, NameCallback callback, SlotWord value);

// Table handles.
VLMR_EXPORT int OpenTable(OdbcConnection* c, const char* name, OdbcTableRecord** out, SlotWord* flags, SlotWord);
VLMR_EXPORT int CreateTable(OdbcConnection* c, const char* name, SlotWord fieldCount, FieldDescriptor* fields,
                            OdbcTableRecord** out, SlotWord* flags);
VLMR_EXPORT int CloseTable(OdbcTableRecord* t);
VLMR_EXPORT int DeleteTable(OdbcTableRecord* t);
VLMR_EXPORT int RenameTable(OdbcTableRecord* t, const char* newName);
VLMR_EXPORT int MakeSelect(OdbcConnection* c, const char* name, uint32_t* size, uint32_t* needed, char* text,
                           OdbcTableRecord* t, int32_t* rowCount);
VLMR_EXPORT int RecordCount(OdbcTableRecord* t, int32_t* count, SlotWord flag);
VLMR_EXPORT int IsLocal(void);
VLMR_EXPORT int IsSameTable(OdbcTableRecord* a, OdbcTableRecord* b);
VLMR_EXPORT int SetTableProperty(OdbcTableRecord* t, SlotWord property, SlotWord value);
VLMR_EXPORT int GetTableProperty(OdbcTableRecord* t, SlotWord property, SlotWord* value);

// Names.
VLMR_EXPORT int ChkFldName(SlotWord typeCode, OdbcConnection* c, SlotWord, char* name, SlotWord kind,
                           const FieldDescriptor* field);
VLMR_EXPORT int CmpFldNm(SlotWord typeCode, OdbcConnection* c, const char* a, const char* b);
VLMR_EXPORT int IsKeyField(OdbcTableRecord* t, SlotWord field);
VLMR_EXPORT int IsFieldTypeModifiable(OdbcConnection* c, SlotWord valueType, SlotWord);

// Records.
// The count is in/out, as for every driver: the number of ids in, the number of
// records delivered out (a zero length after the last one also ends them).
VLMR_EXPORT int ReadRecord(OdbcTableRecord* t, int32_t* count, const uint8_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord lock);
VLMR_EXPORT int UnlockRecord(OdbcTableRecord* t);
VLMR_EXPORT int SeqReadStart(OdbcTableRecord* t, SlotWord* cursorOut, SlotWord sortKey, int32_t* count,
                             SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int SeqReadMore(OdbcTableRecord* t, SlotWord cursorId, int32_t* count, SlotWord space,
                            RecordBuffer* buffers);
VLMR_EXPORT int SeqClose(OdbcTableRecord* t, SlotWord cursorId);
VLMR_EXPORT int InsertRecord(OdbcTableRecord* t, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int ModifyRecord(OdbcTableRecord* t, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int DeleteRecord(OdbcTableRecord* t, SlotWord count, const uint8_t* ids);
VLMR_EXPORT int BeginInsert(OdbcTableRecord* t);
VLMR_EXPORT int EndInsert(OdbcTableRecord* t);
VLMR_EXPORT int ReadMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag, uint32_t* length,
                         uint8_t* buffer, uint32_t* information, uint8_t* stamp);
VLMR_EXPORT int WriteMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                          SlotWord length, const uint8_t* value);

// Restructuring: fields added or removed.
VLMR_EXPORT int AlterTable(OdbcTableRecord** handleVar, SlotWord count, const FieldDescriptor* changes);

// Connection properties and transactions.
VLMR_EXPORT int GetConnectionProperty(OdbcConnection* c, SlotWord property, SlotWord value);
VLMR_EXPORT int SetConnectionProperty(OdbcConnection* c, SlotWord property, SlotWord value);
VLMR_EXPORT int Transaction(OdbcConnection* c, SlotWord kind);

// Searches and counts at the data source.
VLMR_EXPORT int SearchCount(OdbcTableRecord* t, SlotWord handle, int32_t* count, SlotWord flag);
VLMR_EXPORT int SeqSearchStart(OdbcTableRecord* t, SlotWord* cursorOut, SlotWord search, const uint8_t* keyValues,
                               SlotWord kind, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int SeqSearchIdx(OdbcTableRecord* t, SlotWord handle, int32_t* count, uint8_t* out, SlotWord* cursorOut,
                             SlotWord idAreaSize);
// space: the bytes at `out`, all ones for no limit.
VLMR_EXPORT int SeqMoreIdx(OdbcTableRecord* t, SlotWord cursorId, int32_t* count, uint8_t* out, SlotWord space);
// Distinct values of an index's last field, after its leading parts' values.
VLMR_EXPORT int List(OdbcTableRecord* t, SlotWord index, const uint8_t* key, int32_t* count, uint8_t* out);
VLMR_EXPORT int ListNext(OdbcTableRecord* t, SlotWord index, const uint8_t* key, const uint8_t* last, int32_t* count,
                         uint8_t* out);

// Push-down queries: the callback is the engine's field question (field id,
// out table, out field number counted from 0, context).
using EngineFieldFn = int (*)(uint32_t, TableHandle**, uint32_t*, void*);
VLMR_EXPORT int ExprToSqlSlot(OdbcConnection* c, const uint8_t* code, char* out, uint32_t* size, SlotWord condition,
                              const char* correlation, EngineFieldFn callback, void* context);
VLMR_EXPORT int ExtCreate(OdbcTableRecord* t, const ExpressionList* list, int32_t* holder, EngineFieldFn callback,
                          void* context);
VLMR_EXPORT int ExtAddExpr(OdbcTableRecord* t, SlotWord holder, const ExpressionList* list);
VLMR_EXPORT int ExtAddJoin(SlotWord, SlotWord holder, OdbcTableRecord* first, const ExpressionList* firstList,
                           OdbcTableRecord* second, const ExpressionList* secondList);
VLMR_EXPORT int ExtJoinTrue(OdbcTableRecord* first, OdbcTableRecord* second);
VLMR_EXPORT int ExtCombine(SlotWord, SlotWord target, SlotWord source);
VLMR_EXPORT int ExtAddGroupBy(SlotWord, SlotWord holder, const ExpressionList* list, EngineFieldFn callback,
                              void* context);
VLMR_EXPORT int ExtAddSummary(OdbcTableRecord* t, SlotWord holder, const ExpressionList* list, SlotWord, SlotWord);

// Indexes: remembered keys, numbered from 1.
VLMR_EXPORT int Index(OdbcTableRecord* t, const ExpressionList* list, int32_t* handleOut);
VLMR_EXPORT int DeleteIndex(OdbcTableRecord* t, SlotWord handle);
VLMR_EXPORT int GetIndexes(OdbcTableRecord* t, uint8_t* map);

// Saves the chosen fields, conditions and sort as a query file (.QRY).
VLMR_EXPORT int CreateQuery(OdbcTableRecord* t, const ExpressionList* conditions, const ExpressionList* sort,
                            const uint32_t* fields, SlotWord fieldCount, const char* fileName);

// Selects: one read-only statement opened as a table and read row by row;
// flags out: word 0 bit 0 = not updatable, word 1 = the type code.
VLMR_EXPORT int OpenSelect(OdbcConnection* c, const char* text, OdbcTableRecord** out, SlotWord* flags,
                           OdbcTableRecord* table, SlotWord notUpdatable);
VLMR_EXPORT int ReadSelect(OdbcTableRecord* t, SlotWord size, RecordBuffer* buffer, SlotWord* end);
VLMR_EXPORT int CloseSelect(OdbcTableRecord* t);

// The records of an updatable select (the table slots on its one table).
VLMR_EXPORT int ReadSelectRecord(OdbcTableRecord* t, int32_t* count, const uint8_t* ids, RecordBuffer* buffers,
                                 SlotWord space, SlotWord lock);
VLMR_EXPORT int InsertSelectRecord(OdbcTableRecord* t, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int ModifySelectRecord(OdbcTableRecord* t, RecordBuffer* buffer, const uint8_t* changeMap);
VLMR_EXPORT int DeleteSelectRecord(OdbcTableRecord* t, SlotWord count, const uint8_t* ids);
VLMR_EXPORT int ReadSelectMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                               uint32_t* length, uint8_t* buffer, uint32_t* needed, uint8_t* digest);
VLMR_EXPORT int WriteSelectMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                                SlotWord length, const uint8_t* value);

// Cursor state between the engine's steps.
VLMR_EXPORT int ValidateCursorState(OdbcTableRecord* t, SlotWord, SlotWord);
VLMR_EXPORT int LockCursor(OdbcTableRecord* t, int32_t* cursor);
VLMR_EXPORT int ResetCursor(SlotWord, lqodbc::OdbcStatementSlot* slot, SlotWord reset);
VLMR_EXPORT int StoreCursorState(OdbcTableRecord* t, lqodbc::OdbcStatementSlot* slot, const uint8_t* record,
                                 SlotWord mode);
VLMR_EXPORT int GetIdxDataFromRecord(OdbcTableRecord* t, SlotWord handle, SlotWord mode, SlotWord count,
                                     uint8_t* out, SlotWord, const uint8_t* records);
VLMR_EXPORT int RefreshPKState(SlotWord);

// Field names and properties: texts of GetFieldProperty come and go in a
// 256-byte buffer, numbers as one 32-bit word.
VLMR_EXPORT int FldNmConvert(SlotWord typeCode, OdbcConnection* c, char* name);
VLMR_EXPORT int GetFieldProperty(OdbcTableRecord* t, SlotWord field, SlotWord property, void* value);
