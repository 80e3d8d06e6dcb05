// What the rows of a view (record position buffers, navigation, view and
// layout helpers, view activation) need of the views, records and grid
// subsystems. The records a view is made of (ViewInstance, LayoutRecord,
// ViewDataState, FoundSet) belong to those subsystems: the rows reach their
// fields by role through these interfaces. They are the bases of
// ViewsServices, RecordsServices and GridServices; the defaults answer as a
// program without those subsystems (no row, no found set, nothing moved).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

struct DocumentRecord;
struct TableRecord;

namespace app {

struct RecPosBufferData;
struct FoundSetData;
struct ObjSlotData;

// The flag of ViewsServices::ViewSyncToolbar that syncs the tool bar.
inline constexpr uint32_t kViewSyncToolBar = 0x4;

// The row cache of a list-style view (owned by the view): a window of
// `count` consecutive rows of `entrySize` bytes each, the first of them row
// `firstRow` (0 while the window has never moved).
struct ViewRowCache {
    uint16_t entrySize = 0;
    uint16_t count = 0;
    int32_t firstRow = 0;
    uint8_t* entries = nullptr;
};

// The scroll extent block of a view (twips).
struct ViewScrollExtent {
    int32_t left = 0;
    int32_t width = 0;
    int32_t top = 0;
    int32_t height = 0;
};

// One band of a layout part (PartRecord): its type code, size (twips),
// flags (0x100 top, 0x200 bottom, 0x400 right, 0x800 left; the summary kind
// in flags & 7: 1 every N records, 2 a break field, 4 the records of a
// table; 0x40 trailing) and break value (the N, the field id or the table).
struct BandEntry {
    uint16_t type = 0;
    int32_t size = 0;
    uint32_t flags = 0;
    uint32_t breakValue = 0;
};

// A panel of a layout's part tree and its depth (the body 0).
struct LayoutPanel {
    const void* part = nullptr;
    int depth = 0;
};

// Fields of a locked ViewInstance and LayoutRecord, and the views
// subsystem's operations on them.
class ViewRowServices {
public:
    virtual ~ViewRowServices() = default;

    // --- ViewInstance: words and the row.
    virtual void ViewSetModeWord(void* /*view*/, uint32_t /*mode*/) {}
    // Option word (0x01 rulers, 0x08 summary grouping shown, 0x10 record
    // numbering kept / prepared, 0x40, 0x80, 0x1000 Propbox was open).
    virtual uint32_t ViewOptionWord(const void* /*view*/) { return 0; }
    virtual void ViewSetOptionWord(void* /*view*/, uint32_t /*options*/) {}
    // The view's current row (owned by the view once set).
    virtual RecPosBufferData* ViewRowBuffer(const void* /*view*/) { return nullptr; }
    virtual void ViewSetRowBuffer(void* /*view*/, RecPosBufferData* /*row*/) {}
    // Makes a row the view's current row and repaints as the views do.
    virtual void ViewSetCurrentRow(void* /*view*/, RecPosBufferData* /*row*/) {}
    // The pending saved row of the view (freed when the record state ends).
    virtual RecPosBufferData* ViewSavedRow(const void* /*view*/) { return nullptr; }
    virtual void ViewSetSavedRow(void* /*view*/, RecPosBufferData* /*row*/) {}
    // First visible row (1-based) and rows per page of a list view.
    virtual int32_t ViewFirstVisibleRow(const void* /*view*/) { return 1; }
    virtual int32_t ViewRowsPerPage(const void* /*view*/) { return 1; }
    virtual void ViewSetRowsPerPage(void* /*view*/, int32_t /*rows*/) {}
    // The cached current record number (0 unknown).
    virtual int32_t ViewRecordNumber(const void* /*view*/) { return 0; }
    virtual void ViewSetRecordNumber(void* /*view*/, int32_t /*number*/) {}
    // Whether the record number is not to be recomputed now.
    virtual bool ViewRecordNumberSuspended(const void* /*view*/) { return false; }
    // The first visible row's buffer of a list view, or null.
    virtual RecPosBufferData* ViewFirstVisibleRowBuffer(const void* /*view*/) { return nullptr; }
    // Scroll origin and extent (twips).
    virtual POINT ViewScrollOrigin(const void* /*view*/) { return POINT{0, 0}; }
    virtual void ViewSetScrollOrigin(void* /*view*/, POINT /*origin*/) {}
    virtual void ViewSetScrollExtent(void* /*view*/, const ViewScrollExtent&) {}
    // The view's scale (16 = 100 %).
    virtual int ViewScale(const void* /*view*/) { return 16; }
    virtual void ViewSetScale(void* /*view*/, int /*scale*/) {}
    // The row cache of a list view, or null.
    virtual ViewRowCache* ViewGetRowCache(void* /*view*/) { return nullptr; }
    // Grows the cache by `more` entries; false when it cannot.
    virtual bool ViewGrowRowCache(void* /*view*/, uint16_t /*more*/) { return false; }
    // Writes the cached rows back and reads `count` rows from `firstRow`.
    virtual void ViewRowCacheWriteBack(void* /*view*/) {}
    virtual void ViewRowCacheRead(void* /*view*/, int32_t /*firstRow*/) {}
    virtual void ViewRowCacheFree(void* /*view*/) {}
    // Whether the view's pop-up list box is attached.
    virtual bool ViewDropListAttached(const void* /*view*/) { return false; }
    // Page cache: whether it is empty (the view shows no record yet) and
    // freeing it (with its temporary file).
    virtual bool ViewPageCacheEmpty(const void* /*view*/) { return true; }
    virtual void ViewFreePageCache(void* /*view*/) {}
    virtual void ViewFreePageBlock(void* /*view*/) {}
    // The repeating panels' edit windows, row buffers and scroll state.
    virtual void ViewFreePanelRows(void* /*view*/) {}
    // Finishes a pending field edit; false when the edit refuses.
    virtual bool ViewRefreshRecord(void* /*view*/) { return true; }
    virtual bool ViewHasPendingEdit(const void* /*view*/) { return false; }
    // Redraws one row, every row, or the visible rows.
    virtual void ViewRedrawRow(void* /*view*/, const RecPosBufferData* /*row*/) {}
    virtual void ViewRepaintRows(void* /*view*/) {}
    // Date (day number) and time of day (hundredths) of the view.
    virtual void ViewSetDateTime(void* /*view*/, int32_t /*day*/, int32_t /*hundredths*/) {}
    // Starts a new record-state block (the old one freed) and refreshes the
    // row state.
    virtual void ViewNewRecordState(void* /*view*/) {}
    // Builds the page and its records.
    virtual void ViewBuildPage(void* /*view*/) {}
    // Shows the view's records afresh where it stands, over the page cache
    // it keeps: the current record read again and the shown rows rebuilt.
    virtual void ViewRedisplay(void* /*view*/) {}
    // Shows a kept row as the current record (ViewShowRecord).
    virtual void ViewShowRecord(void* /*view*/, const RecPosBufferData* /*row*/) {}
    // A row's position in the view's found set (-1 unknown), and the record
    // the view shows next (pending) with that position.
    virtual int32_t ViewRowFoundIndex(const void* /*view*/, const RecPosBufferData* /*row*/) { return -1; }
    virtual void ViewSetPendingRecord(void* /*view*/, const RecPosBufferData* /*row*/, int32_t /*foundIndex*/) {}
    // The view's undo record and tab-order display.
    virtual void ViewClearUndo(void* /*view*/) {}
    virtual void ViewEndTabOrder(void* /*view*/) {}
    // The view's found set (main table), or null.
    virtual FoundSetData* ViewFoundSet(const void* /*view*/) { return nullptr; }
    // Script handlers and the leave (1) / enter (2) macro numbers of a view.
    // The script members default to the script host's (ScriptHostServices).
    virtual bool ViewHasScriptHandlers(const void* view);
    virtual int ViewMacroNumber(const void* /*view*/, int /*which*/) { return 0; }
    virtual void ViewRememberPage(void* /*view*/, int /*page*/) {}
    // In-place OLE items of the view.
    virtual void ViewOleDeactivate(void* /*view*/) {}
    virtual void ViewOleActivate(void* /*view*/) {}
    // Fits the pages of report-like layouts; the preview page scale.
    virtual void ViewFitPages(void* /*view*/) {}
    virtual void ViewPreviewScale(void* /*view*/) {}
    // Rulers (set 5) shown or hidden; the floating field list hidden.
    virtual void ViewShowRulers(void* /*view*/, bool /*show*/) {}
    // With kViewSyncToolBar: the frame's standard tool bar shown or hidden
    // as the current view's option asks.
    virtual void ViewSyncToolbar(uint32_t /*flags*/) {}
    virtual void ViewHideFieldList() {}
    // Grid: positions a grid on a kept row.
    virtual void GridShowRecord(void* /*view*/, const RecPosBufferData* /*row*/) {}
    // Runs the view as a modal form dialog (template 31020); its result.
    virtual INT_PTR FormDialogRun(HWND /*window*/, HGLOBAL /*layout*/) { return 0; }
    // The script engine's view-switch hook.
    virtual void ScrViewSwitched(HWND window);
    // Whether the server item of a document shown in place is busy.
    virtual bool ScrServerItemBusy(void* /*item*/) { return false; }
    // Whether an object has a handler for a script event; queues one.
    virtual bool ScrObjectHasHandler(uint32_t objectKey, int event);
    virtual void ScrQueueEvent(uint32_t objectKey, int event, int argCount, const void* args);
    // Calls the script engine for an event at once; its result.
    virtual int ScrCallEvent(void* scriptObject, uint32_t objectKey, int event, int argCount, const void* args);

    // Attaches a layout to a view record (null: the view has none) and
    // selects its first part.
    virtual void ViewAttachLayoutRecord(void* /*view*/, HGLOBAL /*layout*/) {}
    // Whether a view is shown in a dialog window; closes that dialog.
    virtual bool ViewShownInDialog(const void* /*view*/) { return false; }
    virtual void ViewCloseDialog(void* /*view*/) {}
    // Frame parts that follow the view's mode: status-bar panes, the status
    // bar, the icon-bar context, the find tool bar, the Propbox.
    virtual void StatusRefreshPane(int /*pane*/) {}
    virtual void StatusBarRebuild(uint32_t /*mode*/) {}
    virtual void IconBarSetContext(uint32_t /*mode*/) {}
    virtual void FrameShowFindToolBar(uint32_t /*mode*/) {}
    virtual bool PropboxIsOpen() { return false; }
    virtual void PropboxClose() {}

    // --- LayoutRecord.
    // Layout flags (0x08 notified, 0x10, 0x20 objects want message 25,
    // 0x0800, 0x1000) and the first data byte (bit 0x10 open as dialog,
    // 0x40 option 0x80 of the view).
    virtual uint32_t LayoutFlags(const void* /*layout*/) { return 0; }
    virtual void LayoutSetFlags(void* /*layout*/, uint32_t /*flags*/) {}
    virtual uint8_t LayoutDataByte(const void* /*layout*/) { return 0; }
    // Layout option bits (0x01: form scrolled to its page, 0x40).
    virtual uint32_t LayoutOptionBits(const void* /*layout*/) { return 0; }
    // Size of the layout and the height of its body part (twips; 0 empty).
    virtual SIZE LayoutSize(const void* /*layout*/) { return SIZE{0, 0}; }
    virtual int32_t LayoutBodyHeight(const void* /*layout*/) { return 0; }
    virtual void LayoutSetPageExtent(void* /*layout*/, int32_t /*width*/, int32_t /*height*/) {}
    virtual int LayoutColumnCount(const void* /*layout*/) { return 0; }
    // Header and footer heights (fixed header and footer layouts).
    virtual int32_t LayoutHeaderHeight(const void* /*layout*/) { return 0; }
    virtual int32_t LayoutFooterHeight(const void* /*layout*/) { return 0; }
    // The first area rectangle's top and offset (reports) and the page
    // rectangle's top left (forms).
    virtual POINT LayoutReportOrigin(const void* /*layout*/) { return POINT{0, 0}; }
    virtual POINT LayoutPageOrigin(const void* /*layout*/) { return POINT{0, 0}; }
    // Panels: the body panel (0 none), a panel's table, whether it has a
    // relation path, whether the layout has repeating panels.
    virtual int LayoutBodyPanel(const void* /*layout*/) { return 0; }
    virtual uint16_t PanelTable(const void* /*layout*/, int /*panel*/) { return 0; }
    virtual bool PanelHasPath(const void* /*layout*/, int /*panel*/) { return false; }
    virtual bool LayoutHasRepeatingPanels(const void* /*layout*/) { return false; }
    // The repeating panel that shows a table (0 none).
    virtual int LayoutPanelOfTable(const void* /*layout*/, uint16_t /*table*/) { return 0; }
    // Moves a row along the relation path from one table to another (mode 0
    // first record, 1 next; flags 0x8000 no repeat); 1 when a record was
    // reached.
    virtual int RowMoveAlongPath(RecPosBufferData*, uint16_t /*fromTable*/, uint16_t /*toTable*/, int /*mode*/,
                                 int /*flags*/) {
        return 0;
    }
    // Moves a row to the first (mode 0) or next (mode 1) record of a
    // repeating panel in the panel's own sort order: false when the panel
    // keeps its records' order for the move (the row may have been put on
    // the record that order goes on from), else true with the answer in
    // *moved.
    virtual bool PanelOrderedMove(RecPosBufferData*, int /*panel*/, int /*mode*/, int* /*moved*/) { return false; }
    // The layout's name (a view's name) and renaming it.
    virtual const char* LayoutName(const void* /*layout*/) { return ""; }
    virtual void LayoutSetName(void* /*layout*/, const char* /*name*/) {}
    virtual void LayoutMarkChanged(void* /*layout*/) {}
    // The name of the menu list the layout's view shows (null: none) and
    // changing it.
    virtual const char* LayoutMenuName(const void* /*layout*/) { return nullptr; }
    virtual void LayoutSetMenuName(void* /*layout*/, const char* /*name*/) {}
    // The design objects of the current page: count, slot by index (1-based),
    // the part count of the layout and the current part.
    virtual uint32_t LayoutObjectCount(const void* /*layout*/) { return 0; }
    virtual ObjSlotData* LayoutObjectSlot(void* /*layout*/, uint32_t /*index*/) { return nullptr; }
    virtual int LayoutPartCount(const void* /*layout*/) { return 0; }
    virtual int LayoutCurrentPart(const void* /*layout*/) { return 0; }
    // Saves the current page record and loads a part's page record (making
    // its object table when missing); the part's object list.
    virtual void* LayoutSwitchPart(void* /*layout*/, int /*part*/) { return nullptr; }
    // The object list of the current part.
    virtual void* LayoutObjectList(void* /*layout*/) { return nullptr; }
    // Area rectangles of a layout: 1 header, 2 footer, 3 and 4 margins, 5
    // page (twips).
    virtual RECT LayoutAreaRect(const void* /*layout*/, int /*code*/) { return RECT{0, 0, 0, 0}; }
    // The part record of part n, its rectangle, flags (0x800 several
    // columns, their count in the low byte) and bands, and the height the
    // part computes for a band mask.
    virtual const void* LayoutPartRecord(const void* /*layout*/, int /*part*/) { return nullptr; }
    virtual RECT PartRect(const void* /*part*/) { return RECT{0, 0, 0, 0}; }
    virtual uint32_t PartFlags(const void* /*part*/) { return 0; }
    virtual int PartBands(const void* /*part*/, std::vector<BandEntry>* bands) {
        if (bands) bands->clear();
        return 0;
    }
    // The table a layout's body shows (its root panel's code): the
    // layout's main table; 0 without a layout or a body.
    virtual uint16_t LayoutMainTable(HGLOBAL /*layout*/) { return 0; }
    // Whether a layout shows the table as a joined table: a panel below its
    // body lists the table's records, or an object of the layout's current
    // page shows a field of it, while the body shows another table.
    virtual bool LayoutShowsJoinedTable(HGLOBAL /*layout*/, uint16_t /*table*/) { return false; }
    // The panels of a layout's part tree, each before its child panels; their count.
    virtual int LayoutPanels(HGLOBAL /*layout*/, std::vector<LayoutPanel>* panels) {
        if (panels) panels->clear();
        return 0;
    }
    virtual int32_t PartMaskHeight(const void* /*part*/, uint32_t /*mask*/) { return 0; }
    // The owned text pointers of the layout's four part records.
    virtual char** LayoutBlockTextSlot(void* /*layout*/, int /*part*/) { return nullptr; }
    // Selection chain of the layout: appends an object.
    virtual void LayoutChainSelect(void* /*layout*/, uint32_t /*index*/) {}
    // Deselects every object of the layout's current page.
    virtual void LayoutDeselectAll(void* /*layout*/) {}

    // --- Design objects (ObjSlot).
    virtual uint16_t ObjTypeCode(const ObjSlotData*) { return 0; }
    virtual void* ObjTypeData(const ObjSlotData*) { return nullptr; }
    virtual uint16_t ObjPartCode(const ObjSlotData*) { return 0; }
    virtual uint32_t ObjRecordSource(const ObjSlotData*) { return 0; }
    virtual uint32_t ObjFlags(const ObjSlotData*) { return 0; }
    virtual bool ObjSelected(const ObjSlotData*) { return false; }
    // A field object's own value range (four words) and list block; false
    // when it carries none.
    virtual bool ObjOwnValueList(const ObjSlotData*, uint32_t* /*range4*/, HGLOBAL* /*list*/) { return false; }
    // The object's own kept row (RecGetObjectPos).
    virtual RecPosBufferData* ObjKeptRow(const ObjSlotData*) { return nullptr; }
    virtual void ObjSetKeptRow(ObjSlotData*, RecPosBufferData*) {}
};

// The records subsystem's parts of a row: found sets, sort files, summaries.
class RecordsRowServices {
public:
    virtual ~RecordsRowServices() = default;
    // A view's data state: main table, detail table, flags (bit 0 sorted,
    // bit 1 summary grouping, 0x2000), and the 16-bit count block.
    virtual uint16_t DataStateMainTable(const void* /*view*/) { return 0; }
    virtual uint16_t DataStateDetailTable(const void* /*view*/) { return 0; }
    virtual uint32_t DataStateFlags(const void* /*view*/) { return 0; }
    virtual void DataStateSetFlags(void* /*view*/, uint32_t /*flags*/) {}
    virtual uint16_t DataStateCountWord(const void* /*view*/) { return 0; }
    virtual bool DataStateHasSummaries(const void* /*view*/) { return false; }
    // The size of a table's image in a row (status byte included); 0: one
    // byte more than the table's record buffer.
    virtual uint32_t TableImageSize(const TableRecord*) { return 0; }
    // A found set: its record count (-1 unknown), find index (0 none),
    // whether that find's result flag is set, and the table it counts (the
    // secondary found set's table; 0: the main table).
    virtual int32_t FoundSetCount(const FoundSetData*) { return -1; }
    virtual uint16_t FoundSetFindIndex(const FoundSetData*) { return 0; }
    virtual bool FoundSetFindResultFlagged(const FoundSetData*) { return false; }
    virtual uint16_t FoundSetTable(const FoundSetData*) { return 0; }
    virtual void FoundSetSetCount(FoundSetData*, int32_t /*count*/) {}
    // Whether the table's record list is complete; the find to count.
    virtual bool FoundSetListComplete(const FoundSetData*) { return true; }
    virtual void* FoundSetEngineFind(const FoundSetData*) { return nullptr; }
    // Step 5 of the first-record move: the record id of `table` stored
    // beside its parent's record in the found set's sort file; false when
    // the found set keeps no such entry.
    virtual bool FoundSetRelatedId(const FoundSetData*, uint16_t /*table*/, uint16_t /*parent*/,
                                   uint32_t /*parentId*/, uint32_t* /*id*/) {
        return false;
    }
    // Moves a row to the next group member through the summary maps.
    virtual int RowNextGroupMember(RecPosBufferData*) { return 0; }
    // The row cache list entry of a table (the cached record lists); walking
    // it is the records subsystem's: positions `row` on the entry whose
    // image equals `source`'s; -1 when the list cannot be found.
    virtual int RowLocateCachedEntry(RecPosBufferData* /*row*/, const RecPosBufferData* /*source*/,
                                     uint16_t /*table*/, int /*flags*/) {
        return 0;
    }
    // Summary position: whether any table of the document is flagged, the
    // summary maps updated below the main table, the edit snapshot's
    // changed flag and row.
    virtual bool DocAnyTableFlagged(DocumentRecord*) { return false; }
    // The state bytes of the current view's edit snapshot, one per table
    // entry in order (the variable table's last); false without a snapshot.
    virtual bool EditSnapshotStates(std::vector<uint8_t>* /*states*/) { return false; }
    virtual void SummaryUpdateMaps(RecPosBufferData*, uint16_t /*mainTable*/) {}
    virtual void SummaryFreeViewBlocks(void* /*view*/) {}
    // The saved row positions of the document equal to `oldRow` replaced by
    // copies of `newRow`.
    virtual void DocReplaceSavedRows(DocumentRecord*, const RecPosBufferData* /*oldRow*/,
                                     const RecPosBufferData* /*newRow*/) {}
    // The engine's count of a find (FndExecCount): 0 success, -999 cancel.
    virtual int FndExecCount(void* /*engineFind*/, int32_t* /*count*/) { return -1; }
    // Re-sorts the view's found set (after summary grouping).
    virtual void FoundSetResort(void* /*view*/) {}
    // Ends a temporary query state (FindRestoreSavedState).
    virtual void FindRestoreSavedState() {}
};

// Grid layouts (worksheets and crosstabs).
class GridRowServices {
public:
    virtual ~GridRowServices() = default;
    // Steps a table's position through the find requests (mode 0 first,
    // 1 next); 1 when a request was reached.
    virtual int RowStepTablePosition(RecPosBufferData*, uint16_t /*table*/, int /*mode*/) { return 0; }
    // The grid's own commit of the current record; 1 on success.
    virtual int GridCommit(HWND /*view*/, int /*mode*/) { return 1; }
    // Tells a grid its new record count.
    virtual void GridSetRecordCount(HWND /*view*/, int32_t /*count*/) {}
    // The view's found set changed, or it entered or left find mode: the
    // worksheet it shows starts its rows again, a crosstab reads its values
    // again.
    virtual void GridRefreshAfterFoundSet(HWND /*view*/) {}
};

// The expression library's last-record test behind the engine's record
// callback (1: the evaluated row is the last record). Installed by the rows
// of a view; null until then.
using LastRecordTestFn = int (*)(void* evaluationState);
void SetLastRecordTest(LastRecordTestFn test);
LastRecordTestFn InstalledLastRecordTest();

}  // namespace app
