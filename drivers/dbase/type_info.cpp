// What the driver tells the engine: its four table types and its vector.
#include <cstdio>
#include <cstring>
#include <string>

#include "LQDBF_ids.h"
#include "driver_state.h"
#include "platform/version_stamp.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "index_slots.h"
#include "slots.h"
#include "vlmrexpr.h"

// Tells the engine which table types the driver offers and which functions serve them. DBInfo
// loads the language library on its first call, stores the engine's settings in the shared driver
// state, and has Describe fill a record from the row of kTypes chosen by a number starting at 1.
// Describe takes its strings from that library, so it must run after the load. GetFuncVec hands
// out the vector of entry points, which is built once when the library is initialised.
VELLOMAR_VERSION_STAMP(9, 5, 0, 1);

namespace lqdbf {
namespace {

// Sizes kTypes, bounds the numbers Describe accepts and is the count DBInfo reports. Raising it
// without adding a row would leave a zeroed row with null names.
constexpr uint32_t kTypeCount = 4;
// Both the allocation and the limit for LoadStringA, which cuts a longer text to 179 characters
// and a terminator.
constexpr uint32_t kFurtherTextSize = 180;

struct TypeRow {
    uint32_t code;
    const char* displayName;
    const char* extension;
    const char* indexExtension;
    UINT filterId, indexFilterId, textId;  // textId 0: none
};

// The position is the type's number less one, so number 3 is Foxpro. Reordering the rows changes
// what each number means to the caller.
constexpr TypeRow kTypes[kTypeCount] = {
    {kTypeDbase3, "dBASE III+", "dbf", "ndx", IDS_DBASE3_FILTER, IDS_DBASE_INDEX_FILTER, IDS_DBASE3_TEXT},
    {kTypeDbase4, "dBASE IV", "dbf", "mdx", IDS_DBASE4_FILTER, IDS_DBASE4_INDEX_FILTER, IDS_DBASE4_TEXT},
    {kTypeFox, "Foxpro", "dbf", "idx", IDS_FOXPRO_FILTER, IDS_FOXPRO_INDEX_FILTER, IDS_FOXPRO_TEXT},
    {kTypeQuery, "Query", "qry", "ndx", IDS_QUERY_FILTER, IDS_DBASE_INDEX_FILTER, 0},
};

// Code "DE" tries LQDBFDE.DLL first. An empty or null code, or a library that does not load, falls
// back to English; null comes back only if that fails too.
HMODULE LoadLanguageLibrary(const char* code) {
    if (code && code[0]) {
        const std::string name = std::string("LQDBF") + code + ".DLL";
        if (HMODULE m = LoadLibraryA(name.c_str())) return m;
    }
    return LoadLibraryA("LQDBFEN.DLL");
}

int Describe(DataSourceTypeRecord* r, uint32_t number) {
    // DBInfo passes 0 when it has a record but no number, so that case ends here as a failure.
    if (number < 1 || number > kTypeCount) return kEngineGeneralFailure;
    const TypeRow& row = kTypes[number - 1];
    HMODULE language = Driver().languageLibrary;
    // Sets common values for every value type; the exceptions below must come after this loop or
    // they would be overwritten.
    for (TypeCapability& c : r->capabilities) {
        c.maxLength = c.maxDecimals = c.lengthLimit = 0xFFFF;
        c.defineLimit = 32;
        c.yesNo = c.storable = 1;
    }
    r->capabilities[kValNumber].maxLength = 19;
    r->capabilities[kValNumber].maxDecimals = 16;
    r->capabilities[kValNumber].lengthLimit = 20;
    r->capabilities[kValText].maxLength = 254;
    r->capabilities[kValDate].maxDecimals = 0;
    r->typeCode = row.code;
    r->kindFlags = 0;
    r->flags252 = row.code == kTypeFox ? 0 : 32;
    r->textFileKind = 0;
    r->dbaseCap352 = 1;
    r->extensionCheck = 1;
    r->extendedQueries = 0;
    r->dbaseCap368 = row.code == kTypeQuery ? 0 : 1;
    r->dbaseCap372 = r->dbaseCap376 = r->dbaseCap380 = 1;
    std::memset(r->reserved388, 0, sizeof r->reserved388);
    std::snprintf(r->displayName, sizeof r->displayName, "%s", row.displayName);
    std::snprintf(r->inlineExtension, sizeof r->inlineExtension, "%s", row.extension);
    // Points into the record itself, so a bytewise copy of the record would still refer to the
    // original's buffer.
    r->extensions = r->inlineExtension;
    r->maxFields = 255;
    LoadStringA(language, row.filterId, r->openFilter, sizeof r->openFilter);
    std::snprintf(r->indexExtension, sizeof r->indexExtension, "%s", row.indexExtension);
    LoadStringA(language, row.indexFilterId, r->indexFilter, sizeof r->indexFilter);
    // Allocated for every type, so even Query can fail with out of memory. When there is a text,
    // the block passes to the caller through furtherText and is not released here.
    auto* text = static_cast<char*>(dallocGFixed(kFurtherTextSize));
    if (!text) return kEngineOutOfMemory;
    if (row.textId) {
        LoadStringA(language, row.textId, text, kFurtherTextSize);
        r->furtherText = text;
    } else {
        dfreeGFixed(text);
        r->furtherText = nullptr;
        // Query takes back the number limits of 19, 16 and 20 set above, so they hold only for the
        // three dbf types.
        TypeCapability& n = r->capabilities[kValNumber];
        n.maxLength = n.maxDecimals = n.lengthLimit = 0xFFFF;
    }
    return 0;
}

// The cast drops the function's signature, so the compiler cannot notice a function put in the
// wrong slot or one whose parameters differ from what the engine passes.
#define LQDBF_SLOT(index, fn) v.slots[index] = reinterpret_cast<DriverSlot>(&fn)

DriverFunctionVector MakeVector() {
    // Zeroed first, so a slot without a line below stays null.
    DriverFunctionVector v{};
    LQDBF_SLOT(kSlotInitDB, InitDB);
    LQDBF_SLOT(kSlotExitDB, ExitDB);
    LQDBF_SLOT(kSlotExecEnd, ExecEnd);
    LQDBF_SLOT(kSlotOpenTable, OpenTable);
    LQDBF_SLOT(kSlotCreateTable, CreateTable);
    LQDBF_SLOT(kSlotCloseTable, CloseTable);
    LQDBF_SLOT(kSlotDeleteTable, DeleteTable);
    LQDBF_SLOT(kSlotRenameTable, RenameTable);
    LQDBF_SLOT(kSlotCompactTable, CompactTable);
    LQDBF_SLOT(kSlotAlterTable, AlterTable);
    LQDBF_SLOT(kSlotSetPassword, SetPassword);
    LQDBF_SLOT(kSlotGetPassword, GetPassword);
    LQDBF_SLOT(kSlotReadRecord, ReadRecord);
    LQDBF_SLOT(kSlotReadFirst, ReadFirst);
    LQDBF_SLOT(kSlotReadLast, ReadLast);
    LQDBF_SLOT(kSlotReadNext, ReadNext);
    LQDBF_SLOT(kSlotReadPrev, ReadPrev);
    LQDBF_SLOT(kSlotDBLogin, DBLogin);
    LQDBF_SLOT(kSlotUnlockRecord, UnlockRecord);
    LQDBF_SLOT(kSlotChkFldName, ChkFldName);
    LQDBF_SLOT(kSlotRecordCount, RecordCount);
    LQDBF_SLOT(kSlotIsLocal, IsLocal);
    LQDBF_SLOT(kSlotIsSameTable, IsSameTable);
    LQDBF_SLOT(kSlotCmpFldNm, CmpFldNm);
    LQDBF_SLOT(kSlotSetTableProperty, SetTableProperty);
    LQDBF_SLOT(kSlotGetExtIdx, GetExtIdx);
    LQDBF_SLOT(kSlotSetExtIdx, SetExtIdx);
    LQDBF_SLOT(kSlotRelativeRead, RelativeRead);
    LQDBF_SLOT(kSlotGetCaseSensitivity, GetCaseSensitivity);
    LQDBF_SLOT(kSlotGetTableProperty, GetTableProperty);
    LQDBF_SLOT(kSlotGetPKProperty, GetPKProperty);
    LQDBF_SLOT(kSlotInsertRecord, InsertRecord);
    LQDBF_SLOT(kSlotModifyRecord, ModifyRecord);
    LQDBF_SLOT(kSlotDeleteRecord, DeleteRecord);
    LQDBF_SLOT(kSlotBeginInsert, BeginInsert);
    LQDBF_SLOT(kSlotEndInsert, EndInsert);
    LQDBF_SLOT(kSlotReadMemo, ReadMemo);
    LQDBF_SLOT(kSlotWriteMemo, WriteMemo);
    LQDBF_SLOT(kSlotSearch, Search);
    LQDBF_SLOT(kSlotSearchNext, SearchNext);
    LQDBF_SLOT(kSlotIndex, Index);
    LQDBF_SLOT(kSlotGetIndexes, GetIndexes);
    LQDBF_SLOT(kSlotWriteSequence, WriteSequence);
    LQDBF_SLOT(kSlotReadSequence, ReadSequence);
    LQDBF_SLOT(kSlotGetSequence, GetSequence);
    LQDBF_SLOT(kSlotDeleteSequence, DeleteSequence);
    LQDBF_SLOT(kSlotFieldSequence, FieldSequence);
    LQDBF_SLOT(kSlotSearchIdx, SearchIdx);
    LQDBF_SLOT(kSlotSearchNextIdx, SearchNextIdx);
    LQDBF_SLOT(kSlotDeleteIndex, DeleteIndex);
    LQDBF_SLOT(kSlotList, List);
    LQDBF_SLOT(kSlotListNext, ListNext);
    LQDBF_SLOT(kSlotDirectInit, DirectInit);
    LQDBF_SLOT(kSlotDirectClose, DirectClose);
    LQDBF_SLOT(kSlotDirectInc, DirectInc);
    LQDBF_SLOT(kSlotDirectConvFld, DirectConvFld);
    return v;
}

#undef LQDBF_SLOT

// Built during static initialisation and constant afterwards; GetFuncVec returns its address,
// which holds as long as the library stays loaded.
const DriverFunctionVector g_vector = MakeVector();

}  // namespace
}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host,
                       int flagWord, uint32_t* number, const char* languageCode) {
    DriverState& d = Driver();
    // Loaded once: later calls keep the first library even if they bring another language code.
    // After a failure the handle is still null, so the next call tries again.
    if (!d.languageLibrary) {
        d.languageLibrary = LoadLanguageLibrary(languageCode);
        if (!d.languageLibrary) return kEngineGeneralFailure;
    }
    d.engineLanguage = engineLanguage;
    d.flagWord = flagWord;
    // The callback table is copied only on the call for type 1, and whole, so the caller's own
    // structure is not needed later. The number must be tested before it is overwritten below.
    if (host && number && *number == 1) {
        d.host = *host;
        d.hostKept = true;
    }
    if (record) {
        const int r = Describe(record, number ? *number : 0);
        if (r != 0) return r;
    }
    // The number goes in as the wanted type and comes out as the count, so callers must set it
    // again before each call: passing the returned 4 back would describe Query. On an error it is
    // left as it was.
    if (number) *number = kTypeCount;
    return 0;
}

// The vector stays owned by the driver and must not be freed.
VLMR_EXPORT const DriverFunctionVector* GetFuncVec(void) { return &g_vector; }
