// The driver's exports: DBInfo, GetFuncVec and the slot functions by name.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "vlmr_export.h"

// Declared only by name, which is enough for the pointers below; code that looks inside a buffer
// needs the full definition.
struct RecordBuffer;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host,
                       int flagWord, uint32_t* number, const char* languageCode);
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void);

// Frame.
VLMR_EXPORT int InitDB(void);
VLMR_EXPORT int ExitDB(HMODULE engineLanguage);
VLMR_EXPORT int ExecEnd(void);
// Unnamed parameters here and below still hold their place in the argument list, so dropping one
// would shift the arguments after it for callers.
VLMR_EXPORT int DBLogin(SlotWord typeCode, const char* method, SlotWord indexTimeFlag, SlotWord, SlotWord localSharing,
                        SlotWord, SlotWord, SlotWord);
VLMR_EXPORT int IsLocal(TableHandle* h);
VLMR_EXPORT int GetTableProperty(TableHandle* h, SlotWord property, SlotWord* out);
VLMR_EXPORT int SetTableProperty(TableHandle* h, SlotWord property, SlotWord value);
VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord, SlotWord* out);
VLMR_EXPORT int GetCaseSensitivity(TableHandle* h, int* out);
VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* name1, const char* name2);
VLMR_EXPORT int ChkFldName(SlotWord typeCode, SlotWord, SlotWord, char* name, SlotWord kind, SlotWord);
VLMR_EXPORT int GetExtIdx(TableHandle* h, SlotWord, SlotWord, SlotWord);
VLMR_EXPORT int SetExtIdx(TableHandle* h, SlotWord);

// Tables.
VLMR_EXPORT int OpenTable(SlotWord, const char* name, TableHandle** handleVar, SlotWord* block, HMODULE);
// AlterTable builds its replacement table through this call. It numbers the descriptors first, so
// the third field has 2 as both nativePosition and valueSlot, passes the type code in block[1] and
// gives a null module. It selects its own table again straight after the call.
VLMR_EXPORT int CreateTable(SlotWord, const char* name, SlotWord fieldCount, const FieldDescriptor* fields,
                            TableHandle** handleVar, SlotWord* block, HMODULE);
// A handle opened more than once only has its open count lowered. The last close finishes a
// running bulk insert, renews the header date if the table was changed, frees the handle and, for
// a temporary table, deletes its files, so h must not be used after that.
VLMR_EXPORT int CloseTable(TableHandle* h);
// Flag 0x8000 asks for the deleted records, otherwise the count leaves them out: 100 records with
// 8 deleted give 8 or 92. The cache is flushed first so that the header is current. If the
// deletion flags cannot be read, the result is still 0 and count receives all records, whichever
// figure was asked for.
VLMR_EXPORT int RecordCount(TableHandle* h, int32_t* count, SlotWord flags);
VLMR_EXPORT int IsSameTable(TableHandle* a, TableHandle* b);
// The table moved or removed with its memo file and own index file.
VLMR_EXPORT int DeleteTable(TableHandle* h);
VLMR_EXPORT int RenameTable(TableHandle* h, const char* newPath);
// The table rewritten without its deleted records, with a fresh memo file.
VLMR_EXPORT int CompactTable(TableHandle* h);
// The field list changed and the data converted; the handle is reopened on the changed table.
VLMR_EXPORT int AlterTable(TableHandle** handleVar, SlotWord count, const FieldDescriptor* changes);

// Table passwords: which 1 = read-only password, 2 = table password; 17-byte values.
VLMR_EXPORT int SetPassword(TableHandle* h, SlotWord which, const uint8_t* value, SlotWord);
// No length is passed, so value needs room for the full 17 bytes. Passwords outlast AlterTable,
// which puts the password block into the new table's header before copying records.
VLMR_EXPORT int GetPassword(TableHandle* h, SlotWord which, uint8_t* value);

// Reading.
VLMR_EXPORT int ReadRecord(TableHandle* h, const uint32_t* countBlock, const uint32_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord lock);
VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* distance,
                             int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int UnlockRecord(TableHandle* h);
// Searches through an index: whole records (the record-number form is in index_slots.h).
VLMR_EXPORT int Search(TableHandle* h, SlotWord index, const void* key, SlotWord mode, int32_t* count, SlotWord space,
                       RecordBuffer* buffers);
VLMR_EXPORT int SearchNext(TableHandle* h, SlotWord index, const void* key, const void* lastKey,
                           const uint32_t* lastRecord, SlotWord mode, int32_t* count, SlotWord space,
                           RecordBuffer* buffers);

// Writing.
VLMR_EXPORT int InsertRecord(TableHandle* h, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int ModifyRecord(TableHandle* h, RecordBuffer* buffer, SlotWord);
// A record counts as deleted when its first byte is '*'. It keeps its place and number in the
// file, and AlterTable copies it along so that the numbers of later records do not change.
VLMR_EXPORT int DeleteRecord(TableHandle* h, SlotWord count, const uint32_t* ids);
// While a bulk insert runs, RecordCount does not use the deleted count kept in the own index file
// and reads the flags of the records instead. AlterTable finishes the insert before it rebuilds a
// table.
VLMR_EXPORT int BeginInsert(TableHandle* h);
VLMR_EXPORT int EndInsert(TableHandle* h);

// Memo and picture values.
VLMR_EXPORT int ReadMemo(TableHandle* h, const uint8_t* idBytes, SlotWord fieldIndex, uint8_t* reference, uint32_t* length,
                         uint8_t* buffer, uint32_t* needed, uint8_t* signature);
// The record itself holds only a block number into the memo file, and AlterTable takes a blank
// field or 0 as no text. A rebuilt table goes on using the same memo file, so block numbers copied
// with unchanged fields stay valid.
VLMR_EXPORT int WriteMemo(TableHandle* h, const uint8_t* idBytes, SlotWord fieldIndex, uint8_t* reference, uint32_t length,
                          const uint8_t* data);
