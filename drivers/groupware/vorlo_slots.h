// The driver's vector slots, as the engine calls them.
#pragma once

#include "driver_interface.h"
#include "vlmr_export.h"

namespace lqvorlo {
struct VorloTable;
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

// Slots whose parts are still to come.
#define VORLO_LATER_SLOTS(X)                                                                                   \
    X(OpenTable) X(CreateTable) X(CloseTable) X(DeleteTable) X(RenameTable) X(MakeSelect) X(AlterTable)      \
    X(ReadRecord) X(ReadFirst) X(ReadLast) X(ReadNext) X(ReadPrev) X(Search) X(SearchNext) X(DeleteRecord)   \
    X(ModifyRecord) X(InsertRecord) X(Index) X(ReadMemo) X(WriteMemo) X(DBLogin) X(DBLogout) X(GetTables)    \
    X(ChkFldName) X(RecordCount) X(GetIndexes) X(SearchIdx) X(SearchNextIdx) X(DeleteIndex)                 \
    X(GetCategories) X(GetCurrentCat) X(OpenCategory) X(IsSameTable) X(CmpFldNm) X(FldNmConvert) X(List)    \
    X(ListNext) X(SetTableProperty) X(OpenSelect) X(CloseSelect) X(ReadSelect) X(CopyTable) X(SearchCount)  \
    X(ExtCreate) X(ExtAddExpr) X(RelativeRead) X(GetServers) X(GetSpecialCategories) X(GetCategoryInfo)     \
    X(OpenSpecialCategory) X(RecordSize) X(FieldList) X(IsFieldTypeModifiable) X(GetTableProperty)          \
    X(RefreshPKState) X(ExtAddGroupBy) X(ExtAddSummary) X(GetRowForm) X(GetFormInfo) X(GetPKProperty)       \
    X(GetConnectionInfoByID) X(GetConnectionID) X(ReadRecGetListItem)

#define VORLO_DECLARE_LATER(fn) \
    VLMR_EXPORT int fn(SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord, SlotWord);
VORLO_LATER_SLOTS(VORLO_DECLARE_LATER)
#undef VORLO_DECLARE_LATER
