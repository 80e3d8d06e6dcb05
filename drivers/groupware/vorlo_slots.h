// The driver's vector slots, as the engine calls them.
#pragma once

#include "driver_interface.h"
#include "form_info.h"
#include "vlmr_export.h"

namespace lqvorlo {
struct VorloTable;
using ::FormInfoBlock;
const DriverFunctionVector& Vector();
}  // namespace lqvorlo

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineHandle, const HostCallbackTable* host, int flag,
                       uint32_t* number, const char* languageCode);
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void);
VLMR_EXPORT int InitDB(void);
VLMR_EXPORT int ExitDB(SlotWord);
VLMR_EXPORT int ExecEnd(void);
VLMR_EXPORT int UnlockRecord(SlotWord);
VLMR_EXPORT int IsLocal(const lqvorlo::VorloTable* table);
VLMR_EXPORT int GetCaseSensitivity(SlotWord, uint32_t* flag);
VLMR_EXPORT int Configure(SlotWord, SlotWord, SlotWord, SlotWord);
VLMR_EXPORT int RecIdSz(SlotWord);

struct RecordBuffer;
namespace lqvorlo {
struct VorloConnection;
}

// Sign-in and the catalogue.
VLMR_EXPORT int DBLogin(SlotWord typeCode, SlotWord, SlotWord, char* name, char* display,
                        lqvorlo::VorloConnection** out, SlotWord, SlotWord);
VLMR_EXPORT int DBLogout(lqvorlo::VorloConnection* c);
VLMR_EXPORT int GetTables(lqvorlo::VorloConnection* c, int (*callback)(const char* name, SlotWord value),
                          SlotWord value);
VLMR_EXPORT int GetCategories(SlotWord, SlotWord, SlotWord);
VLMR_EXPORT int GetCurrentCat(lqvorlo::VorloConnection* c, uint32_t* length, char* text);
VLMR_EXPORT int OpenCategory(const uint16_t* typeCode, SlotWord, const char* folder);
VLMR_EXPORT int RefreshPKState(SlotWord);
using NameCallback = int (*)(const char* name, SlotWord value);
VLMR_EXPORT int GetServers(SlotWord typeCode, SlotWord, NameCallback callback, SlotWord value);
VLMR_EXPORT int GetCategoryInfo(SlotWord kind, lqvorlo::VorloConnection* c, SlotWord, const char* table,
                                NameCallback callback, SlotWord value);
// A server's folder (type 18; "[name]" for a folder found in a listing) or
// the desktop's titles (type 19), told to the callback.
VLMR_EXPORT int OpenSpecialCategory(SlotWord type, const char* server, const char* folder, NameCallback callback,
                                    SlotWord value);
VLMR_EXPORT int GetSpecialCategories(SlotWord type, const char* server, NameCallback callback, SlotWord value);
// The client's search callback of a folder listing (context: callback and value).
VLMR_EXPORT uint16_t DBListCallback(void* context, const uint8_t* match, const uint8_t* summary);
VLMR_EXPORT int GetConnectionID(lqvorlo::VorloConnection* c, uint8_t* buffer, uint32_t* length);
// Finds a database again by its 8-byte identity on the known servers after
// the server of `startServer` ("server" + separator + path, or empty): the
// name found ("server" + separator + path, its length in *size, type 18), or
// 0 with an empty name when no server is left to ask; -1001 when none holds
// it, -3001 when the name does not fit.
VLMR_EXPORT int GetConnectionInfoByID(SlotWord typeCode, const uint8_t* identity, const char* startServer,
                                      char* name, SlotWord* size, SlotWord* foundType);

// Tables and reading.
VLMR_EXPORT int OpenTable(lqvorlo::VorloConnection* c, const char* name, lqvorlo::VorloTable** out, SlotWord* block,
                          SlotWord module);
VLMR_EXPORT int CloseTable(lqvorlo::VorloTable* t);
VLMR_EXPORT int DeleteTable(lqvorlo::VorloTable* t);
VLMR_EXPORT int IsSameTable(const lqvorlo::VorloTable* a, const lqvorlo::VorloTable* b);
VLMR_EXPORT int GetTableProperty(const lqvorlo::VorloTable* t, SlotWord property, SlotWord* value);
VLMR_EXPORT int SetTableProperty(lqvorlo::VorloTable* t, SlotWord property, SlotWord value);
VLMR_EXPORT int FieldList(const lqvorlo::VorloTable* t, uint32_t* count, FieldDescriptor** fields);
VLMR_EXPORT int GetRowForm(lqvorlo::VorloTable* t, const uint32_t* id, char* form);
// Data-source type properties by kind (the record: a kind word and a text).
VLMR_EXPORT int GetPKProperty(SlotWord type, SlotWord kind, const SlotWord* record, int32_t* value);
VLMR_EXPORT int CmpFldNm(SlotWord, SlotWord, const char* a, const char* b);
// The name in double quotes, in place (the buffer holds the name and 3 bytes).
VLMR_EXPORT int FldNmConvert(SlotWord, SlotWord, char* name);
VLMR_EXPORT int ReadFirst(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadLast(TableHandle* h, SlotWord index, int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadNext(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadPrev(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* count,
                         SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int RelativeRead(TableHandle* h, SlotWord index, const void* key, const uint32_t* id, int32_t* distance,
                             int32_t* count, SlotWord space, RecordBuffer* buffers);
VLMR_EXPORT int ReadRecord(TableHandle* h, uint32_t* count, const uint32_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord truncationCheck);

// Memo values: text and text-list items as memo text, composite items as
// flattened text (memo fields) or whole rich-text values (picture fields).
VLMR_EXPORT int ReadMemo(lqvorlo::VorloTable* t, const uint32_t* id, SlotWord field, uint8_t* nullFlag,
                         uint32_t* bufferSize, uint8_t* buffer, uint32_t* valueLength, uint8_t* locator);
VLMR_EXPORT int WriteMemo(lqvorlo::VorloTable* t, const uint32_t* id, SlotWord field, uint8_t* nullFlag,
                          uint32_t length, const uint8_t* data);
// The client's walk of a composite value calls this for each record: text
// runs and paragraph breaks go into the context's text (always 0, go on).
VLMR_EXPORT uint16_t ExtractText(const uint8_t* record, uint16_t type, uint32_t length, void* context);

// Indexes served by views of the database.
VLMR_EXPORT int Index(lqvorlo::VorloTable* t, const uint8_t* keyList, uint32_t* number, SlotWord buildKind, SlotWord);
VLMR_EXPORT int DeleteIndex(lqvorlo::VorloTable* t, SlotWord index);
VLMR_EXPORT int GetIndexes(lqvorlo::VorloTable* t, uint8_t* marks);

// Searches through an index's view; kinds 0-7, 16 and 17 (18 and 19 as 0).
VLMR_EXPORT int Search(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* key, SlotWord kind, int32_t* count,
                       SlotWord space, uint8_t* buffer);
VLMR_EXPORT int SearchNext(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* compareKey, const uint8_t* startKey,
                           const uint32_t* id, SlotWord kind, int32_t* count, SlotWord space, uint8_t* buffer);
VLMR_EXPORT int SearchIdx(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* key, SlotWord kind, int32_t* count,
                          uint8_t* buffer);
VLMR_EXPORT int SearchNextIdx(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* compareKey,
                              const uint8_t* startKey, const uint32_t* id, SlotWord kind, int32_t* count,
                              uint8_t* buffer);
VLMR_EXPORT int SearchCount(lqvorlo::VorloTable* t, SlotWord index, int32_t* count, SlotWord countFlag);

// Pushed-down selects: an unsorted set of a form's documents (a sort list
// is left to the engine), turned into a grouped select read through
// SearchIdx/SearchNextIdx kind 20. The callback maps an engine field id to
// a field number (from 0).
using VorloEngineFieldFn = int (*)(uint32_t fieldId, TableHandle** table, uint32_t* field, void* context);
VLMR_EXPORT int ExtCreate(lqvorlo::VorloTable* t, const uint8_t* sortList, uint32_t* number, VorloEngineFieldFn map,
                          void* context);
VLMR_EXPORT int ExtAddGroupBy(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* list, VorloEngineFieldFn map,
                              void* context);

// Narrows a fresh pushed-down set by a condition list of one part: the
// condition's @-formula joins the set's selection formula. 0 (also for a
// slot that is no document set), 1 when the list is not one part, -1 when
// the set was searched already, or the translation's refusal (the engine
// keeps the condition).
VLMR_EXPORT int ExtAddExpr(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* conditions);

VLMR_EXPORT int ExtAddSummary(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* list, SlotWord, SlotWord);

// Entry `itemIndex` of a field's item in the document named by its
// universal id (32 hexadecimal characters).
VLMR_EXPORT int ReadRecGetListItem(lqvorlo::VorloTable* t, const char* unidText, SlotWord fieldNumber,
                                   SlotWord itemIndex, uint8_t* value);

// Distinct values of an index, in pages (a start key lists the last key
// field's values under the leading ones).
VLMR_EXPORT int List(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* startKey, uint32_t* count, uint8_t* out);
VLMR_EXPORT int ListNext(lqvorlo::VorloTable* t, SlotWord index, const uint8_t* startKey, const uint8_t* last,
                         uint32_t* count, uint8_t* out);

// Record changes: a new document of the table's form (a view table's
// record goes to the form named), changed fields of the record's document,
// deleted documents; the form's formulas run on each written document.
VLMR_EXPORT int InsertRecord(lqvorlo::VorloTable* t, RecordBuffer* buffer, const char* formName);
VLMR_EXPORT int ModifyRecord(lqvorlo::VorloTable* t, RecordBuffer* buffer, SlotWord);
VLMR_EXPORT int DeleteRecord(lqvorlo::VorloTable* t, SlotWord count, const uint32_t* ids);
// The table's record count (-1 when unknown; a nonzero flag counts a view now).
VLMR_EXPORT int RecordCount(lqvorlo::VorloTable* t, int32_t* count, SlotWord countNow);
VLMR_EXPORT int RecordSize(const lqvorlo::VorloTable* t, uint32_t* size);

// A field name for a new or changed table, its quotes taken off in place
// (mode -1 only that); 0 or -5011 to -5014.
VLMR_EXPORT int ChkFldName(SlotWord, SlotWord, SlotWord, char* name, SlotWord mode, SlotWord);
// 1 when a field of the type may be changed in the mode, else 0.
VLMR_EXPORT int IsFieldTypeModifiable(SlotWord, SlotWord type, SlotWord mode);

// Gives the table's design document a new title (-1010 when another design
// has that name); the table goes on under the new name.
VLMR_EXPORT int RenameTable(lqvorlo::VorloTable* t, const char* name);

// New names and types for existing fields (text and memo of a text item,
// memo and picture of a composite item); 0, -3001 (nothing changed) or -1000.
VLMR_EXPORT int AlterTable(lqvorlo::VorloTable** handleVar, SlotWord count, const FieldDescriptor* changes);

// A table read as a select (the select is the table): MakeSelect counts it
// and gives an empty select text, OpenSelect takes only that (else -3001),
// ReadSelect reads one record per call in the table's order, ReadSelectMemo
// a memo value of the record read last.
VLMR_EXPORT int MakeSelect(SlotWord, SlotWord, SlotWord* first, SlotWord* second, char* text, lqvorlo::VorloTable* t,
                           int32_t* count);
VLMR_EXPORT int OpenSelect(SlotWord, const char* text, lqvorlo::VorloTable** handle, SlotWord* information,
                           lqvorlo::VorloTable* t, SlotWord);
VLMR_EXPORT int CloseSelect(lqvorlo::VorloTable* t);
VLMR_EXPORT int ReadSelect(lqvorlo::VorloTable* t, SlotWord size, uint8_t* image, SlotWord* end);
VLMR_EXPORT int ReadSelectMemo(lqvorlo::VorloTable* t, const uint32_t* id, SlotWord field, uint8_t* nullFlag,
                               uint32_t* bufferSize, uint8_t* buffer, uint32_t* needed, uint8_t* locator);

// A new form with a field per descriptor (and its view), opened as the
// table; -1010 when the name is taken.
VLMR_EXPORT int CreateTable(lqvorlo::VorloConnection* c, const char* name, SlotWord count,
                            const FieldDescriptor* fields, lqvorlo::VorloTable** out, SlotWord* block,
                            SlotWord module);

// The form's design body as records for the engine, over several calls
// when it does not fit the block's buffer (form_design.h).
VLMR_EXPORT int GetFormInfo(lqvorlo::VorloTable* t, const char* formName, lqvorlo::FormInfoBlock* info);

// Slots that always answer "not supported" (-3001): a table of the
// groupware is never copied through the driver.
#define VORLO_UNSUPPORTED_SLOTS(X) X(CopyTable)

#define VORLO_DECLARE_UNSUPPORTED(fn) \
    VLMR_EXPORT int fn(SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord);
VORLO_UNSUPPORTED_SLOTS(VORLO_DECLARE_UNSUPPORTED)
#undef VORLO_DECLARE_UNSUPPORTED
