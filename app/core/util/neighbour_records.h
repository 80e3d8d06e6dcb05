// The finds, sorts and record operations as the application core and the
// document code call them. The default answers as a program without that
// subsystem: no finds, no found sets, no record positions, nothing moved,
// nothing written (status 0), ids unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "neighbour_rows.h"
#include "platform/win_memory.h"
#include "platform/win_types.h"

struct DocumentRecord;
struct TableRecord;
struct FieldRecord;

namespace app {

// Opaque records of the subsystem (their layout is its own).
struct FindRecordData;
struct FoundSetData;
struct RecPosBufferData;
struct ViewDataStateData;
struct NodeChain;

class RecordsServices : public RecordsRowServices {
public:
    virtual ~RecordsServices() = default;

    // Summary definitions of calculated fields (8 bytes from 0x80000022).
    virtual uint32_t SummaryDefSize(const void* /*definition*/) { return 8; }
    virtual int SummaryDefWrite(const void* /*definition*/) { return 0; }
    virtual int SummaryDefRead(void* /*definition*/) { return 0; }
    // Creates a table's file through the engine from its fields; status.
    virtual int TblCreateFile(DocumentRecord*, uint16_t /*tableId*/) { return 0; }
    // Fills a combo with the table names (item data table id << 16).
    virtual int TableIdArrayFillCombo(const void* /*array*/, HWND /*combo*/, DocumentRecord*) { return 0; }
    // Evaluates a formula for a row into a buffer; nonzero on success.
    virtual int CalcEvalIntoBuffer(const void* /*formula*/, void* /*row*/, void* /*buffer*/, int /*size*/) {
        return 0;
    }
    virtual DocumentRecord* DocApplyFieldDefinitions(DocumentRecord* document, DocumentRecord* /*copy*/) {
        return document;
    }
    virtual int DocCheckTablesAndJoins(DocumentRecord*) { return 1; }
    virtual int DocCreateForDataFile(DocumentRecord*, uint16_t /*tableId*/) { return 0; }
    virtual void DocPropagateAliasLocks(DocumentRecord*) {}
    virtual int DocRefreshSchema(DocumentRecord*, int /*flag*/) { return 1; }
    // After tables were deleted or closed: the open tables close the gaps
    // and every stored table and field id follows. 1 when a view window had
    // to be replaced.
    virtual int DocRebuildAfterSchemaChange(DocumentRecord*) { return 0; }
    virtual void DocRemapFieldIds(DocumentRecord*, DocumentRecord*, int /*mode*/) {}
    // 1-based position of a view in its document's list, 0 when absent.
    virtual int DocViewIndex(HGLOBAL /*view*/) { return 0; }
    // The edit snapshot of a table; 0 when none can be made.
    virtual int EditSnapshotTable(TableRecord*, void** /*image*/, uint8_t* /*entryFlags*/, uint8_t* /*state*/) {
        return 0;
    }
    virtual void* EditSnapshotRow() { return nullptr; }
    virtual int EditSnapshotFlag() { return 0; }
    // A formula as text in the shared heap (-1 on failure) and a copy.
    virtual intptr_t ExprBlockText(const void* /*formula*/, DocumentRecord*, int /*flags*/, uint16_t /*table*/) {
        return -1;
    }
    virtual void* ExprBlockCopy(const void* /*formula*/) { return nullptr; }
    // Resolves an open request that names no open file; 0 when given up.
    virtual int FileLocateDialog(const void* /*types*/, int /*flags*/, void* /*request*/, void* /*out*/) {
        return 0;
    }
    virtual void FindClear(FindRecordData*) {}
    virtual int FindCopy(DocumentRecord*, DocumentRecord*, int /*find*/, int) { return 0; }
    virtual int FindNewSlot(DocumentRecord*, int) { return 0; }
    virtual int FindEnterFindMode(int /*find*/) { return 0; }
    virtual void* FindEntryNew(TableRecord*, TableRecord*, void* /*engineFind*/, void* /*expression*/, int,
                               void* /*chain*/, int /*count*/) {
        return nullptr;
    }
    virtual int FindLookupByName(DocumentRecord*, const char* /*name*/) { return 0; }
    virtual int FindPerformCurrent(int /*flag*/) { return 0; }
    virtual int FindReadRecord(FindRecordData*, uint16_t /*segment*/) { return -1; }
    virtual void FindRenumberForSave(DocumentRecord*) {}
    // The current view's find gives its use up while a save runs (the find
    // given up, 0 for none) and takes it back after.
    virtual uint16_t FindReleaseViewUse(DocumentRecord*) { return 0; }
    virtual void FindRestoreViewUse(DocumentRecord*, uint16_t /*find*/) {}
    virtual int FindRunForView(int /*find*/, int /*sort*/, int, int) { return 0; }
    // 33008 when the find found nothing.
    virtual int FindRunNamed(const char* /*name*/) { return 33008; }
    virtual int FindStoreNamed(void* /*findReference*/, const char* /*name*/, int) { return 0; }
    virtual int FindWriteSection(DocumentRecord*) { return 0; }
    virtual uint32_t FldAddToDoc(FieldRecord*, DocumentRecord*, uint16_t /*tableId*/) { return 0; }
    virtual uint32_t FldChangeKind(FieldRecord*, DocumentRecord*, uint16_t /*tableId*/, uint32_t oldId,
                                   uint32_t /*mask*/) {
        return oldId;
    }
    virtual void FldDeleteFromDoc(DocumentRecord*, uint32_t /*fieldId*/) {}
    virtual bool FldIsSortable(uint32_t /*fieldId*/) { return false; }
    virtual uint32_t CalcSummaryScope(uint32_t /*fieldId*/, int /*partCode*/, void* /*layout*/) { return 0; }
    // 0 or the message id of the parse error.
    virtual int FldParseInputText(void* /*scratch*/, const char* /*text*/, const FieldRecord*, void* /*out*/) {
        return 0;
    }
    virtual uint32_t FldRemapId(DocumentRecord*, uint32_t fieldId) { return fieldId; }
    virtual void FldSetTextHandle(HGLOBAL text) {
        if (text) GlobalFree(text);
    }
    virtual void FmtCompactFormats(DocumentRecord*) {}
    // Builds the display formats of the locale's date and time formats that
    // every document shares (at start-up and after the locale changed).
    virtual void FmtBuildDefaults() {}
    virtual int FmtFormatValue(char* /*text*/, int /*length*/, const void* /*value*/, const FieldRecord*,
                               int /*flags*/) {
        return 0;
    }
    // The distinct values of a field read from its index, as display texts
    // in the index's order (a field's drop-down list).
    virtual std::vector<std::string> ValueListItems(DocumentRecord*, uint32_t /*sourceField*/) { return {}; }
    // The same limited to the records of the source field's table whose
    // match field holds `compareText` (a lookup's relation: the compare
    // field's text in the row shown).
    virtual std::vector<std::string> RelatedValueListItems(DocumentRecord*, uint32_t /*sourceField*/,
                                                           uint32_t /*matchField*/, const std::string& /*compareText*/) {
        return {};
    }
    virtual void FoundSetFree(FoundSetData*) {}
    virtual FoundSetData* FoundSetConvert(FoundSetData*, void* /*layout*/) { return nullptr; }
    virtual bool JoinPathContains(uint16_t /*root*/, uint16_t /*a*/, uint16_t /*b*/) { return false; }
    virtual void MacroStepsRenumberConnections(DocumentRecord*, int /*count*/, void* /*connections*/, int /*mode*/) {}
    virtual void NodeChainFree(NodeChain*) {}
    virtual NodeChain* NodeChainCopy(const NodeChain*) { return nullptr; }
    virtual int NodeChainRead(const NodeChain*, HGLOBAL* /*view*/, uint16_t* /*table*/, void** /*band*/,
                              uint32_t* /*bandKey*/) {
        return 0;
    }
    virtual NodeChain* NodeChainCreate(HGLOBAL /*view*/, uint16_t /*table*/, void* /*band*/, uint32_t /*key*/,
                                       uint16_t /*segment*/) {
        return nullptr;
    }
    // Object message 39 to the selection or the current field object.
    virtual uint32_t ObjQueryCommand(UINT /*command*/, void* /*recordState*/) { return 0; }
    virtual int RecMoveLastForBody(RecPosBufferData*) { return 0; }
    virtual int RecMovePrevForPanel(RecPosBufferData*, int /*panel*/) { return 0; }
    virtual void RecPosInit(RecPosBufferData*, int /*kind*/) {}
    virtual void RecPosMarkDependents(RecPosBufferData*, uint16_t /*table*/) {}
    virtual uint16_t RecPosPrepareJoin(RecPosBufferData*, uint16_t /*table*/) { return 0; }
    virtual uint32_t RowBufferSize(int /*kind*/) { return 0; }
    virtual void RowCancelEdit(int, int /*mode*/) {}
    virtual int RowCommit(uint16_t* /*result*/) { return 1; }
    virtual int RowForEachDetailRecord(TableRecord*, void* /*parent*/, int (*)(void*, void*), void* /*data*/) {
        return 0;
    }
    virtual int RowCompareSortOrder(const void*, const void*, uint16_t /*table*/) { return 0; }
    virtual const void* RowGetFieldValue(uint32_t /*fieldId*/, void* /*buffer*/) { return nullptr; }
    virtual int RowMoveTableRecord(RecPosBufferData*, uint16_t /*table*/, int /*mode*/) { return 0; }
    virtual int RowReload(RecPosBufferData*) { return 0; }
    virtual int RowSeekFoundSet(RecPosBufferData*, uint16_t /*table*/, int /*mode*/, int /*keepBounds*/) {
        return 0;
    }
    virtual void* RowTableData(RecPosBufferData*, uint16_t /*table*/) { return nullptr; }
    virtual int RowTableDataEqual(const RecPosBufferData*, const RecPosBufferData*, uint16_t /*table*/) { return 0; }
    virtual int SortOrderWrite(const void* /*sortOrder*/) { return 0; }
    virtual uint32_t SortOrderSize(const void* /*sortOrder*/) { return 4; }
    virtual void SummaryFreeBlocks(ViewDataStateData*) {}
    virtual int TblDelete(TableRecord*) { return 0; }
    virtual const char* TblGetName(DocumentRecord*, uint16_t /*tableId*/) { return ""; }
    virtual int TblHasNoNamedField(DocumentRecord*, uint16_t /*tableId*/) { return 0; }
    virtual int TblLoadFieldIndexInfo(DocumentRecord*, uint16_t /*tableId*/) { return 0; }
    virtual int TblLoadFieldList(TableRecord*) { return 0; }
    virtual void ValueCacheInvalidate(void* /*row*/, uint16_t /*table*/) {}
    // The calculated values the views of the document keep are stale.
    virtual void ValueCacheDropDocument(const DocumentRecord*) {}
    virtual int ViewOpenFoundSet() { return 0; }
    // The bands or the summaries placed in a layout changed in design: the
    // current view's summary groups are taken from it again at the next read.
    virtual void SumLayoutChanged(HGLOBAL /*layout*/) {}
    virtual void ViewUseTempMainTable(int /*mode*/) {}
    virtual void FrameRefreshFindCombo() {}
    virtual int ViewShowsAllRecords(int /*withSort*/) { return 1; }
    virtual int DocCreateNew(DocumentRecord*, void* /*out*/, void*) { return 0; }
    // The join-path callback of the expression library: writes the field's
    // table and answers 1 when it is the given table or joined to it.
    virtual int JoinPathTableOf(uint32_t /*tableId*/, uint32_t /*fieldId*/, uint16_t* fieldTable) {
        if (fieldTable) *fieldTable = 0;
        return 0;
    }
};

}  // namespace app
