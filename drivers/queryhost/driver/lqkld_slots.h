// The driver's exports: the 19 filled slots of its function vector.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "lqkld_records.h"
#include "vlmr_export.h"

namespace lqkld_driver {

// The main program's error reporting hands property 27 a buffer of 4,096 bytes.
inline constexpr size_t kFailureTextRoom = 4096;

using NameCallback = int (*)(const char* text, SlotWord value);

// Refers to a single object that lasts as long as the module, so callers may keep its address.
const DriverFunctionVector& Vector();

}  // namespace lqkld_driver

using lqkld_driver::LqkldConnectionRecord;
using lqkld_driver::LqkldTableRecord;
using lqkld_driver::NameCallback;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host, int flag,
                       uint32_t* number, const char* languageCode);
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void);
VLMR_EXPORT int InitDB(void);
// Unnamed parameters hold their place in the argument list. The slots are reached through a cast
// pointer, so a changed signature here would still compile while the caller passes the old
// arguments.
VLMR_EXPORT int ExitDB(SlotWord);
VLMR_EXPORT int OpenTable(LqkldConnectionRecord* c, const char* name, LqkldTableRecord** out, SlotWord* block,
                          SlotWord);
VLMR_EXPORT int CloseTable(LqkldTableRecord* t);
// userId and connect must not be null and are both read and rewritten; display may be null. The
// record is handed out through out only when the result is kOk, and it then stays valid until
// DBLogout.
VLMR_EXPORT int DBLogin(SlotWord typeCode, char* userId, SlotWord, char* connect, char* display,
                        LqkldConnectionRecord** out, SlotWord, HMODULE engineModule);
// Frees the record together with its client and catalogue, so nothing may use the connection
// afterwards. Null is accepted and gives kOk.
VLMR_EXPORT int DBLogout(LqkldConnectionRecord* c);
VLMR_EXPORT int GetTables(LqkldConnectionRecord* c, NameCallback callback, SlotWord value);
VLMR_EXPORT int RecordCount(LqkldTableRecord* t, uint32_t* count, SlotWord flag);
VLMR_EXPORT int GetCategories(LqkldConnectionRecord* c, NameCallback callback, SlotWord value);
VLMR_EXPORT int GetCurrentCat(LqkldConnectionRecord* c, uint32_t* size, char* buffer);
VLMR_EXPORT int OpenCategory(LqkldConnectionRecord* c, SlotWord, const char* owner);
VLMR_EXPORT int SetTableProperty(LqkldTableRecord* t, SlotWord property, SlotWord value);
VLMR_EXPORT int OpenSelect(LqkldConnectionRecord* c, const char* name, LqkldTableRecord** out, SlotWord* block,
                           void* engineBlock, SlotWord);
VLMR_EXPORT int CloseSelect(LqkldTableRecord* t);
VLMR_EXPORT int ReadSelect(LqkldTableRecord* t, SlotWord size, void* buffer, int32_t* endFlag);
VLMR_EXPORT int GetSpecialCategories(SlotWord, SlotWord, SlotWord, SlotWord);
VLMR_EXPORT int GetCategoryInfo(SlotWord flags, LqkldConnectionRecord* c, SlotWord, const char* name,
                                NameCallback callback, SlotWord value);
VLMR_EXPORT int GetTableProperty(LqkldTableRecord* t, SlotWord property, void* out);
VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, const int32_t* in, void* out);
