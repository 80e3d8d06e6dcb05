// What the driver tells the engine (DBInfo, GetFuncVec), its start and end,
// and the vector slots that need no other part.
#include <strings.h>

#include <cstdio>

#include "client/client_loader.h"
#include "LQVR_ids.h"
#include "platform/version_stamp.h"
#include "platform/win_module.h"
#include "type_records.h"
#include "vlmr_export.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"

// Gives the engine its way into the driver. DBInfo loads the language library, starts the shared
// state behind Globals() and describes one data source type, while GetFuncVec hands out a constant
// table of functions that the engine calls by slot position. ExitDB tears the state down again,
// and a later DBInfo builds it anew. The small slots answered here either return a fixed result or
// lean on the client loader and that state.
VELLOMAR_VERSION_STAMP(9, 5, 0, 1);

namespace lqvorlo {
namespace {

// A code "XY" asks for LQVRXY.DLL; a missing code or a library that does not load falls back to
// LQVREN.DLL.
HMODULE LoadLanguageLibrary(const char* code) {
    if (code && code[0]) {
        char name[32];
        std::snprintf(name, sizeof name, "LQVR%s.DLL", code);
        if (HMODULE m = LoadLibraryA(name)) return m;
    }
    return LoadLibraryA("LQVREN.DLL");
}

// One name picks both the slot number and the function, so the two cannot drift apart. The cast
// drops the signature, so the compiler does not check a function's parameters against what its
// slot is called with.
#define VORLO_SLOT(fn) v.slots[::kSlot##fn] = reinterpret_cast<DriverSlot>(&::fn)

// The vector starts zeroed, so a slot without a line here stays null.
DriverFunctionVector MakeVector() {
    DriverFunctionVector v{};
    VORLO_SLOT(InitDB);
    VORLO_SLOT(ExitDB);
    VORLO_SLOT(ExecEnd);
    VORLO_SLOT(OpenTable);
    VORLO_SLOT(CreateTable);
    VORLO_SLOT(CloseTable);
    VORLO_SLOT(DeleteTable);
    VORLO_SLOT(RenameTable);
    VORLO_SLOT(MakeSelect);
    VORLO_SLOT(AlterTable);
    VORLO_SLOT(ReadRecord);
    VORLO_SLOT(ReadFirst);
    VORLO_SLOT(ReadLast);
    VORLO_SLOT(ReadNext);
    VORLO_SLOT(ReadPrev);
    VORLO_SLOT(Search);
    VORLO_SLOT(SearchNext);
    VORLO_SLOT(DeleteRecord);
    VORLO_SLOT(ModifyRecord);
    VORLO_SLOT(InsertRecord);
    VORLO_SLOT(Index);
    VORLO_SLOT(ReadMemo);
    VORLO_SLOT(WriteMemo);
    VORLO_SLOT(DBLogin);
    VORLO_SLOT(DBLogout);
    VORLO_SLOT(GetTables);
    VORLO_SLOT(UnlockRecord);
    VORLO_SLOT(ChkFldName);
    VORLO_SLOT(RecordCount);
    VORLO_SLOT(GetIndexes);
    VORLO_SLOT(SearchIdx);
    VORLO_SLOT(SearchNextIdx);
    VORLO_SLOT(IsLocal);
    VORLO_SLOT(DeleteIndex);
    VORLO_SLOT(GetCategories);
    VORLO_SLOT(GetCurrentCat);
    VORLO_SLOT(OpenCategory);
    VORLO_SLOT(IsSameTable);
    VORLO_SLOT(CmpFldNm);
    VORLO_SLOT(FldNmConvert);
    VORLO_SLOT(List);
    VORLO_SLOT(ListNext);
    VORLO_SLOT(SetTableProperty);
    VORLO_SLOT(OpenSelect);
    VORLO_SLOT(CloseSelect);
    VORLO_SLOT(ReadSelect);
    VORLO_SLOT(ReadSelectMemo);
    VORLO_SLOT(CopyTable);
    VORLO_SLOT(SearchCount);
    VORLO_SLOT(ExtCreate);
    VORLO_SLOT(ExtAddExpr);
    VORLO_SLOT(RelativeRead);
    VORLO_SLOT(GetServers);
    VORLO_SLOT(GetSpecialCategories);
    VORLO_SLOT(GetCategoryInfo);
    VORLO_SLOT(Configure);
    VORLO_SLOT(OpenSpecialCategory);
    VORLO_SLOT(RecordSize);
    VORLO_SLOT(FieldList);
    VORLO_SLOT(GetCaseSensitivity);
    VORLO_SLOT(IsFieldTypeModifiable);
    VORLO_SLOT(GetTableProperty);
    VORLO_SLOT(RefreshPKState);
    VORLO_SLOT(ExtAddGroupBy);
    VORLO_SLOT(ExtAddSummary);
    VORLO_SLOT(GetRowForm);
    VORLO_SLOT(GetFormInfo);
    VORLO_SLOT(GetPKProperty);
    VORLO_SLOT(GetConnectionInfoByID);
    VORLO_SLOT(GetConnectionID);
    VORLO_SLOT(ReadRecGetListItem);
    return v;
}

#undef VORLO_SLOT

const DriverFunctionVector g_vector = MakeVector();

}  // namespace

const DriverFunctionVector& Vector() { return g_vector; }

}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineHandle, const HostCallbackTable* host, int,
                       uint32_t* number, const char* languageCode) {
    DriverGlobals& g = Globals();
    // Loaded once and kept: a later call with another language code still gets the first library,
    // even after ExitDB.
    if (!g.language) {
        g.language = LoadLanguageLibrary(languageCode);
        if (!g.language) return kErrGeneral;
    }
    if (!StartDriver()) return kErrGeneral;
    // `number` goes in as the type wanted, counted from 1, and comes back as the count of types
    // once a record has been filled.
    if (!number || *number < 1 || *number > kTypeCount) return kErrGeneral;
    g.engineHandle = engineHandle;
    // The first host table given wins until EndDriver clears `ownerTaken`.
    if (!g.ownerTaken && host) {
        g.ownerWindow = host->ownerWindow;
        g.ownerTaken = true;
    }
    // Without a record the call only starts the driver and takes the handles; `number` stays as it
    // was.
    if (!record) return kOk;
    FillTypeRecord(record, *number, g.state->desktopList != nullptr);
    *number = kTypeCount;
    return kOk;
}

VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void) { return &Vector(); }

VLMR_EXPORT int InitDB(void) { return EnsureClientLibrary(); }

VLMR_EXPORT int ExitDB(SlotWord) {
    EndDriver();
    return kOk;
}

VLMR_EXPORT int ExecEnd(void) { return kOk; }

VLMR_EXPORT int UnlockRecord(SlotWord) { return kOk; }

// Compares the server name, ignoring case, with the local server's name from the language library;
// a table without a connection counts as not local.
VLMR_EXPORT int IsLocal(const VorloTable* table) {
    if (!table || !table->connection) return 0;
    const std::string local = OwnString(IDS_VR_LOCAL_SERVER, 9);
    return strcasecmp(table->connection->serverName, local.c_str()) == 0 ? 1 : 0;
}

VLMR_EXPORT int GetCaseSensitivity(SlotWord, uint32_t* flag) {
    if (flag) *flag = 0;
    return kOk;
}

// Shows the setup dialog only when the client library is there, then answers as GetServers does.
// `c` must therefore carry a NameCallback pointer, although it arrives as a plain word.
VLMR_EXPORT int Configure(SlotWord a, SlotWord b, SlotWord c, SlotWord d) {
    if (const int r = EnsureClientLibrary(); r != 0) return r;
    RunSetupDialog();
    return GetServers(a, b, reinterpret_cast<NameCallback>(c), d);
}

VLMR_EXPORT int RecIdSz(SlotWord) { return static_cast<int>(kRecordIdSize); }

// Slots the groupware cannot serve: they answer "not supported" (-3001),
// as the table operations say of copying a table.
#define VORLO_UNSUPPORTED(fn) \
    VLMR_EXPORT int fn(SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord) { \
        return kErrNotSupported;                                                                     \
    }
// The macro defines a function for each name in this list, so a slot that gets a real body has to
// leave the list first.
VORLO_UNSUPPORTED_SLOTS(VORLO_UNSUPPORTED)
#undef VORLO_UNSUPPORTED
