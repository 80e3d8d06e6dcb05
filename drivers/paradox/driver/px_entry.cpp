// What the driver tells the engine (DBInfo, GetFuncVec) and the frame slots:
// start, stop, login and the small property slots.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "LQPX_ids.h"
#include "platform/version_stamp.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "px_driver_state.h"
#include "px_index_upkeep.h"
#include "px_journal.h"
#include "px_net_control.h"
#include "px_write_safety.h"
#include "px_slots.h"
#include "px_table.h"

// Connects the engine to the driver and handles the calls that frame a session. DBInfo loads the
// language library, books a client slot, opens the settings and describes the data source, and
// GetFuncVec hands out the vector of slot functions. DBLogin and DBLogout switch network use on
// and off, ExecEnd settles the open tables after a statement, and ExitDB releases the client. They
// work on the shared Driver() state, where the language library must be loaded first because the
// sort order and the descriptive texts are read from it.
VELLOMAR_VERSION_STAMP(9, 5, 0, 1);

namespace lqpdx {
namespace {

constexpr uint32_t kParadoxTypeCode = 2;
constexpr uint32_t kHostParentWindow = 11;

HMODULE LoadLanguageLibrary(const char* code) {
    char name[16];
    // Code "DE" gives "LQPXDE.DLL" and null gives the English name. A library that does not load
    // falls back to English, so the result is null only when that fails too.
    std::snprintf(name, sizeof name, "LQPX%s.DLL", code ? code : "EN");
    if (HMODULE m = LoadLibraryA(name)) return m;
    return LoadLibraryA("LQPXEN.DLL");
}

int TakeClientSlot(uintptr_t key, const HostCallbackTable* host) {
    for (PxClient& c : Driver().clients) {
        // A slot fits when it is free or already carries this key. With all ten held by other keys
        // the loop runs out and the call is refused.
        if (c.key != 0 && c.key != key) continue;
        c.key = key;
        if (host && host->ownerWindow) {
            c.owner1 = host->ownerWindow();
            c.owner2 = host->ownerWindow();
        }
        return 0;
    }
    return kErrTooManyClients;
}

void ReadSortOrder() {
    PxDriverState& d = Driver();
    char name[40];
    SettingsReadString("sParadoxSortOption", "", name, sizeof name);
    int order = SortOrderFromName(name);
    // The order is looked for in three steps: the setting, then the language library's text, then
    // 0 (ASCII). An empty or unknown name yields -1 and moves on to the next step.
    if (order < 0) {
        // Cleared so that a failed load leaves an empty name instead of the setting that was just
        // rejected.
        name[0] = 0;
        LoadStringA(d.language, IDS_PX_SORT_ORDER, name, sizeof name);
        order = SortOrderFromName(name);
    }
    if (order < 0) order = 0;
    d.defaultSort = d.currentSort = order;
    // Orders 1 to 3 store the setting as 1; order 0 leaves whatever is stored.
    if (order != 0) SettingsWriteNumber("ParadoxCaseSensitive", 1);
}

void Describe(DataSourceTypeRecord* r) {
    // The loop gives all eight entries common values and the lines after it override single ones,
    // so it has to run first.
    for (uint32_t i = 0; i < 8; ++i) {
        TypeCapability& c = r->capabilities[i];
        c.maxLength = c.maxDecimals = c.lengthLimit = 65535;
        c.defineLimit = 25;
        c.yesNo = c.storable = 1;
    }
    r->capabilities[1].maxLength = 255;
    r->capabilities[2].maxDecimals = 0;
    r->capabilities[3].defineLimit = r->capabilities[4].defineLimit = r->capabilities[6].defineLimit = 19;
    r->capabilities[5].defineLimit = 18;
    r->typeCode = kParadoxTypeCode;
    r->kindFlags = r->odbcYesNo244 = r->odbcYesNo248 = 0;
    r->flags252 = 32;
    r->cap336 = 0;
    r->cap340 = 1;
    r->textFileKind = 0;
    r->dbaseCap352 = 0;
    r->extensionCheck = 1;
    r->cap360 = 1;
    r->extendedQueries = 0;
    r->dbaseCap372 = r->dbaseCap376 = r->dbaseCap380 = 1;
    std::memset(r->reserved388, 0, sizeof r->reserved388);
    // Emptied first so that a missing text leaves a valid empty string; the filter below is
    // treated the same way.
    r->displayName[0] = 0;
    LoadStringA(Driver().language, IDS_PX_TYPE_NAME, r->displayName, sizeof r->displayName);
    std::snprintf(r->inlineExtension, sizeof r->inlineExtension, "db");
    // This points into the record itself, so a bytewise copy of the record would still refer to
    // the original's buffer.
    r->extensions = r->inlineExtension;
    r->maxFields = 255;
    r->openFilter[0] = 0;
    LoadStringA(Driver().language, IDS_PX_FILTER, r->openFilter, sizeof r->openFilter);
}

// The cast erases the function's signature, so the compiler cannot notice a slot paired with the
// wrong function or a changed parameter list.
#define LQPDX_SLOT(index, fn) v.slots[index] = reinterpret_cast<DriverSlot>(&fn)

DriverFunctionVector MakeVector() {
    // Value initialisation leaves each slot not assigned below null.
    DriverFunctionVector v{};
    LQPDX_SLOT(kSlotInitDB, InitDB);
    LQPDX_SLOT(kSlotExitDB, ExitDB);
    LQPDX_SLOT(kSlotExecEnd, ExecEnd);
    LQPDX_SLOT(kSlotOpenTable, OpenTable);
    LQPDX_SLOT(kSlotCloseTable, CloseTable);
    LQPDX_SLOT(kSlotCreateTable, CreateTable);
    LQPDX_SLOT(kSlotDeleteTable, DeleteTable);
    LQPDX_SLOT(kSlotRenameTable, RenameTable);
    LQPDX_SLOT(kSlotCopyTable, CopyTable);
    LQPDX_SLOT(kSlotReadFirst, ReadFirst);
    LQPDX_SLOT(kSlotReadLast, ReadLast);
    LQPDX_SLOT(kSlotReadNext, ReadNext);
    LQPDX_SLOT(kSlotReadPrev, ReadPrev);
    LQPDX_SLOT(kSlotReadRecord, ReadRecord);
    LQPDX_SLOT(kSlotUnlockRecord, UnlockRecord);
    LQPDX_SLOT(kSlotRelativeRead, RelativeRead);
    LQPDX_SLOT(kSlotSearch, Search);
    LQPDX_SLOT(kSlotSearchNext, SearchNext);
    LQPDX_SLOT(kSlotSearchIdx, SearchIdx);
    LQPDX_SLOT(kSlotSearchNextIdx, SearchNextIdx);
    LQPDX_SLOT(kSlotChkFldName, ChkFldName);
    LQPDX_SLOT(kSlotCmpFldNm, CmpFldNm);
    LQPDX_SLOT(kSlotIsKeyField, IsKeyField);
    LQPDX_SLOT(kSlotInsertRecord, InsertRecord);
    LQPDX_SLOT(kSlotReadMemo, ReadMemo);
    LQPDX_SLOT(kSlotWriteMemo, WriteMemo);
    LQPDX_SLOT(kSlotModifyRecord, ModifyRecord);
    LQPDX_SLOT(kSlotDeleteRecord, DeleteRecord);
    LQPDX_SLOT(kSlotList, List);
    LQPDX_SLOT(kSlotListNext, ListNext);
    LQPDX_SLOT(kSlotDBLogin, DBLogin);
    LQPDX_SLOT(kSlotRecordCount, RecordCount);
    LQPDX_SLOT(kSlotIsLocal, IsLocal);
    LQPDX_SLOT(kSlotIsSameTable, IsSameTable);
    LQPDX_SLOT(kSlotGetCaseSensitivity, GetCaseSensitivity);
    LQPDX_SLOT(kSlotIsFieldTypeModifiable, IsFieldTypeModifiable);
    LQPDX_SLOT(kSlotGetPKProperty, GetPKProperty);
    LQPDX_SLOT(kSlotGetTableProperty, GetTableProperty);
    LQPDX_SLOT(kSlotSetTableProperty, SetTableProperty);
    LQPDX_SLOT(kSlotSetPassword, SetPassword);
    LQPDX_SLOT(kSlotWriteSequence, WriteSequence);
    LQPDX_SLOT(kSlotReadSequence, ReadSequence);
    LQPDX_SLOT(kSlotGetSequence, GetSequence);
    LQPDX_SLOT(kSlotDeleteSequence, DeleteSequence);
    LQPDX_SLOT(kSlotFieldSequence, FieldSequence);
    LQPDX_SLOT(kSlotGetPassword, GetPassword);
    LQPDX_SLOT(kSlotIndex, Index);
    LQPDX_SLOT(kSlotAlterTable, AlterTable);
    LQPDX_SLOT(kSlotCreateKeyTable, CreateKeyTable);
    LQPDX_SLOT(kSlotDeleteIndex, DeleteIndex);
    LQPDX_SLOT(kSlotGetIndexes, GetIndexes);
    LQPDX_SLOT(kSlotGetSecondaryIndexes, GetSecondaryIndexes);
    LQPDX_SLOT(kSlotGetSecondaryIndexInfo, GetSecondaryIndexInfo);
    return v;
}

#undef LQPDX_SLOT

// Built once when the library loads; GetFuncVec returns its address, which stays valid as long as
// the library is loaded.
const DriverFunctionVector g_vector = MakeVector();

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int DllMain(HMODULE, DWORD, void*) { return 1; }

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE clientKey, const HostCallbackTable* host,
                       int localAsShared, uint32_t* number, const char* languageCode) {
    PxDriverState& d = Driver();
    // The library is loaded once per process, so a later call with another language code keeps the
    // first language.
    if (!d.language) {
        d.language = LoadLanguageLibrary(languageCode);
        if (!d.language) return kErrGeneral;
    }
    // The caller must pass a pointer to the value 1; anything else is refused before a client slot
    // is taken.
    if (!number || *number != 1) return kErrGeneral;
    d.localAsShared = localAsShared;
    // A null host keeps the callbacks of an earlier call.
    if (host) d.host = *host;
    if (const int r = TakeClientSlot(reinterpret_cast<uintptr_t>(clientKey), host); r != 0) return r;
    SettingsOpen();
    ReadSortOrder();
    if (record) Describe(record);
    return 0;
}

VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void) { return &g_vector; }

VLMR_EXPORT int InitDB(void) {
    PxDriverState& d = Driver();
    d.loggedIn = false;
    d.openTables = nullptr;
    return 0;
}

VLMR_EXPORT int ExitDB(HMODULE clientKey) {
    PxDriverState& d = Driver();
    // The logout status is dropped and loggedIn is cleared regardless, so a failing logout does
    // not stop the client from being released.
    DBLogout(0);
    d.loggedIn = false;
    for (PxClient& c : d.clients)
        if (c.key == reinterpret_cast<uintptr_t>(clientKey)) {
            // A default client has key 0, which marks the slot free for TakeClientSlot.
            c = PxClient{};
            break;
        }
    SettingsClose();
    return 0;
}

VLMR_EXPORT int ExecEnd(void) {
    int kept = 0;
    for (PxTableHandle* t = Driver().openTables; t; t = t->next) {
        // Runs for every open table, changed or not, before the choice between syncing and
        // settling.
        PxRetryRollback(t);
        if (!t->changed) {
            // Shared changes ended already; their files are synced now.
            const int r = PxJournalSyncPending(t->journal);
            // Only the first error is kept and the loop goes on, so trouble with one table does
            // not keep the others from being finished.
            if (r != 0 && kept == 0) kept = PxMapStatus(r);
            continue;
        }
        const int r = PxSettleTable(t);
        if (r != 0 && kept == 0) kept = r;
        // Cleared whatever PxSettleTable answered, so unless the table changes again the next
        // ExecEnd takes the sync branch for it.
        t->changed = false;
    }
    return kept;
}

// A login with a network directory registers this user in the directory's
// control file; tables opened afterwards are shared through it.
VLMR_EXPORT int DBLogin(SlotWord, const char* user, SlotWord, const char* directory, SlotWord, SlotWord format,
                        SlotWord, SlotWord) {
    PxDriverState& d = Driver();
    // With a null argument, or with user and directory both empty, nothing happens: the current
    // login and mode stay.
    if (!user || !directory || (!user[0] && !directory[0])) return 0;
    // Mode and login can change only while no table is open, since open tables were opened under
    // the present ones.
    if (d.openCount != 0) return kErrSharing;
    PxNetLogout();
    d.loggedIn = false;
    // Format 1 turns compatibility mode on and 2 turns it off; any other value keeps the current
    // mode.
    if (format == 1) d.compatibility = true;
    else if (format == 2) d.compatibility = false;
    d.quickScan = SettingsReadNumber("ParadoxQuickscan", 1) != 0;
    // Without a directory the previous login has ended and the mode and quick-scan setting are
    // already applied, but no new login follows.
    if (!directory[0]) return 0;
    // The user may name the control file instead of its directory. Names
    // of this system's folders keep their case: lower-casing would name
    // another folder.
    std::string dir = directory;
    if (dir.size() > 259) dir.resize(259);
    for (const char* name : {"paradox.net", "pdoxusrs.net"}) {
        // The search runs on a lowered copy while the cut is made in the original. The positions
        // agree because lowering works byte by byte: "/srv/Data/PDOXUSRS.NET" is cut to
        // "/srv/Data/".
        std::string lower = dir;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find(name);
        if (at != std::string::npos) dir.resize(at);
    }
    const int r = PxNetLogin(user, dir.c_str(), d.compatibility);
    // Status -27 counts as a successful login here; other failures leave loggedIn false.
    if (r != 0 && r != -27) return PxMapStatus(r);
    d.loggedIn = true;
    return 0;
}

VLMR_EXPORT int DBLogout(SlotWord) {
    PxDriverState& d = Driver();
    if (!d.loggedIn) return 0;
    // Status -12 counts as logged out. After any other error loggedIn stays true, so a later call
    // tries again.
    if (const int r = PxNetLogout(); r != 0 && r != -12) return PxMapStatus(r);
    d.loggedIn = false;
    return 0;
}

VLMR_EXPORT int IsLocal(TableHandle* h) { return AsPx(h)->shared ? 0 : 1; }

VLMR_EXPORT int GetCaseSensitivity(TableHandle* h, int* out) {
    // A memoMode of 1 answers case-sensitive even when caseInsensitive is set; otherwise that flag
    // decides.
    const PxTableHandle* t = AsPx(h);
    *out = (t->memoMode == 1 || !t->caseInsensitive) ? 1 : 0;
    return 0;
}

VLMR_EXPORT int IsFieldTypeModifiable(SlotWord, SlotWord valueType, SlotWord) {
    // Value type 6 is the one refused, and only outside compatibility mode.
    return valueType == 6 && !Driver().compatibility ? 0 : 1;
}

VLMR_EXPORT int GetPKProperty(SlotWord, SlotWord property, SlotWord, int* out) {
    // *out is written only for the four listed properties; for others the caller has to go by the
    // returned status.
    switch (property) {
        case 6: case 11: *out = 1; return 0;
        case 12: case 21: *out = 0; return 0;
        default: return kErrNotSupported;
    }
}
