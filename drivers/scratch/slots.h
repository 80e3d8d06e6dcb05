// The scratch-table driver's exports: DBInfo, GetFuncVec and the slot functions.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "vlmr_export.h"

// Declares the functions through which the engine drives scratch tables. Creating or opening a
// table delivers a handle through a pointer, and the record, search, index and cache calls then
// take that handle first. Records travel in caller-supplied buffers, while record ids travel as
// plain bytes whose size depends on the table. Both record types stay incomplete here because only
// pointers to them are passed.
struct RecordBuffer;
struct ExpressionList;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host,
                       int flagWord, uint32_t* number, const char* languageCode);
// The vector is returned as const, so callers can read its entries but not replace them through
// this pointer.
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void);

// Frame.
VLMR_EXPORT int InitDB(void);
VLMR_EXPORT int ExitDB(HMODULE engineLanguage);
// The new handle comes back through `handleVar`; the int result is left for the status.
VLMR_EXPORT int CreateTable(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                            TableHandle** handleVar, SlotWord* block, HMODULE engineModule);
VLMR_EXPORT int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE);
VLMR_EXPORT int CloseTable(TableHandle* h);
VLMR_EXPORT int ChkFldName(SlotWord typeCode, SlotWord, SlotWord, char* name, SlotWord kind, SlotWord);
VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* name1, const char* name2);
VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord, SlotWord* out);
VLMR_EXPORT int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out);
VLMR_EXPORT int GetFieldProperty(TableHandle* h, SlotWord field, SlotWord property, SlotWord* out);
VLMR_EXPORT int GetCaseSensitivity(TableHandle* h, int* out);
VLMR_EXPORT int GetRecordProperty(TableHandle* h, SlotWord property, const uint8_t* id, SlotWord* out);
VLMR_EXPORT int RecordCount(TableHandle* h, int32_t* count, SlotWord exact);
// The sibling code takes exactly 1 as "same table" and treats every other result as different.
VLMR_EXPORT int IsSameTable(TableHandle* a, TableHandle* b);

// Records (the record-id argument points at record-id-size bytes).
VLMR_EXPORT int InsertRecord(TableHandle* h, RecordBuffer* buffer, SlotWord size);
// The buffer is not const: ModifyLocal, the heap's modify step, writes the record's new place into
// the id inside it, since a longer record may move.
VLMR_EXPORT int ModifyRecord(TableHandle* h, RecordBuffer* buffer, SlotWord size);
// The ids are const, so a caller's copies still name the old places after the call and must not be
// used to find the deleted records.
VLMR_EXPORT int DeleteRecord(TableHandle* h, SlotWord count, const uint8_t* ids);
VLMR_EXPORT int ReadMemo(TableHandle* h, const uint8_t* id, SlotWord field, const uint8_t* reference, uint32_t* size,
                         uint8_t* buffer, uint32_t* length, uint8_t* extra);
// Here `reference` can be written, unlike in ReadMemo, so the caller must keep the bytes it points
// at after the call.
VLMR_EXPORT int WriteMemo(TableHandle* h, const uint8_t* id, SlotWord field, uint8_t* reference,
                          SlotWord length, const uint8_t* data);

// Reading.
VLMR_EXPORT int ReadRecord(TableHandle* h, const int32_t* count, const uint8_t* ids, SlotWord space, RecordBuffer* buffers,
                           SlotWord refetch);
VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint8_t* current, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void* key, const uint8_t* current, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
// Both `steps` and `count` are passed by pointer and can be changed, so they should be set again
// before each call.
VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void* key, const uint8_t* current, int32_t* steps,
                             int32_t* count, SlotWord space, RecordBuffer* buffers);
// The id is writable, unlike the ids of ReadRecord: a caller that keeps its own copy should take
// the id over again after the call.
VLMR_EXPORT int ReadDirect(TableHandle* h, uint8_t* id, SlotWord space, RecordBuffer* buffer, SlotWord store);
VLMR_EXPORT int UnlockRecord(TableHandle* h);

// Indexes and searches.
VLMR_EXPORT int Index(TableHandle* h, const ExpressionList* key, int32_t* indexNumber, SlotWord keep, SlotWord);
VLMR_EXPORT int DeleteIndex(TableHandle* h, SlotWord indexNumber);
VLMR_EXPORT int GetIndexes(TableHandle* h, uint8_t* out);
VLMR_EXPORT int Search(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count, SlotWord space,
                       RecordBuffer* buffers);
// Continuing a search takes the search key, the key of the current record and its id, so the
// caller has to keep all three between calls.
VLMR_EXPORT int SearchNext(TableHandle* h, SlotWord index, const void* key, const void* currentKey,
                           const uint8_t* current, SlotWord type, int32_t* count, SlotWord space,
                           RecordBuffer* buffers);
// Delivers into plain bytes instead of record buffers, so there is no `space` argument to bound
// the output.
VLMR_EXPORT int SearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count,
                          uint8_t* out);
VLMR_EXPORT int SearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* currentKey,
                              const uint8_t* current, SlotWord type, int32_t* count, uint8_t* out);
VLMR_EXPORT int List(TableHandle* h, SlotWord index, const void* key, int32_t* count, uint8_t* out);
VLMR_EXPORT int ListNext(TableHandle* h, SlotWord index, const void* key, const void* last, int32_t* count,
                         uint8_t* out);

// Cache operations.
VLMR_EXPORT int Hold(TableHandle* h, SlotWord mode);
VLMR_EXPORT int Flush(TableHandle* h, SlotWord mode);
VLMR_EXPORT int DeleteTable(TableHandle* h);
// Takes the address of the handle, as CreateTable does, so the handle itself can change; use the
// value in `handleVar` afterwards.
VLMR_EXPORT int AlterTable(TableHandle** handleVar, SlotWord fieldCount, SlotWord fields);
VLMR_EXPORT int IsKeyField(TableHandle* h, SlotWord field);
VLMR_EXPORT int SearchCount(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3);
VLMR_EXPORT int ExtCreate(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4);
VLMR_EXPORT int ExtAddExpr(TableHandle* h, SlotWord a1, SlotWord a2);
VLMR_EXPORT int ExtAddJoin(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4, SlotWord a5);
VLMR_EXPORT int ExtJoinTrue(TableHandle* h, TableHandle* other);
VLMR_EXPORT int ExtCombine(TableHandle* h, SlotWord a1, SlotWord a2);
VLMR_EXPORT int ExtAddGroupBy(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4);
VLMR_EXPORT int ExtAddSummary(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4);
