// The driver's exports: DBInfo, GetFuncVec and the slot functions by name.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "vlmr_export.h"

struct RecordBuffer;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE clientKey, const HostCallbackTable* host,
                       int localAsShared, uint32_t* number, const char* languageCode);
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void);

// Frame.
VLMR_EXPORT int InitDB(void);
VLMR_EXPORT int ExitDB(HMODULE clientKey);
VLMR_EXPORT int ExecEnd(void);
VLMR_EXPORT int DBLogin(SlotWord typeCode, const char* user, SlotWord, const char* directory, SlotWord,
                        SlotWord format, SlotWord, SlotWord);
VLMR_EXPORT int DBLogout(SlotWord);
VLMR_EXPORT int IsLocal(TableHandle* h);
VLMR_EXPORT int GetCaseSensitivity(TableHandle* h, int* out);
VLMR_EXPORT int IsFieldTypeModifiable(SlotWord, SlotWord valueType, SlotWord);
VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord, int* out);

// Tables.
VLMR_EXPORT int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE engineModule);
VLMR_EXPORT int CloseTable(TableHandle* h);
// A new keyed table from the engine's field list (key columns flagged in the
// word at offset 45), opened; memo and picture widths asked as the default
// are written back into the list. Flag 64 of block[0]: OEM text.
VLMR_EXPORT int CreateTable(SlotWord, const char* name, SlotWord fieldCount, FieldDescriptor* fields,
                            TableHandle** handleVar, SlotWord* block, HMODULE engineModule);
// Restructures the table by copy: change entries name the old column at
// word 45 (-1: a new column at the end) and drop it with value type -1;
// -1043 for a change that would drop, retype or shorten a key column. The
// handle shows the new structure; on failure the old table is unchanged.
VLMR_EXPORT int AlterTable(TableHandle** handleVar, SlotWord count, FieldDescriptor* changes);
// The whole family: the handle is gone after a delete; after a rename it
// shows the table under its new name (-5 when that name is taken, the table
// then unchanged).
VLMR_EXPORT int DeleteTable(TableHandle* h);
VLMR_EXPORT int RenameTable(TableHandle* h, const char* newName);
// A copy of the table's files as they stand after its cache was written:
// table, primary index, memo and companion files under a new name that must
// not be taken (-5, nothing written).
// Bound through the function vector only, not exported by its name.
extern "C" int CopyTable(TableHandle* h, const char* newName);
VLMR_EXPORT int RecordCount(TableHandle* h, int32_t* count, SlotWord);
VLMR_EXPORT int IsSameTable(TableHandle* a, TableHandle* b);

VLMR_EXPORT int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out);
VLMR_EXPORT int SetTableProperty(TableHandle* h, SlotWord property, SlotWord value);
// Companion-file passwords in their stored form (level 1 read-only, 2 full access).
VLMR_EXPORT int SetPassword(TableHandle* h, SlotWord level, const uint8_t* password, const uint8_t* old);
VLMR_EXPORT int GetPassword(TableHandle* h, SlotWord level, uint8_t* out);

// Serial-number sequences of columns (in the companion file).
VLMR_EXPORT int WriteSequence(TableHandle* h, int32_t* outColumn, SlotWord column, SlotWord next, SlotWord maximum,
                              SlotWord minimum, SlotWord increment, SlotWord cycle);
VLMR_EXPORT int ReadSequence(TableHandle* h, SlotWord column, int32_t* next, int32_t* maximum, int32_t* minimum,
                             int32_t* increment, int32_t* cycle, int32_t* exhausted);
VLMR_EXPORT int FieldSequence(TableHandle* h, SlotWord column, int32_t* outColumn);
VLMR_EXPORT int GetSequence(TableHandle* h, SlotWord column, int32_t* value);
VLMR_EXPORT int DeleteSequence(TableHandle* h, SlotWord column);

// Reading in primary-key order (the order of the data chain).
VLMR_EXPORT int ReadRecord(TableHandle* h, int32_t* count, const uint8_t* id, SlotWord space, RecordBuffer* buffers,
                           SlotWord lock);
VLMR_EXPORT int UnlockRecord(TableHandle* h);
VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint8_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void* key, const uint8_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void* key, const uint8_t* id, int32_t* distance,
                             int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int Search(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count, SlotWord space,
                       RecordBuffer* buffers);
VLMR_EXPORT int SearchNext(TableHandle* h, SlotWord index, const void* key, const void* current, const uint8_t* id,
                           SlotWord type, int32_t* count, SlotWord space, RecordBuffer* buffers);

// Name rules: a field name cleaned in place (value type 65535: a table
// file name); 1 when two field names are equal without regard to case; 1
// for a primary-key column.
VLMR_EXPORT int ChkFldName(SlotWord, SlotWord, SlotWord normalize, char* name, SlotWord valueType, SlotWord);
VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* a, const char* b);
VLMR_EXPORT int IsKeyField(TableHandle* h, const FieldDescriptor* field);

// Record changes: the record id area of the buffer receives the stored key
// (a changed key moves the record); deletes take a run of record ids.
VLMR_EXPORT int InsertRecord(TableHandle* h, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int ModifyRecord(TableHandle* h, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int DeleteRecord(TableHandle* h, SlotWord count, const uint8_t* ids);

// Memo and picture values of the record whose id is `id`: a capacity too
// small for the value answers 0 with the needed length; pictures come behind
// the 23-byte memo value header, texts with a terminator.
VLMR_EXPORT int ReadMemo(TableHandle* h, const uint8_t* id, SlotWord fieldIndex, uint8_t* reference,
                         uint32_t* capacity, uint8_t* buffer, uint32_t* length, uint8_t* stamp);
VLMR_EXPORT int WriteMemo(TableHandle* h, const uint8_t* id, SlotWord fieldIndex, uint8_t* reference,
                          uint32_t length, const uint8_t* data);

// A keyed copy of the table `source` as `target` (its own name replaces
// it; -5004 for an existing target without `overwrite`): the key field
// "Vellomar_key_name" numbers the records 1, 2, 3 ... in their order, every
// source field follows with its value; the new table is opened.
VLMR_EXPORT int CreateKeyTable(const char* source, const char* target, TableHandle** handleVar, SlotWord overwrite,
                               SlotWord* block, SlotWord);

// Secondary indexes: Index answers the index-map entry (from 1) of a
// maintained index on the key's fields, building it when `create` is 1
// (-2008 otherwise); DeleteIndex forgets an entry (0: all) and deletes the
// index files; the name and field lists come from PxAlloc.
VLMR_EXPORT int Index(TableHandle* h, const void* key, int32_t* slot, SlotWord create, const char* name);
VLMR_EXPORT int DeleteIndex(TableHandle* h, SlotWord slot);
VLMR_EXPORT int GetIndexes(TableHandle* h, uint8_t* buffer);
VLMR_EXPORT int GetSecondaryIndexes(TableHandle* h, int32_t* count, char** list);
VLMR_EXPORT int GetSecondaryIndexInfo(TableHandle* h, const char* name, int32_t* count, int32_t** list);

// Value lists and index entries.
VLMR_EXPORT int List(TableHandle* h, SlotWord index, const void* leading, int32_t* count, uint8_t* buffer);
VLMR_EXPORT int ListNext(TableHandle* h, SlotWord index, const void* leading, const void* last, int32_t* count,
                         uint8_t* buffer);
VLMR_EXPORT int SearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count,
                          uint8_t* buffer);
VLMR_EXPORT int SearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* current,
                              const uint8_t* id, SlotWord type, int32_t* count, uint8_t* buffer);
