// What the availability and check-state tables ask of the rest of the
// program beyond the mode and kind words: objects, the selection, the
// clipboard, charts, bars and the document. Each question has a default
// that answers through the installed neighbour interfaces, or as a program
// without that part would (nothing selected, no chart, no bar shown).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

namespace app {

class CommandQueries {
public:
    virtual ~CommandQueries() = default;
    // Drill down: a find of the records behind a crosstab's cells.
    static constexpr uint32_t kFindFromCells = 4629;

    // --- The current view instance (locked) and its design surface.
    // Object message 39 to the selection in design, else to the current
    // field object (ObjQueryCommand); 0 when nothing answers.
    virtual uint32_t ObjQueryCommand(uint32_t id, const void* view);
    // What the grid of the current view's pane answers for the command
    // (GridServices::GridQueryCommand); 0 without a grid.
    virtual uint32_t GridQueryCommand(uint32_t id);
    // Object message 39 to the current field object only (0 without one).
    virtual uint32_t CurrentFieldQuery(uint32_t /*id*/, const void* /*view*/) { return 0; }
    virtual bool HasCurrentFieldObject(const void* /*view*/) { return false; }
    // Index of the object whose value is being edited (0 none) and whether
    // its edit window is open.
    virtual int FieldInEdit(const void* /*view*/) { return 0; }
    virtual bool EditWindowOpen(const void* /*view*/) { return false; }
    // The object whose value is in edit answers object message 39.
    virtual uint32_t EditObjectQuery(uint32_t /*id*/, const void* /*view*/) { return 0; }
    virtual int UndoKind(const void* /*view*/) { return 0; }
    virtual int CurrentPage(const void* /*view*/) { return 1; }
    virtual int PageCount(const void* /*layout*/) { return 1; }
    virtual int SelectedCount(const void* /*layout*/);
    // Whether the layout has objects, an active part, a body of no size.
    virtual bool LayoutHasObjects(const void* /*layout*/) { return false; }
    virtual bool LayoutBodyIsEmpty(const void* /*layout*/) { return false; }
    virtual bool ObjAnySelectedInBody(const void* /*layout*/) { return false; }
    virtual bool ObjSelectionHasGroup(const void* /*layout*/) { return false; }
    virtual bool ObjSelectionIsFieldsOnly(const void* /*layout*/) { return false; }
    // Object message 39 to the first object of a grid-family layout.
    virtual uint32_t LayoutQueryFirstObject(const void* /*layout*/, uint32_t /*id*/) { return 0; }
    // A selected object answers an attribute message (47, 50, 51, 52) with
    // nonzero (query flag 0x4000).
    virtual bool SelectionAnswers(const void* /*layout*/, int /*message*/) { return false; }
    virtual int ActivePartMeasure(const void* /*layout*/) { return 0; }
    // Whether the view's field-list box is visible.
    virtual bool FieldListVisible(const void* /*view*/) { return false; }
    // The view's zoom scale (16 = 100 %).
    virtual int ViewScale(const void* view);
    // The layout's area (0-3) is not empty (bottom differs from top).
    virtual bool LayoutAreaNotEmpty(const void* /*layout*/, int /*area*/) { return false; }
    virtual int AreaSelector(const void* /*view*/) { return 0; }
    // The two design-pane object references of the view.
    virtual bool DesignPaneObject(const void* /*view*/, int /*which*/) { return false; }
    // The layout's data-block option word (0x0100, 0x4000 are read).
    virtual uint32_t LayoutDataOptions(const void* /*layout*/) { return 0; }
    // The active part: its band count, whether it has a part entry.
    virtual int ActivePartBands(const void* /*layout*/) { return 0; }
    virtual bool ActivePartHasEntry(const void* /*layout*/) { return false; }
    // OM_GETTYPE of the first selected object of the layout's object array.
    virtual int FirstSelectedType(const void* /*layout*/) { return 0; }
    // That object is in the tab-order chain (ObjIsInTabOrder).
    virtual bool FirstSelectedInTabOrder(const void* /*layout*/) { return false; }
    // The field of the current field object is sortable; the single field
    // of the selection is (or is a summary in a sub-summary part).
    virtual bool CurrentFieldSortable(const void* /*view*/) { return false; }
    virtual bool SelectionFieldSortable(const void* /*layout*/) { return false; }
    // The view's record state holds a pending row; the main table's current
    // record is not empty (RecIsMainEmpty false).
    virtual bool PendingRow(const void* /*view*/) { return false; }
    virtual bool HasCurrentRecord(const void* /*view*/) { return false; }
    // The view at place n (from 0) of the document's view list is the
    // current layout.
    virtual bool IsCurrentViewNumber(DocumentRecord*, uint32_t /*n*/) { return false; }
    // The record state reports the current record as editable.
    virtual bool RecordEditable(const void* /*view*/) { return false; }
    // The current field id is a variable field (table 0x7FFE); the field
    // bound to the current field object is calculated (0x7FFF or 0x7FFD).
    virtual bool CurrentFieldIsVariable(const void* /*view*/) { return false; }
    virtual bool CurrentFieldIsCalculated(const void* /*view*/) { return false; }
    // The layout's main table is neither read-only nor flagged.
    virtual bool MainTableWritable(const void* /*layout*/) { return false; }
    virtual bool FldMarkUsedOnLayout(const void* /*layout*/) { return false; }
    // Object message 68: in design the single selected object, in browse
    // the object whose value is in edit.
    virtual bool ObjectAnswersMessage68(const void* /*view*/, bool /*design*/) { return false; }
    // The active part's code (-1 none) and whether its entry holds a
    // definition; the count of repeating panels; the band count of the part
    // the data block describes.
    virtual int ActivePartCode(const void* /*layout*/) { return -1; }
    virtual bool ActivePartHasDefinition(const void* /*layout*/) { return false; }
    virtual int RepeatingPanelCount(const void* /*layout*/) { return 0; }
    virtual int DataPartBands(const void* /*layout*/) { return 0; }
    // Every selected body object is bound to a field that can be summed
    // (not a picture, no formula marked 0x10).
    virtual bool SelectionSummarisable(const void* /*layout*/) { return false; }
    // Exactly one selected body object bound to a sortable field whose
    // formula is not marked 0x01.
    virtual bool SelectionBreakable(const void* /*layout*/) { return false; }
    // A crosstab's source view is compatible and its grid selection usable.
    // Whether the crosstab the current view's pane shows reads the view's
    // records, and whether its selection stands on cells a find can be made
    // from: both as the grid answers for command 4629.
    virtual bool XtabSourceIsCompatible(const void* /*layout*/) { return GridQueryCommand(kFindFromCells) != 0; }
    virtual bool GridSelectionIsUsable(const void* /*layout*/) { return GridQueryCommand(kFindFromCells) != 0; }
    virtual int ChartSelectionTest();
    // Object message 92 (query 0x4000) to the layout's first object.
    virtual int FirstObjectMessage92(const void* /*layout*/) { return 0; }

    // --- Charts.
    virtual bool ViewIsChartSelected();
    // A selected chart is active in the chart engine.
    virtual bool SelectedChartActive() { return false; }
    // The chart engine edits a chart in place now.
    virtual bool ChartBeingEdited() { return false; }
    // The current chart object answers the object command query.
    virtual uint32_t CurrentChartQuery(uint32_t /*id*/) { return 0; }
    // The chart engine's value of a property of the current chart: false
    // when the answer carries no value.
    virtual bool ChartPropertyValue(int property, int32_t* value);

    // --- Records and finds.
    virtual int ViewShowsAllRecords(int withSort);
    virtual bool DocIsReadOnly(DocumentRecord*);
    // The view's found set comes from a stored find holding a compiled
    // engine find; its kind word (-1: no stored find).
    virtual int FoundSetFindKind(const void* /*view*/, bool* /*compiled*/) { return -1; }

    // --- Clipboard and OLE.
    virtual bool ClipboardOffersPaste();
    // ClipHasPasteChoices: more than one format the paste converter takes.
    virtual bool ClipHasPasteChoices(int /*flag*/) { return false; }
    virtual bool OleClipboardHasObject() { return false; }
    virtual bool OleServerItemReady() { return false; }
    virtual bool OleIsInPlace(DocumentRecord*);
    virtual bool ObjectVerbTargetSet() { return false; }

    // --- Document and user.
    virtual bool DesignAccess(const void* layout);
    virtual bool UserHasDesignRight(DocumentRecord*, const void* layout);
    virtual int ViewCount(DocumentRecord*);
    virtual bool DocumentChanged(DocumentRecord*);
    // The document has been read from or written to its file.
    virtual bool DocumentOnDisk(DocumentRecord*);
    virtual bool HasMacroTable(DocumentRecord*);
    virtual bool MacroListEmpty(DocumentRecord*);
    virtual uint32_t DocSecondFlags(DocumentRecord*) { return 0; }
    // Some field of some table has layout bit 0x08.
    virtual bool AnyFieldHasLayoutBit(DocumentRecord*, uint32_t /*bit*/) { return false; }
    // The document's first table has SQL query text.
    virtual bool FirstTableHasSql(DocumentRecord*) { return false; }
    virtual bool RoutingHasNextStep(DocumentRecord*);
    virtual bool RoutingNotStarted(DocumentRecord*);
    virtual bool InternetLibraryBinds();
    virtual int PbxTargetCommandId();
    virtual int PbxTargetTextCommandId();

    // --- Frame and bars.
    virtual bool MdiHasActiveChild();
    virtual uint32_t MachineSwitches();
    virtual int LaunchState() { return 0; }
    // The program tool bar: its docking alignment (CBRS_ALIGN_* bits),
    // whether it floats and whether it is shown (the main frame's bar;
    // none: 0, false, false).
    virtual uint32_t ToolBarAlignment();
    virtual bool ToolBarFloating();
    virtual bool ToolBarVisible();
    virtual bool StatusBarShown();
    virtual int StatusBarFlags() { return 0; }
    // The icon bars (none without the icon-bar manager).
    virtual bool IconBarIsBarVisible(int which);
    virtual bool IconBarIsUserBarVisible();
    virtual bool IconBarIsMainBarVisible();
};

CommandQueries& CmdQueries();
// Installs the queries (not owned; null restores the defaults).
void InstallCommandQueries(CommandQueries* queries);

// The zoom-step table {8, 16, 19, 21, 32, 64}: entry n (0-5), 0 outside.
int ViewZoomStep(int n);

}  // namespace app
