// Fills the procedure table with the client's entries; the thunk library
// calls this through the loaded client.
#include "client_entries.h"
#include "platform/win_types.h"

namespace vorlo {
namespace {

// Every entry is cast to the one Procedure type, so the compiler checks neither that it suits its
// slot nor that the slot lies inside entries. Whoever calls through the table must cast back to
// the entry's real signature, since calling through another function type is undefined.
template <typename Fn>
void Put(ProcedureTable* t, int slot, Fn fn) {
    t->entries[slot] = reinterpret_cast<Procedure>(fn);
}

}  // namespace
}  // namespace vorlo

using namespace vorlo;

// C linkage keeps the exported name unmangled, so the function can be looked up by its plain name.
// Each line below writes one slot by index and calls no entry, so the order of the lines has no
// effect; were a slot named twice, the later line would win. The table is not cleared first: a
// slot without a line here keeps what the caller had in it.
extern "C" PLATFORM_API int VorloFillProcedureTable(ProcedureTable* t) {
    // A null table gives -1 and nothing is written. Past this point no line can report a failure,
    // so 0 only says that all of them ran.
    if (!t) return -1;
    Put(t, kSlotStart, &ClientStart);
    Put(t, kSlotEnd, &ClientEnd);
    Put(t, kSlotCompositeWalk, &ClientCompositeWalk);
    // The slot and entry names differ here and at kSlotListFirstEntry below. In the other lines
    // both share one name after their prefixes, which is a quick check for a new line.
    Put(t, kSlotFormulaText, &ClientFormulaToText);
    Put(t, kSlotComputeEvaluate, &ClientComputeEvaluate);
    Put(t, kSlotComputeStart, &ClientComputeStart);
    Put(t, kSlotComputeEnd, &ClientComputeEnd);
    Put(t, kSlotFormulaSize, &ClientFormulaSize);
    Put(t, kSlotCompositeCreate, &ClientCompositeCreate);
    Put(t, kSlotCompositeDefineStyle, &ClientCompositeDefineStyle);
    Put(t, kSlotCompositeAddText, &ClientCompositeAddText);
    Put(t, kSlotCompositeAddLink, &ClientCompositeAddLink);
    Put(t, kSlotCompositeClose, &ClientCompositeClose);
    Put(t, kSlotCompositeDiscard, &ClientCompositeDiscard);
    Put(t, kSlotListAppend, &ClientListAppend);
    Put(t, kSlotListSetEntry, &ClientListSetEntry);
    Put(t, kSlotListAllocate, &ClientListAllocate);
    // This slot is filled with ClientListEntry, so a search for the slot's own name does not find
    // the entry.
    Put(t, kSlotListFirstEntry, &ClientListEntry);
    Put(t, kSlotCollectionOpen, &ClientCollectionOpen);
    Put(t, kSlotCollectionClose, &ClientCollectionClose);
    Put(t, kSlotCollectionRefresh, &ClientCollectionRefresh);
    Put(t, kSlotReadEntries, &ClientReadEntries);
    Put(t, kSlotCollectionFind, &ClientCollectionFind);
    Put(t, kSlotFormulaCompile, &ClientFormulaCompile);
    Put(t, kSlotSearch, &ClientSearch);
    Put(t, kSlotSealInfo, &ClientSealInfo);
    Put(t, kSlotUnseal, &ClientUnseal);
    Put(t, kSlotDbClose, &ClientDbClose);
    Put(t, kSlotDbCreate, &ClientDbCreate);
    Put(t, kSlotDbDelete, &ClientDbDelete);
    Put(t, kSlotDbNewUnid, &ClientDbNewUnid);
    Put(t, kSlotDbSetTitle, &ClientDbSetTitle);
    Put(t, kSlotDbCopyDesign, &ClientDbCopyDesign);
    Put(t, kSlotDbFindById, &ClientDbFindById);
    Put(t, kSlotDbOpen, &ClientDbOpen);
    Put(t, kSlotDbId, &ClientDbId);
    Put(t, kSlotDbSetId, &ClientDbSetId);
    Put(t, kSlotDbTitleBlock, &ClientDbTitleBlock);
    Put(t, kSlotDbCopySettings, &ClientDbCopySettings);
    Put(t, kSlotDbCreateWithOptions, &ClientDbCreateWithOptions);
    // The time entries are spread over several places in this list, so search by name before
    // adding one.
    Put(t, kSlotTimeAdjust, &ClientTimeAdjust);
    Put(t, kSlotTextListCount, &ClientTextListCount);
    Put(t, kSlotTextListEntry, &ClientTextListEntry);
    Put(t, kSlotTextListSet, &ClientTextListSet);
    Put(t, kSlotTextListAppend, &ClientTextListAppend);
    Put(t, kSlotTimeOfValue, &ClientTimeOfValue);
    Put(t, kSlotSpecialId, &ClientSpecialId);
    Put(t, kSlotDesignHeader, &ClientDesignHeader);
    Put(t, kSlotItemAppend, &ClientItemAppend);
    Put(t, kSlotItemText, &ClientItemText);
    Put(t, kSlotItemDelete, &ClientItemDelete);
    Put(t, kSlotItemFind, &ClientItemFind);
    Put(t, kSlotItemNext, &ClientItemNext);
    Put(t, kSlotItemSetText, &ClientItemSetText);
    Put(t, kSlotItemGetText, &ClientItemGetText);
    Put(t, kSlotItemSetNumber, &ClientItemSetNumber);
    Put(t, kSlotItemSetTime, &ClientItemSetTime);
    Put(t, kSlotSummaryValue, &ClientSummaryValue);
    Put(t, kSlotAttachFile, &ClientAttachFile);
    Put(t, kSlotExtractFile, &ClientExtractFile);
    Put(t, kSlotDocClose, &ClientDocClose);
    Put(t, kSlotDocCreate, &ClientDocCreate);
    Put(t, kSlotDocDelete, &ClientDocDelete);
    Put(t, kSlotDocDuplicate, &ClientDocDuplicate);
    Put(t, kSlotDocGetHeader, &ClientDocGetHeader);
    Put(t, kSlotDocOpen, &ClientDocOpen);
    Put(t, kSlotDocOpenByUnid, &ClientDocOpenByUnid);
    Put(t, kSlotDocSetHeader, &ClientDocSetHeader);
    Put(t, kSlotMailOpen, &ClientMailOpen);
    Put(t, kSlotMailClose, &ClientMailClose);
    Put(t, kSlotMailCreateMemo, &ClientMailCreateMemo);
    Put(t, kSlotMailSetItem, &ClientMailSetItem);
    Put(t, kSlotMailSetList, &ClientMailSetList);
    Put(t, kSlotMailSetRecipients, &ClientMailSetRecipients);
    // This line stands apart from the other document entries; the slot constant alone decides
    // where the pointer goes.
    Put(t, kSlotDocSave, &ClientDocSave);
    // NowStamp in store.cpp calls this entry directly as well, so a change to the stamp it writes
    // also reaches the modified stamps of saved notes.
    Put(t, kSlotCurrentTime, &ClientCurrentTime);
    Put(t, kSlotNumberToText, &ClientNumberToText);
    Put(t, kSlotTimeToText, &ClientTimeToText);
    Put(t, kSlotTextToNumber, &ClientTextToNumber);
    Put(t, kSlotTextToTime, &ClientTextToTime);
    Put(t, kSlotTimeConstant, &ClientTimeConstant);
    Put(t, kSlotTimeBuild, &ClientTimeBuild);
    Put(t, kSlotTimeCompare, &ClientTimeCompare);
    Put(t, kSlotTimeDate, &ClientTimeDate);
    Put(t, kSlotTimeOfDay, &ClientTimeOfDay);
    Put(t, kSlotTimeFromRecord, &ClientTimeFromRecord);
    Put(t, kSlotTimeZone, &ClientTimeZone);
    Put(t, kSlotTimeSplit, &ClientTimeSplit);
    Put(t, kSlotItemGetNumber, &ClientItemGetNumber);
    Put(t, kSlotItemGetInt, &ClientItemGetInt);
    Put(t, kSlotItemGetTime, &ClientItemGetTime);
    Put(t, kSlotCompareText, &ClientCompareText);
    Put(t, kSlotKnownServers, &ClientKnownServers);
    Put(t, kSlotEnvironment, &ClientEnvironment);
    Put(t, kSlotStatusText, &ClientStatusText);
    Put(t, kSlotConvertText, &ClientConvertText);
    Put(t, kSlotMemLock, &ClientMemLock);
    Put(t, kSlotMemAlloc, &ClientMemAlloc);
    Put(t, kSlotMemFree, &ClientMemFree);
    Put(t, kSlotMemUnlock, &ClientMemUnlock);
    Put(t, kSlotNetPath, &ClientNetPath);
    Put(t, kSlotNetPathSplit, &ClientNetPathSplit);
    Put(t, kSlotDataFolder, &ClientDataFolder);
    Put(t, kSlotUserName, &ClientUserName);
    // The other list entries are near the top.
    Put(t, kSlotListRelease, &ClientListRelease);
    return 0;
}
