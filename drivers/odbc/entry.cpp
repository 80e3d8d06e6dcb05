// What the driver tells the engine (DBInfo, GetFuncVec) and its start and end.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "LQODBC_ids.h"
#include "odbc_driver.h"
#include "odbc_slots.h"
#include "platform/version_stamp.h"
#include "platform/win_module.h"

VELLOMAR_VERSION_STAMP(9, 5, 0, 1);

namespace lqodbc {
namespace {

constexpr int kPropertyLastError = 27;
constexpr size_t kLastErrorBuffer = 512;

// A null or empty code stands for "EN", and a library that cannot be loaded falls back to the
// English one: "DE" tries LQODBCDE.DLL, then LQODBCEN.DLL. Null comes back only when the fallback
// fails too, which DBInfo reports as kErrGeneral.
HMODULE LoadLanguageLibrary(const char* code) {
    char name[24];
    std::snprintf(name, sizeof name, "LQODBC%s.DLL", code && code[0] ? code : "EN");
    if (HMODULE m = LoadLibraryA(name)) return m;
    return LoadLibraryA("LQODBCEN.DLL");
}

// Both DBInfo and InitDB call this, so an environment already allocated is kept. After a failure
// the handle is set back to null, which lets a later call try again and keeps ExitDB from freeing
// it.
int EnsureEnvironment() {
    DriverState& d = Driver();
    if (d.environment) return kOk;
    if (SQLAllocEnv(&d.environment) != SQL_SUCCESS) {
        d.environment = SQL_NULL_HENV;
        return kErrNoMemory;
    }
    return kOk;
}

// The section and key names come from the driver's own language library, so DBInfo must have
// loaded it before InitDB gets here. A trace setting of 0, also the default, leaves tracing off.
void SwitchTracing() {
    DriverState& d = Driver();
    const std::string section = OwnString(IDS_ODBC_SECTION);
    if (ReadProgramNumber(section, OwnString(IDS_ODBC_TRACE), 0) == 0) return;
    const std::string file = ReadProgramString(section, OwnString(IDS_ODBC_TRACE_FILE), "").substr(0, 80);
    // A driver-manager trace holds connect strings and data: create it for
    // the user alone before the driver manager writes to it.
    if (!file.empty()) {
        // Without O_TRUNC a trace that is already there keeps its contents. The descriptor is
        // closed at once, as only the file's existence is needed here.
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    // unixODBC refuses tracing without a connection (its own tracing is set in
    // odbcinst.ini): the information blocks then go to the file named here.
    if (SQLSetConnectOption(SQL_NULL_HDBC, SQL_OPT_TRACE, SQL_OPT_TRACE_ON) == SQL_SUCCESS)
        SQLSetConnectOption(SQL_NULL_HDBC, SQL_OPT_TRACEFILE, reinterpret_cast<SQLULEN>(file.c_str()));
    // Set whether or not the driver manager took the options above, so the driver's own tracing
    // does not depend on it.
    d.traceFile = file;
    d.traceOn = true;
}

// The cast drops the function's signature, so the compiler cannot notice a function put in the
// wrong slot or a changed parameter list. Each entry must agree with what the engine calls through
// that index.
#define LQODBC_SLOT(index, fn) v.slots[index] = reinterpret_cast<DriverSlot>(&fn)

DriverFunctionVector MakeVector() {
    // Value initialization leaves a slot that is not assigned below at null.
    DriverFunctionVector v{};
    LQODBC_SLOT(kSlotInitDB, InitDB);
    LQODBC_SLOT(kSlotExitDB, ExitDB);
    LQODBC_SLOT(kSlotExecEnd, ExecEnd);
    LQODBC_SLOT(kSlotDBLogin, DBLogin);
    LQODBC_SLOT(kSlotDBLogout, DBLogout);
    LQODBC_SLOT(kSlotFlush, Flush);
    LQODBC_SLOT(kSlotHold, Hold);
    LQODBC_SLOT(kSlotGetTables, GetTables);
    LQODBC_SLOT(kSlotGetCategories, GetCategories);
    LQODBC_SLOT(kSlotGetCurrentCat, GetCurrentCat);
    LQODBC_SLOT(kSlotOpenCategory, OpenCategory);
    LQODBC_SLOT(kSlotGetServers, GetServers);
    LQODBC_SLOT(kSlotGetSpecialCategories, GetSpecialCategories);
    LQODBC_SLOT(kSlotGetCategoryInfo, GetCategoryInfo);
    LQODBC_SLOT(kSlotConfigure, Configure);
    LQODBC_SLOT(kSlotGetSpecialCurrentCat, GetSpecialCurrentCat);
    LQODBC_SLOT(kSlotGetPKProperty, GetPKProperty);
    LQODBC_SLOT(kSlotOpenTable, OpenTable);
    LQODBC_SLOT(kSlotCreateTable, CreateTable);
    LQODBC_SLOT(kSlotCloseTable, CloseTable);
    LQODBC_SLOT(kSlotDeleteTable, DeleteTable);
    LQODBC_SLOT(kSlotRenameTable, RenameTable);
    LQODBC_SLOT(kSlotMakeSelect, MakeSelect);
    LQODBC_SLOT(kSlotRecordCount, RecordCount);
    LQODBC_SLOT(kSlotIsLocal, IsLocal);
    LQODBC_SLOT(kSlotIsSameTable, IsSameTable);
    LQODBC_SLOT(kSlotSetTableProperty, SetTableProperty);
    LQODBC_SLOT(kSlotGetTableProperty, GetTableProperty);
    LQODBC_SLOT(kSlotChkFldName, ChkFldName);
    LQODBC_SLOT(kSlotCmpFldNm, CmpFldNm);
    LQODBC_SLOT(kSlotIsKeyField, IsKeyField);
    LQODBC_SLOT(kSlotIsFieldTypeModifiable, IsFieldTypeModifiable);
    LQODBC_SLOT(kSlotReadRecord, ReadRecord);
    LQODBC_SLOT(kSlotUnlockRecord, UnlockRecord);
    LQODBC_SLOT(kSlotSeqReadStart, SeqReadStart);
    LQODBC_SLOT(kSlotSeqReadMore, SeqReadMore);
    LQODBC_SLOT(kSlotSeqClose, SeqClose);
    LQODBC_SLOT(kSlotInsertRecord, InsertRecord);
    LQODBC_SLOT(kSlotModifyRecord, ModifyRecord);
    LQODBC_SLOT(kSlotDeleteRecord, DeleteRecord);
    LQODBC_SLOT(kSlotBeginInsert, BeginInsert);
    LQODBC_SLOT(kSlotEndInsert, EndInsert);
    LQODBC_SLOT(kSlotReadMemo, ReadMemo);
    LQODBC_SLOT(kSlotWriteMemo, WriteMemo);
    LQODBC_SLOT(kSlotGetConnectionProperty, GetConnectionProperty);
    LQODBC_SLOT(kSlotSetConnectionProperty, SetConnectionProperty);
    LQODBC_SLOT(kSlotTransaction, Transaction);
    LQODBC_SLOT(kSlotAlterTable, AlterTable);
    LQODBC_SLOT(kSlotSearchCount, SearchCount);
    LQODBC_SLOT(kSlotSeqSearchStart, SeqSearchStart);
    LQODBC_SLOT(kSlotSeqSearchIdx, SeqSearchIdx);
    LQODBC_SLOT(kSlotSeqMoreIdx, SeqMoreIdx);
    LQODBC_SLOT(kSlotList, List);
    LQODBC_SLOT(kSlotListNext, ListNext);
    LQODBC_SLOT(kSlotExprToSql, ExprToSqlSlot);
    LQODBC_SLOT(kSlotExtCreate, ExtCreate);
    LQODBC_SLOT(kSlotExtAddExpr, ExtAddExpr);
    LQODBC_SLOT(kSlotExtAddJoin, ExtAddJoin);
    LQODBC_SLOT(kSlotExtJoinTrue, ExtJoinTrue);
    LQODBC_SLOT(kSlotExtCombine, ExtCombine);
    LQODBC_SLOT(kSlotExtAddGroupBy, ExtAddGroupBy);
    LQODBC_SLOT(kSlotExtAddSummary, ExtAddSummary);
    LQODBC_SLOT(kSlotCreateQuery, CreateQuery);
    LQODBC_SLOT(kSlotOpenSelect, OpenSelect);
    LQODBC_SLOT(kSlotReadSelect, ReadSelect);
    LQODBC_SLOT(kSlotCloseSelect, CloseSelect);
    LQODBC_SLOT(kSlotValidateCursorState, ValidateCursorState);
    LQODBC_SLOT(kSlotResetCursor, ResetCursor);
    LQODBC_SLOT(kSlotStoreCursorState, StoreCursorState);
    LQODBC_SLOT(kSlotLockCursor, LockCursor);
    LQODBC_SLOT(kSlotGetIdxDataFromRecord, GetIdxDataFromRecord);
    LQODBC_SLOT(kSlotRefreshPKState, RefreshPKState);
    LQODBC_SLOT(kSlotFldNmConvert, FldNmConvert);
    LQODBC_SLOT(kSlotGetFieldProperty, GetFieldProperty);
    LQODBC_SLOT(kSlotReadSelectRecord, ReadSelectRecord);
    // Unlocking is the same work for a table and a select, so this slot shares the function of
    // kSlotUnlockRecord.
    LQODBC_SLOT(kSlotUnlockSelectRecord, UnlockRecord);
    LQODBC_SLOT(kSlotInsertSelectRecord, InsertSelectRecord);
    LQODBC_SLOT(kSlotModifySelectRecord, ModifySelectRecord);
    LQODBC_SLOT(kSlotDeleteSelectRecord, DeleteSelectRecord);
    LQODBC_SLOT(kSlotReadSelectMemo, ReadSelectMemo);
    LQODBC_SLOT(kSlotWriteSelectMemo, WriteSelectMemo);
    LQODBC_SLOT(kSlotIndex, Index);
    LQODBC_SLOT(kSlotDeleteIndex, DeleteIndex);
    LQODBC_SLOT(kSlotGetIndexes, GetIndexes);
    return v;
}

#undef LQODBC_SLOT

// Built once while the library is loaded and constant afterwards. GetFuncVec hands out its
// address, which stays valid until the library is unloaded.
const DriverFunctionVector g_vector = MakeVector();

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

// Describes one data source type per call. `number` is the one-based type wanted on entry and the
// count of types on success: with three types, 2 fills the record from types[1] and comes back as
// 3, so the caller must set it anew for each call. Null or 0 is refused.
VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host, int,
                       uint32_t* number, const char* languageCode) {
    DriverState& d = Driver();
    d.host = host;
    if (!number || *number == 0) return kErrGeneral;
    d.engineLanguage = engineLanguage;
    // The library is loaded once; a different languageCode in a later call has no effect while it
    // is held.
    if (!d.language) {
        d.language = LoadLanguageLibrary(languageCode);
        if (!d.language) return kErrGeneral;
    }
    d.readOnly = ReadOnlySetting();
    // Without a record the call only prepares the driver state, and `number` keeps its value.
    if (!record) return kOk;
    // Only a request for the first type builds the table. After ExitDB has emptied it, a request
    // for number 2 fails until number 1 is asked for or InitDB has run.
    if (*number == 1 && d.types.empty()) {
        if (const int r = EnsureTypeTable(); r != kOk) return r;
        if (const int r = EnsureEnvironment(); r != kOk) return r;
    }
    if (d.types.empty() || *number > d.types.size()) return kErrGeneral;
    FillTypeRecord(d.types[*number - 1], record);
    *number = static_cast<uint32_t>(d.types.size());
    return kOk;
}

VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void) { return &g_vector; }

// Starts a session: old error text and trace settings are dropped first, then the error log is
// opened ahead of the steps that can fail. Each of those steps runs only if the one before it
// succeeded.
VLMR_EXPORT int InitDB(void) {
    DriverState& d = Driver();
    TakeLastErrorText();
    d.traceOn = false;
    d.traceFile.clear();
    SwitchTracing();
    const std::string log = ReadProgramString(OwnString(IDS_ODBC_SECTION), OwnString(IDS_ODBC_ERROR_LOG), "");
    OpenErrorLog(log);
    int r = EnsureEnvironment();
    if (r == kOk) r = EnsureSqlTextBuffer(32760, false);
    if (r == kOk) r = EnsureTypeTable();
    // A failed start closes the log and gives up the SQL buffer, while an environment or type
    // table already made stays for the next attempt.
    if (r != kOk) {
        CloseErrorLog();
        d.sqlText.clear();
        d.sqlText.shrink_to_fit();
        return r;
    }
    ClearCatalogueCache();
    return kOk;
}

// The engine must have logged out of its connections first, since ODBC does not free an
// environment that still has any. The language library stays loaded, so InitDB can run again
// without another DBInfo call.
VLMR_EXPORT int ExitDB(HMODULE) {
    DriverState& d = Driver();
    d.sqlText.clear();
    d.sqlText.shrink_to_fit();
    d.types.clear();
    d.dataSources.clear();
    ClearCatalogueCache();
    if (d.environment) SQLFreeEnv(d.environment);
    d.environment = SQL_NULL_HENV;
    CloseErrorLog();
    // The flag guards the store's handle, so a second ExitDB does not close it twice.
    if (d.settingsOpen) KeyIoClose(d.programStore);
    d.settingsOpen = false;
    d.programStore = 0;
    return kOk;
}

VLMR_EXPORT int ExecEnd(void) { return kOk; }

namespace {

// Property 9's answer for a type code, 0 when it has none.
SlotWord PrimaryKeyKind(SlotWord t) {
    // Codes 213 to 219 lie between the two ranges and give 0, unless one of them is kTypeGeneric.
    if ((t >= 202 && t <= 212) || (t >= 220 && t <= 298)) return 3004;
    if (t == kTypeGeneric) return 3005;
    return 0;
}

}  // namespace

// Numbers are written as one SlotWord at `buffer`; texts are copied into it.
VLMR_EXPORT int GetPKProperty(SlotWord typeCode, SlotWord property, SlotWord argument, char* buffer) {
    // A null buffer still answers kOk, so a caller can ask whether a property is supported without
    // taking its value. The copy by bytes puts no alignment demand on the buffer.
    auto answer = [&](SlotWord v) {
        if (buffer) std::memcpy(buffer, &v, sizeof v);
        return kOk;
    };
    // For properties 10 and 13 the argument is the address of one SlotWord. Callers of this lambda
    // test it for 0 first, because it is read without a check.
    auto firstWord = [&]() -> SlotWord {
        SlotWord w = 0;
        std::memcpy(&w, reinterpret_cast<const void*>(argument), sizeof w);
        return w;
    };
    switch (property) {
        case 1: case 2: case 12: case 14: return answer(1);
        // The connection may be null here, in which case the type code alone decides; property 7
        // needs one and refuses null.
        case 6: {
            const auto* c = reinterpret_cast<const OdbcConnection*>(argument);
            if (typeCode == 205 || typeCode == 211 || typeCode == 212 || (c && c->bestRowIdPseudo))
                return kErrNotSupported;
            return answer(0);
        }
        case 7: {
            const auto* c = reinterpret_cast<const OdbcConnection*>(argument);
            if (!c) return kErrBadArgument;
            if (buffer) CopyText(buffer, 129, c->quote);
            return kOk;
        }
        case 8: case 11: case 21: return answer(0);
        case 9: {
            const SlotWord kind = PrimaryKeyKind(typeCode);
            return kind ? answer(kind) : kErrNotSupported;
        }
        case 10: {
            if (!argument) return answer(0);
            switch (firstWord()) {
                case 1: return answer(3004);
                case 2: return answer(typeCode == kTypeGeneric ? 3005 : 3001);
                case 3: return answer(3000);
                default: return kErrNotSupported;
            }
        }
        // Tells whether the kind stored at the argument is the one property 9 gives for this type:
        // for type 205, 3004 answers 1 and 3005 answers 0. A type without a kind answers 0, not an
        // error.
        case 13: {
            const SlotWord kind = PrimaryKeyKind(typeCode);
            if (!kind || !argument) return answer(0);
            return answer(firstWord() == kind ? 1 : 0);
        }
        case 16: case 28: return answer(typeCode == kTypeGeneric ? 1 : 0);
        case 17: return answer(typeCode >= 100 ? 1 : 0);
        case 18: return answer(2);
        // Reading takes the text away, even with a null buffer, so a second request fails until
        // another error is kept. Kept texts have at most 511 characters, which leaves room for the
        // final NUL in the 512 bytes.
        case kPropertyLastError: {
            const std::string text = TakeLastErrorText();
            if (text.empty()) return kErrNotSupported;
            if (buffer) CopyText(buffer, kLastErrorBuffer, text.c_str());
            return kOk;
        }
        default: return kErrNotSupported;
    }
}
