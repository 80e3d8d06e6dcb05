// The grid view of worksheets and crosstabs: a root pane over a window that
// owns two column headers, two row headers, four body panes (the quadrants
// of a split grid), a corner box and four scroll bars; it holds the grid
// definition it shows, lays its panes out and paints them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "axis_walk.h"
#include "cell_editor.h"
#include "cell_format.h"
#include "cell_edges.h"
#include "grid_parts.h"
#include "grid_definition.h"
#include "neighbour_grids.h"
#include "panes.h"

namespace gridview {

class GridView;
class GridHeaderPane;
class GridBodyPane;

// Messages, timers, preferences and state bits of the grid view.
inline constexpr UINT kGridSelectionChanged = 2100;  // wParam 1 rows, 2 columns, 3 both
inline constexpr UINT kGridApplySavedSpec = 799;      // WM_COMMAND, lParam 1
inline constexpr UINT_PTR kAutoScrollDelayTimer = 4321;
inline constexpr UINT_PTR kAutoScrollTimer = 4322;
inline constexpr int kAutoScrollEdge = 11;  // pixels
inline constexpr int kGridPrefSnap = 8798;
inline constexpr int kGridPrefTips = 8799;
inline constexpr int kMetafileLimit = 0x3FFF;  // twips
inline constexpr uint16_t kOptionRecordWindow = 0x10;  // headers keep a record window
inline constexpr uint16_t kOptionEditByKey = 0x0001;     // a key or command started the edit or selection
inline constexpr uint16_t kOptionSpaceEdits = 0x8000;    // Space, not a click, starts editing
inline constexpr int kCommandSelectAll = 4205;
inline constexpr int kCommandNextRecord = 4409;
inline constexpr int kCommandPreviousRecord = 4410;
inline constexpr int kCommandFirstRecord = 4411;
inline constexpr int kCommandLastRecord = 4412;
inline constexpr int kCommandSelectAllCells = 4440;
inline constexpr int kCommandUndo = 4201;
inline constexpr int kCommandSortDescending = 4398;
inline constexpr int kCommandSortAscending = 4399;
inline constexpr int kCommandSortDialog = 4408;
inline constexpr int kCommandNewRecord = 4405;
inline constexpr int kCommandDuplicateRecord = 4416;
inline constexpr int kCommandNewRecordScript = 4421;
inline constexpr int kCommandDeleteRecord = 4406;
inline constexpr int kCommandDeleteRecordScript = 4422;
inline constexpr int kCommandGoToRecord = 4413;
inline constexpr int kCommandSelectColumns = 4441;
inline constexpr int kCommandSelectOneHeading = 4443;
inline constexpr int kCommandSelectAllColumns = 4444;
inline constexpr int kCommandDeleteFoundSet = 4417;
inline constexpr int kCommandInsertDate = 4609;
inline constexpr int kCommandInsertTime = 4614;
// Average to net present value, in the order of the summary kinds.
inline constexpr int kCommandSummaryFirst = 4425;
inline constexpr int kCommandSummaryLast = 4432;
inline constexpr int kCommandRunFind = 3403;
inline constexpr int kCommandFind = 4401, kCommandFindAgain = 4414, kCommandFindRequest = 4423;
inline constexpr int kCommandShowAll = 4403, kCommandShowAllScript = 4424;
inline constexpr int kCommandRefind = 4419, kCommandRefindScript = 4420;
// The view's tables opened again and its found set shown anew (sent after a script's find).
inline constexpr int kCommandReopen = 4404;
inline constexpr int kCommandFindFromCells = 4629;
// The find-mode operators (equal to formula), typed into a request's cell.
inline constexpr int kCommandFindOperatorFirst = 3800, kCommandFindOperatorLast = 3815;

enum GridState : uint16_t {
    kStateForm = 0x0001,
    kStateMetafile = 0x0002,
    kStateEveryRow = 0x0004,
    kStateRepaint = 0x0010,
    kStateNoDecorations = 0x0020,
    kStatePaintPass = 0x0800,
    kStateRebuildPending = 0x1000,
    kStateRebuildCommand = 0x2000,
    kStateNoSizeLayout = 0x4000,
};

// What a grid's selection takes in (GridView::SelectionState).
enum SelectionBits : uint16_t {
    kSelectionColumns = 0x01,       // the column part has a selection
    kSelectionRows = 0x02,          // the row (record) part has one
    kSelectionCells = 0x04,         // body cells are selected
    kSelectionHeadersOnly = 0x08,   // a part is selected but no body cell
    kSelectionSeveralRecords = 0x10,
    kSelectionSummary = 0x20,       // several crosstab items from a non-total one
    kSelectionFieldItem = 0x40,     // the selected item shows a field
    kSelectionWhole = 31,
};

enum PaneIndex {
    kColumnHeader0, kColumnHeader1, kRowHeader0, kRowHeader1,
    kBodyTopLeft, kBodyTopRight, kBodyBottomLeft, kBodyBottomRight,
    kCurrentBody, kEditor, kCornerBox,
    kHScroll0, kHScroll1, kVScroll0, kVScroll1,
    kPaneCount
};

// Where a crosstab's cells take their values: the summary, over the
// records under both headings, that the column's summary heading names.
// Whether a level of a crosstab axis takes a band of its header: a
// summary level stays out of it unless the axis shows it.
bool CrosstabLevelHasBand(const grid::CrosstabAxis& axis, int level);
// Whether two entries of a crosstab axis stand on the same headings and
// values at `level` and every level outside it.
bool SameOuterHeadings(const grid::CrosstabPosition& a, const grid::CrosstabPosition& b, int level);
// The extent in twips of the entries from `at` on that share its headings
// from `level` outward, at most `room`.
int CrosstabSpanExtent(grid::GridPart& axis, const grid::CrosstabPosition& at, int level, int room);

class CrosstabCellSource {
public:
    virtual ~CrosstabCellSource() = default;
    // False when the cell shows nothing (no records under its headings).
    virtual bool CellText(const grid::CrosstabPosition& column, const grid::CrosstabPosition& row,
                          std::string* text) = 0;
};

// Where a worksheet's cells take their texts. The program answers from the
// view's found set; tests answer from a table.
class CellTextSource {
public:
    virtual ~CellTextSource() = default;
    // The formatted value of the field for the record; false when there is none.
    virtual bool CellText(uint32_t fieldId, const grid::GridRow& record, std::string* text) = 0;
    // Whether values of the field are numbers (drawn right-aligned by default).
    virtual bool IsNumberField(uint32_t /*fieldId*/) { return false; }
    // A memo field's text may hold line breaks and is drawn on several lines.
    virtual bool IsMemoField(uint32_t /*fieldId*/) { return false; }
    // Picture fields give no text to edit.
    virtual bool IsPictureField(uint32_t /*fieldId*/) { return false; }
    // A calculated field's formula as text; false for any other field.
    virtual bool FormulaText(uint32_t /*fieldId*/, std::string* /*text*/) { return false; }
    // Whether the user may change the document's design (formulas of
    // calculated and unbound columns are edited only then).
    virtual bool MayChangeDesign() { return false; }
    // Readies the record for a change of the field (request 2 or 3 as the
    // editors ask); false when the field may not be changed there.
    virtual bool PrepareChange(uint32_t /*fieldId*/, const grid::GridRow& /*record*/, int /*request*/) { return false; }
    // Stores typed text into the field of the record; false when nothing was stored.
    virtual bool StoreText(uint32_t /*fieldId*/, const grid::GridRow& /*record*/, const std::string& /*text*/) {
        return false;
    }
    // Raises a grid event for the column of the field (33000: an edited
    // value is about to be stored) through the document's script host.
    virtual void RaiseCellEvent(int /*event*/, uint32_t /*fieldId*/) {}
    // Writes the record's pending changes as the user leaves it; false
    // when they were refused (the user stays on the record).
    virtual bool LeaveRecord(const grid::GridRow& /*record*/) { return true; }
    // Raises a row event for the record (33001 entered, 33002 left)
    // through the document's script host.
    virtual void RaiseRowEvent(int /*event*/, const grid::GridRow& /*record*/) {}
    // The current cell entered another record through `command` (0 for a
    // click or key): the view's change event is raised and a recording
    // macro gets the navigation step.
    virtual void RecordChanged(int /*command*/, const grid::GridRow& /*record*/) {}
    // Starts a record being added (a copy of `from` when given) in the new
    // row past the last record, which `record` is set to; false when the
    // table takes no new record (the record layer told the user why).
    virtual bool StartNewRecord(grid::GridRow* /*record*/, const grid::GridRow* /*from*/) { return false; }
    // Gives up the record being added: nothing of it was written.
    virtual void DropNewRecord() {}
    // Gives up the changes the record holds pending (nothing written).
    virtual void CancelRecordChanges(const grid::GridRow& /*record*/) {}
    // Asks the user whether the records are to be deleted; false: keep them.
    virtual bool ConfirmDeleteRecords() { return false; }
    // Deletes the record (reporting a refusal unless `silent`); false when
    // it was not deleted. The records after it move up a place.
    virtual bool DeleteRecord(const grid::GridRow& /*record*/, bool /*silent*/) { return false; }
    // Sorts the records on the fields (descending with `descending`); no
    // fields: the sort dialog asks how. False when nothing was sorted.
    virtual bool SortRecords(const std::vector<uint32_t>& /*fields*/, bool /*descending*/) { return false; }
    // The number of the record the user asks to go to, the found count
    // proposed; 0 when cancelled.
    virtual int32_t AskRecordNumber() { return 0; }
    // Asks before every record of the found set is deleted; false for No.
    virtual bool ConfirmDeleteFoundSet() { return false; }
    // Deletes every record of the found set; false when none was deleted.
    virtual bool DeleteFoundSet() { return false; }
    // Whether the program's command may run now (the Delete key clears
    // cells only while the clear command may).
    virtual bool CommandAvailable(int /*command*/) { return true; }
    // The text a command puts into a cell of the field (4609 today's date,
    // 4614 the time now); `replace` when it stands for the whole value (a
    // date or time field) rather than text typed in. False when the field
    // takes no such value.
    virtual bool InsertedText(int /*command*/, uint32_t /*fieldId*/, std::string* /*text*/, bool* /*replace*/) {
        return false;
    }
    // The text (CF_TEXT) of data dragged over the grid; false without.
    virtual bool DroppedText(void* /*data*/, std::string* /*text*/) { return false; }
    // Whether the rows are the view's find requests (find mode): the cells
    // take conditions, and no record is written, added, sorted or deleted.
    virtual bool FindRequests() { return false; }
    // Runs the find the requests describe; true when the view left find
    // mode for its new found set, false when the requests stay to be typed
    // on (a request that does not compile, nothing found and the user
    // going back to the requests).
    virtual bool RunFind() { return false; }
    // Gives the requests up: the view leaves find mode with the records it
    // had; false when it could not.
    virtual bool LeaveFind() { return false; }
    // The view's own find commands (find, find again and a request added,
    // show all, refind, reopen), which the grid hands on; false when not run.
    virtual bool FindCommand(int /*command*/) { return false; }
    // The text find-mode operator `command` puts into the cell's open
    // editor `editor` at its selection (the formula command may first
    // widen the selection); false when there is none.
    virtual bool FindOperatorText(int /*command*/, HWND /*editor*/, std::string* /*text*/) { return false; }
};

// A clipboard text read as a table: rows of cells, split at line breaks
// and tabs (a last line break adds no row; the text ends at a NUL).
using TextTable = std::vector<std::vector<std::string>>;
TextTable ParseTextTable(std::string_view text);
// The program's own clipboard text of cells: byte 3 between the cells of a
// row, byte 11 after each row (12 after a block), so that values holding
// tabs or line breaks come back whole. Registered by name.
inline constexpr char kPrivateTextFormat[] = "TV Text";
inline constexpr char kPrivateCellEnd = 3, kPrivateRowEnd = 11, kPrivateBlockEnd = 12;
UINT PrivateTextFormat();
TextTable ParsePrivateTextTable(std::string_view text);

// The paste command and the messages and texts of a refused paste.
inline constexpr int kCommandCut = 4202, kCommandCopy = 4203, kCommandClear = 4211;
inline constexpr int kCommandPaste = 4204;
inline constexpr int kMessagePasteLocked = 33595;     // a field cannot be changed
inline constexpr int kMessagePasteTooWide = 33596;    // more columns than the worksheet has left
inline constexpr int kMessagePasteFieldKind = 33597;  // %s: the kind of field that takes no values
inline constexpr int kMessageDropRows = 33645;      // several dropped rows: pasted?
inline constexpr int kStringCalculatedFields = 150;
inline constexpr int kStringPictureFields = 151;

// The row events of a worksheet's current cell.
inline constexpr int kGridEventRowEntered = 33001;
inline constexpr int kGridEventRowLeft = 33002;

// What a worksheet cell shows: its text, and how the column's field draws it.
struct CellContent {
    std::string text;
    bool number = false;  // right-aligned by default
    bool memo = false;    // several lines, not cut
    bool error = false;   // a formula column whose formula did not compile
};

// What every pane of a grid shares: its grid view and its mouse mode.
class GridPaneBase : public mmChildWin, public app::GridPane {
public:
    GridPaneBase(GridView* owner, RECT* rect);
    int PaneKind() const override { return 0; }
    int DefaultInput(PaneMessage& message) override;
    virtual int IsHeader() const { return 0; }
    virtual int IsBody() const { return 0; }
    virtual int Orientation() const { return 0; }
    // Which edges of the visible area a point (twips, relative to the pane)
    // lies beyond: 1 above, 2 below, 4 left, 8 right.
    virtual int EdgeTest(POINT) { return 0; }
    virtual void Reposition() {}
    virtual void SelectionChanged(int /*which*/) {}
    GridView* Owner() const { return owner_; }
    uint16_t mode = 0;

protected:
    GridView* owner_;
};

class GridHeaderPane : public GridPaneBase {
public:
    GridHeaderPane(GridView* owner, RECT* rect, int orientation);
    ~GridHeaderPane() override;
    // The type code of the axis part it shows (260 list, 261 records, 262 crosstab).
    int PaneKind() const override { return axis_ ? axis_->TypeCode() : 0; }
    int IsHeader() const override { return 1; }
    int Orientation() const override { return orientation_; }
    int DefaultInput(PaneMessage& message) override;
    int PaintSelf(HDC dc) override;
    void SelectionChanged(int which) override;
    // Takes clones of a position of its axis as first visible, iteration and
    // press position; the position's part becomes the axis.
    void SetAxis(const grid::VPos* position);
    grid::GridPart* Axis() const { return axis_; }
    grid::VPos* FirstVisible() const { return firstVisible_.get(); }
    void LinkBodies(GridBodyPane* a, GridBodyPane* b) { bodies_ = {a, b}; }
    void DrawEmptyArea(HDC dc);
    void DrawDropButton(HDC dc, const RECT& rect);
    // The twips rectangle (relative to the pane) of the pair's range along
    // the header, across the header's whole depth; false when it is empty
    // or lies outside the pane.
    bool RangeRect(HDC dc, const grid::PositionPair& pair, RECT* out);
    // Inverts the items of the pair's range, widened by 2 pixels before and
    // 1 after, inside the pane.
    void DrawRangeMark(HDC dc, const grid::PositionPair& pair);
    // Marks a range of the header's axis, where the paint running painted.
    int PaintMarks(HDC dc, const grid::PositionPair& range);
    // The zone bits (header_zones.h) of a point in twips relative to the pane.
    int ZoneTest(POINT point);
    // A crosstab header's zone test: the band the point lies across names
    // the level, whose heading along (spanning its inner entries) is hit.
    int CrosstabZoneTest(grid::CrosstabAxis& axis, POINT point);
    // Whether the item under the point lies in the axis' selected range.
    bool InsideSelection(POINT point);
    // By the mouse mode (header_tracking.cpp): idle shows the zone's
    // cursor; sizing moves the rubber line; selecting extends the
    // selection from the press to the item under the point; at the first
    // edge the edge's cursor.
    int OnMouseMove(PaneMessage& message) override;
    // Presses and releases (header_buttons.cpp). A press on an item's end
    // sizes it (in the outer third of a column header it adds a column
    // there instead, before the first one shown at the header's first
    // edge); a press on an item selects it across the other axis (Shift
    // extends the selection) or, inside the selected run, may drag the run
    // to another place; a double click on a worksheet column edits its
    // caption. The release ends the mode: the size is set, the column
    // added, the run moved before or after the item under the mouse, or a
    // click on the selected run selects the pressed item alone.
    int OnButtonDown(PaneMessage& message) override;
    int OnButtonUp(PaneMessage& message) override;
    // Press flags of the mode a press began.
    enum : uint16_t {
        kPressNotMoved = 0x01,
        kPressDoubleClick = 0x02,
        kPressFarSide = 0x04,
        kPressMayDrag = 0x08,
        kPressNewSelection = 0x10,
    };
    uint16_t pressFlags = 0;
    // The position of the item under a point along the header (twips
    // relative to the pane): past the last item shown, that item; null
    // over no item.
    std::unique_ptr<grid::VPos> PositionAt(POINT point);
    // The press position: where a selection by dragging is anchored.
    grid::VPos* PressPosition() const { return press_.get(); }
    // Inverts the rubber line at the tracked edge (mode 1: the item's far
    // edge, the tracking rectangle's right or bottom; mode 7: the header's
    // own depth) across the grid window; drawn twice it is gone.
    void ToggleRubberLine();
    // The tracked edge, twips relative to the pane: the press sets it, a
    // move in a sizing mode moves its far side.
    RECT tracking{};
    bool rubberShown = false;
    // The rows a body pane walked from this header's first visible row in
    // the paint pass running (AxisWalk goes through them).
    const WalkedRows& Walked() const { return walked_; }
    void KeepWalkedRows(WalkedRows rows) { walked_ = std::move(rows); }
    int selectionRepaints = 0;  // how often SelectionChanged repainted
    // A row header over records keeps a window of records around the
    // current one stepped through (the view's record cache holds them then)
    // for the paints to come: about two screens, at least 10 records, a
    // third of the spare before the current record. Unless forced, nothing
    // is done while the current record's screen lies inside the window.
    void SetRecordWindow(bool force);
    // With the view's option 0x10, the record window follows the layout.
    void Reposition() override;
    int32_t recordWindowFirst = 0;
    uint16_t recordWindowCount = 0;
    // Scrolls the header's axis for a scroll-bar code (SB_LINEUP ..
    // SB_THUMBPOSITION; `thumb` the bar's position in percent): the first
    // visible entry moves and the grid repaints. Whether anything moved.
    bool Scroll(int code, int thumb);

    // Column operations of a list axis (header_columns.cpp); nothing for
    // an axis of records or crosstab headings.
    // Clones of the selected items, anchor to end; null without a selection.
    std::unique_ptr<grid::GridListPart> CopySelectedItems();
    // A new empty column (no field, no title, 1080 twips) after the press
    // position, or at the head of an empty axis; the press position moves
    // to it. False when the axis takes no columns.
    bool InsertEmptyColumn();
    // Clones of the list's items (one new empty column without a list)
    // inserted in the list's order after the press position, or before the
    // first visible entry when `atFirstEdge` (which then starts at the
    // first of them); the press position follows the last one inserted.
    bool PasteItems(const grid::GridListPart* items, bool atFirstEdge);
    // The selected columns taken out of the axis: with `keep` handed back
    // in a new list, else deleted; null without a selection (or when the
    // open editor refuses to close). The axis selection, the body's
    // selection and current cell are cleared; a first visible, press or
    // iteration position inside the run goes to the column before it (the
    // first column when none), and formats of the cut cells go with them.
    std::unique_ptr<grid::GridListPart> CutSelectedItems(bool keep);
    // Caption editing (header_caption.cpp): an edit control over the
    // pressed heading holds its title; Enter stores what was typed as the
    // heading's title, Escape drops it. An open cell editor is closed
    // first. False when the heading takes no caption (it is no column of a
    // worksheet), or the control could not be made.
    bool BeginCaptionEdit();
    // Stores (not with `cancel`) the typed caption and closes the control;
    // true as well when none is open.
    bool EndCaptionEdit(bool cancel);
    HWND CaptionEditor() const { return caption_; }
    // A formula for a worksheet column (the press position's without one):
    // the current record is left first, and with `selectFirst` the column
    // becomes the current cell's and is selected whole. The formula dialog
    // then runs: after OK the column shows a new calculated field of its
    // formula; cancelled, it shows no field. False when cancelled, when the
    // record was not left, or when the header's axis is not the grid's
    // columns.
    bool AskColumnFormula(const grid::VPos* position, bool selectFirst);
    // The entries from `start` to `end` (either order) across the whole
    // other axis become the selection of the body and of this axis.
    bool SelectItems(const grid::VPos& start, const grid::VPos& end);
    // `item` becomes the only selected entry; false on an axis of records.
    bool SelectOne(const grid::VPos& item);

private:
    // Every position of the grid into this header's axis counted again
    // after an insertion, and the open editor refreshed.
    void RecountAxisPositions();
    // The twips offset along the header where a shown entry starts; -1
    // when it is not shown.
    int EntryStart(const grid::VPos& position);
    // The press on an item: a new selection, or the selected run taken up.
    int PressItem(POINT point, bool doubleClick, bool extend);
    // Moves the selected run of a list axis before the entry at a point
    // (after it when the point lies in its far half).
    bool MoveSelectedRun(POINT point);
    void EndPress();
    grid::VPos* InsertItem(grid::GridListPart& list, std::unique_ptr<grid::GridItem> item, bool before,
                           bool* first);
    int IdleMove(POINT point);
    // Modes 2 and 4: the range from the press to the item at the point
    // across the whole other axis becomes the selection.
    void ExtendSelectionTo(const grid::VPos& reached);
    void PaintEntry(HDC dc, grid::GridItem& item, int offset, int extent, int depth, int px, HBRUSH face);
    // A crosstab entry: one band per level in use, outermost first, each
    // showing its heading's caption for the entry (crosstab_paint.cpp). An
    // outer heading spans the entries that share it: it is painted at the
    // first of them (`previous`, the entry painted before, or null) across
    // their extents up to `limit`. `separator` draws a black line along
    // the entry's leading edge (an entry of no extent came before it).
    void PaintCrosstabEntry(HDC dc, grid::CrosstabPosition& at, const grid::CrosstabPosition* previous, int offset,
                            int extent, int depth, int limit, bool separator, int px, HBRUSH face);

    int orientation_;
    grid::GridPart* axis_ = nullptr;
    std::unique_ptr<grid::VPos> firstVisible_, iteration_, press_;
    POINT pressPoint_{};  // twips relative to the pane
    HWND caption_ = nullptr;
    std::unique_ptr<grid::VPos> captionAt_;
    std::array<GridBodyPane*, 2> bodies_{};
    WalkedRows walked_;
};

class GridCornerBox : public GridPaneBase {
public:
    using GridPaneBase::GridPaneBase;
    int PaintSelf(HDC dc) override;
    uint32_t state = 0;
    void* extra = nullptr;
};

class GridBodyPane : public GridPaneBase {
public:
    GridBodyPane(GridView* owner, RECT* rect, GridHeaderPane* columns, GridHeaderPane* rows);
    int PaneKind() const override;
    int IsBody() const override { return 1; }
    int DefaultInput(PaneMessage& message) override;
    int PaintSelf(HDC dc) override;
    void SelectionChanged(int which) override;
    // Marks the body's selection: the current cell alone gets the focus
    // frame, a wider selection is inverted with the current cell framed.
    int PaintSelection(HDC dc);
    void SetActive(bool active) { active_ = active; }
    bool Active() const { return active_; }
    GridHeaderPane* ColumnHeader() const { return columns_; }
    GridHeaderPane* RowHeader() const { return rows_; }
    // Moves the current cell one step (cell_moves.cpp): along the row when
    // `horizontal`, towards the end when `forward`. A single current cell
    // wraps from the last column to the next row but not past the last
    // row; inside a selected block the cell walks the block row by row and
    // wraps from its end to its start, the block staying selected. With
    // Ctrl (not from the editor) it jumps to the end of its line. Columns
    // and rows of no extent are skipped. The body scrolls until the new
    // cell is shown. 0 when nothing could move or the move was refused.
    int Move(bool horizontal, bool forward, bool fromEditor, int command);
    // Moves the current cell inside the selected block, which stays.
    void MoveInSelection(const grid::VPos& column, const grid::VPos& row);
    // Scrolls the pane's body until the current cell lies inside it.
    void EnsureCurrentVisible();
    int selectionRepaints = 0;
    // The cell under a point (twips relative to the pane, body_mouse.cpp):
    // walking the visible columns and rows. With `clamp` a point beyond the
    // pane (or the axes' ends) answers the nearest cell; without, a point
    // past an axis' end is no hit.
    bool HitTest(POINT point, bool clamp, std::unique_ptr<grid::VPos>* column, std::unique_ptr<grid::VPos>* row);
    // A press makes the cell under it current (a double click edits it,
    // Shift extends the selection) and starts a selection by dragging; a
    // move while dragging extends the selection to the cell under the
    // point, scrolling near the pane's edges; the release ends the drag.
    int OnButtonDown(PaneMessage& message) override;
    int OnButtonUp(PaneMessage& message) override;
    int OnMouseMove(PaneMessage& message) override;
    int EdgeTest(POINT point) override;
    // Ends a drag: releases the mouse and stops the auto-scroll timers.
    void EndMouse(HWND window);
    // Inside the 11-pixel bands at the pane's edges the grid scrolls one
    // line towards that edge (a point in pixels relative to the pane): 5
    // left, 9 right, 1 up, 3 down (the vertical code wins); 0 nothing.
    int AutoScroll(POINT point);
    static constexpr uint16_t kModeSelecting = 1;

private:
    GridHeaderPane* columns_;
    GridHeaderPane* rows_;
    bool active_ = false;
};

// The split, scroll-bar and header geometry one Layout computes, in pixels.
struct GridGeometry {
    RECT corner{};
    std::array<RECT, 2> columnHeaders{}, rowHeaders{};
    std::array<RECT, 4> bodies{};
    std::array<RECT, 4> scrollBars{};  // horizontal 0, 1; vertical 0, 1
};

// The pane geometry of a grid window of the given client size.
struct GridLayoutInput {
    int right = 0, bottom = 0;        // client size
    int headerWidth = 0, headerHeight = 0;
    int splitX = 0, splitY = 0;       // 0 when not split
    int scrollBarWidth = 0, scrollBarHeight = 0, splitterBox = 6;
    bool scrollBarsShown = true;
};
GridGeometry ComputeGridGeometry(const GridLayoutInput& in);

// A change of a grid's structure (columns moved, sized, hidden, added,
// renamed) taken back (grid_undo.cpp): a snapshot of the grid with the
// first visible entry of each header and the split.
class GridUndoRecord {
public:
    explicit GridUndoRecord(GridView& view);
    virtual ~GridUndoRecord() = default;
    GridUndoRecord(const GridUndoRecord&) = delete;
    GridUndoRecord& operator=(const GridUndoRecord&) = delete;
    // The grid shows what it showed when the record was made (an open
    // edit stored first); the current cell and selection go.
    virtual void Apply();
    // Changes of values, not of the grid's structure, leave the layout as it is.
    virtual bool IsDataChange() const { return false; }

protected:
    GridView& view_;
    std::unique_ptr<grid::GridSpec> snapshot_;  // null for a grid without parts
    std::array<uint32_t, 4> firstVisible_{};    // column headers, then row headers
    int32_t splitX_ = 0, splitY_ = 0;
};

// A paste of values taken back: the cells' earlier texts, row by row,
// pasted again from the range's first cell. It leaves the grid's structure
// as it is.
class GridPasteUndoRecord : public GridUndoRecord {
public:
    GridPasteUndoRecord(GridView& view, const grid::VPos& column, const grid::VPos& row, TextTable previous);
    void Apply() override;
    bool IsDataChange() const override { return true; }
    const TextTable& Previous() const { return previous_; }

private:
    std::unique_ptr<grid::VPos> column_, row_;
    TextTable previous_;
};

class GridView : public mmTopWin, public app::GridWorksheet {
public:
    // With `adopt` the definition is kept to be applied later (command
    // 799 applies it); otherwise it is applied at once.
    GridView(HWND window, std::unique_ptr<grid::GridSpec> definition, bool adopt);
    explicit GridView(HWND window);
    ~GridView() override;

    // The column header [0] and the row header [2]: a crosstab's answer kind 262.
    const app::GridPane* PairPane(int which) const override;
    bool IsCrosstab() const { return app::GridHasPaneKind262(this) != 0; }

    int Input(PaneMessage& message) override;
    int PaintSelf(HDC dc) override;
    int Paint(HDC dc, RECT clip) override;
    virtual int IsControlGrid() const { return 0; }
    virtual int PaintAsObject(HDC dc);
    virtual int ShowHeaderHighlight(HDC dc);
    virtual int NoGridLines() const { return 0; }

    // Applies a definition: clones of its axes and body.
    void SetSpec(const grid::GridSpec& definition);
    int Layout();
    void UpdateScrollBars(bool reset, bool redraw);
    // Header extents in twips.
    uint16_t ColumnHeaderHeight() const;
    uint16_t RowHeaderWidth() const;
    // Twips in one device pixel of the window's context (at least 1).
    int PixelTwips() const;
    // The number of the paint pass running; 0 between passes.
    uint32_t PaintPass() const { return paintPass_; }

    mmBaseWin* PaneAt(int i) const { return panes_.at(static_cast<size_t>(i)); }
    GridHeaderPane* Header(int i) const { return static_cast<GridHeaderPane*>(PaneAt(i)); }
    GridBodyPane* Body(int i) const { return static_cast<GridBodyPane*>(PaneAt(i)); }
    // The body pane that keys and commands act on (one of the four).
    void SetCurrentBody(GridBodyPane* body) { panes_[kCurrentBody] = body; }
    HWND ScrollBar(int i) const;
    grid::GridPart* ColumnAxis() const { return columns_.get(); }
    grid::GridPart* RowAxis() const { return rows_.get(); }
    grid::GridBody* GridBodyPart() const { return body_.get(); }
    grid::GridSpec* SavedSpec() const { return saved_.get(); }
    // A definition of the grid as it stands (an owning copy of its parts,
    // cell table, option words and name); a copy of the saved definition
    // while the grid has no parts of its own; null without either.
    std::unique_ptr<grid::GridSpec> SnapshotSpec() const;
    // The saved definition becomes a snapshot of the grid as it stands.
    void RefreshSavedSpec();
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    // The second word of the definition's options (bits 8-9 a crosstab's
    // summary placement).
    uint16_t SpecWordA() const { return specWordA_; }
    uint16_t SpecWordB() const { return specWordB_; }
    void SetSpecWordB(uint16_t word) { specWordB_ = word; }

    void SetCellTextSource(CellTextSource* source) { cells_ = source; }
    CellTextSource* Cells() const { return cells_; }
    void SetCrosstabCells(CrosstabCellSource* source) { crosstabCells_ = source; }
    void SetSplit(int x, int y) { splitX = x; splitY = y; }
    // A body cell's value (the item with a field is the column, the other
    // position names the record): the formatted value cut to 256
    // characters (memo texts whole), empty for a formula column whose text
    // is empty, marked as an error for one whose formula did not compile.
    CellContent CellValue(grid::VPos& column, grid::VPos& row, grid::GridItem& rowItem, grid::GridItem& columnItem);
    // A crosstab cell's summary value, right-aligned as numbers are.
    CellContent CrosstabCellValue(grid::VPos& column, grid::VPos& row);
    // The text a cell shows when copied or asked for: the value, "#ERR#"
    // for a formula that did not compile; false without a field.
    bool CellText(grid::VPos& column, grid::VPos& row, std::string* text);
    // The text an editor of the cell starts with (request 2 or 3); false
    // when the cell cannot be edited: both items with a field, a calculated
    // or unbound column without design rights, a field that may not change.
    bool CellEditText(grid::VPos& column, grid::VPos& row, int request, std::string* text);
    // Stores typed text into the cell's field and record; false when not stored.
    bool StoreCellText(grid::VPos& column, grid::VPos& row, const std::string& text);
    // Readies the cell's record for a change of its column's field (request
    // as the editors ask); false without a record or when it may not change.
    bool PrepareCellChange(grid::VPos& column, grid::VPos& row, int request);
    // Leaves the current cell's record, writing its pending changes; false
    // when they were refused. True without a record.
    bool LeaveCurrentRecord();
    // The user moves on from the record being typed (Enter, or a move past
    // its last cell from the editor): the edit is stored and the record
    // written. False when either was refused: the current cell stays where
    // it was, the record layer having told the user why.
    bool LeaveRecordAndContinue();
    // A new record (with `duplicate` a copy of the current one) in a new
    // row past the last record, which the current cell enters at its first
    // column; the row left first. False when the row or the table refused,
    // or the grid has no records.
    bool NewRecord(bool duplicate);
    // Deletes the selected records (the selected rows, else the rows of the
    // body's selection), after the user's yes unless `noQuestion` or
    // `silent`; the row left first. A new row alone is given up instead.
    // True when a record was deleted; a refusal stops at that record.
    bool DeleteRecords(bool noQuestion, bool silent);
    // Deletes every record of the found set (asking first unless told not
    // to); a new row is given up first. The rows then start again from
    // what is left. False when nothing was deleted.
    bool DeleteAllRecords(bool noQuestion);
    // Whether there is a record to delete.
    bool CanDeleteRecords();
    // Whether the current cell stands on a written record to copy.
    bool CanDuplicateRecord() const;
    // Escape: the edit is closed storing nothing and the current record's
    // pending changes are given up; a new row goes with them, the current
    // cell moving to the row above.
    bool RevertRecord();
    // Sorts the records (the row left first) on the fields of the selected
    // columns, else of the current cell's column, ascending or descending
    // by the command; the sort dialog's command asks how. The rows show the
    // new order from the first record; the current cell goes to the first
    // row of the first sorted column. False when nothing was sorted.
    bool SortByColumns(int command);
    // Whether there is a column to sort on: a selected one or the current
    // cell's, showing a field.
    bool CanSortByColumns();
    // Record `number` (from 1) becomes the first row shown and the current
    // cell's row (the current column kept, else the first shown). False
    // (nothing moved) when there is no such record or the row was not left.
    bool GoToRecord(int32_t number);
    // The whole axis of columns (not the records) becomes the selection;
    // false in a crosstab or without columns.
    bool SelectAllColumns();
    bool CanSelectAllColumns() const;
    // The heading at the start of the columns' selection (else of the
    // rows', when they are no records) becomes the only one selected.
    bool SelectOneHeading();
    // Whether the record is the one being added, past the last record.
    bool IsNewRecordRow(const grid::GridRow& record) const;
    // Find mode (grid_find.cpp): whether the rows are the view's find requests.
    bool InFindRequests() const;
    // The found set changed, or the view entered or left find mode: the
    // rows start again from the first record (in find mode from the first
    // request), an open edit dropped, and the current cell goes to the
    // first column of the first record, or of the last request (the one to
    // type next). Nothing while the grid changes its rows itself.
    void RefreshAfterFoundSet();
    // Enter in find mode: the condition in edit is stored and the find run;
    // the grid then shows the records found. False (the requests kept) when
    // the condition was refused or the find did not leave find mode.
    bool RunFindRequests();
    // Escape in find mode: the requests are given up and the records the
    // view had come back; nothing is written.
    bool LeaveFindRequests();
    // A find-mode operator (3800 to 3815) into the current request's cell:
    // its editor opened when none is (the cell's text then selected, as a
    // field entered in a form), the operator's text put in at the
    // selection. False outside find mode, on a column that takes no
    // condition (a picture), or when the operator gave no text.
    bool InsertFindOperator(int command);
    bool CanInsertFindOperator();
    // Before a change of the grid's structure: the change that can be taken
    // back becomes `record` (a record of the grid as it stands without
    // one); the one pending before goes, and an edit control's own undo
    // is emptied. Unless it is a change of values, the program's commands
    // are refreshed (Undo becomes available). 0 for a grid control, which
    // records nothing; 1 otherwise.
    int BeginChange(std::unique_ptr<GridUndoRecord> record = nullptr);
    void DropUndo() { undo_.reset(); }
    bool HasUndo() const { return undo_ != nullptr; }
    // Takes the pending change back; what it replaced becomes the pending
    // change, so taking back again redoes it. False without one.
    bool UndoChange();
    // The undo command: what the cell's edit control can take back, else
    // the pending change. False when there is nothing to take back.
    bool OnUndoCommand();
    bool CanUndo() const;
    // The common values (font, colours and lines, display format, as
    // `request` asks with grid::kChange* bits) of the body formats of both
    // axes' selected entries; the grid's own body format when nothing is
    // selected. False for a grid without its three parts.
    bool GetSelectionFormat(grid::CellFormat& common, grid::FontMask& font, uint16_t request);
    // Applies what `mask` (grid::kChange* bits) names of `source` to the
    // body formats of both axes' selected entries (and the cells they
    // cross), or to the grid's own format when nothing is selected, and
    // repaints. False for a grid without its three parts.
    bool ApplySelectionFormat(const grid::CellFormat& source, const grid::FontMask& font, uint16_t mask);
    // What the status bar shows for the selection: the selected columns of
    // a worksheet when only they are selected, at most 127 characters;
    // false (an empty text) otherwise.
    bool StatusText(std::string* text, bool preview = false);
    // The summary kind of a crosstab's selected headings over both axes
    // (with `which`, whether a total heading sums the second half of the
    // kinds): the common answer, or 0xFFFF when two headings differ. False
    // for a worksheet or when no selected heading answers.
    bool GetPartValue(uint16_t* value, bool which);
    // Gives every selected heading of a crosstab the summary kind (with
    // `toggle`, a total heading's second-half choice: 0 off, else on) and
    // repaints. False for a worksheet or when no heading is selected.
    bool SetPartValue(int value, bool toggle);
    // The selection bits: 31 with both parts and the body selected, 27
    // without the body; one part: its bit, 0x8 without a body selection,
    // 0x20 several crosstab items from one that is not a total, 0x10 from
    // one record to another, 0x40 over a field's item; only body cells:
    // 4, or 20 when they start outside the column part; nothing selected,
    // a part missing or a view in preview: 0.
    uint16_t SelectionState(bool preview = false);
    // The window of the open in-cell editor, null while none is open.
    HWND cellEditor = nullptr;
    // In-cell editing of the current body pane's current cell: the editor
    // the installed maker gives (a text editor without one) is activated,
    // and `typed` (a character, 0 for none) handed to its control. False
    // when the cell is not edited; an edit of another cell ends first.
    bool BeginCellEdit(int request, WPARAM typed);
    // Commits (or cancels) the active edit and removes its editor; false
    // when the value was refused (the edit stays). True without an edit.
    bool EndCellEdit(bool cancel);
    GridCellEditor* ActiveEditor() const { return editor_.get(); }
    void SetEditorMaker(GridEditorMaker maker) { editorMaker_ = maker; }
    // The body pane keys and commands act on (the top-left one when none
    // was chosen).
    GridBodyPane* CurrentBody() const;
    // Makes (column, row) the current cell of `pane` (cell_moves.cpp): an
    // open edit ends first, a row left raises 33002 and writes the record,
    // the selection becomes the cell alone, a row entered raises 33001,
    // and a non-zero `editRequest` begins editing the new cell. False (the
    // old cell kept) when the edit or the record refused to end.
    bool SetCurrentCell(GridBodyPane* pane, const grid::VPos& column, const grid::VPos& row, int editRequest,
                        int command);
    // Arrows, Home, End and the Page keys move the current cell; Shift
    // with them extends the selection from the current cell. 1 handled.
    int OnKeyDown(WPARAM key);
    // The record commands of a worksheet (next, previous, first and last
    // record) move the current row; 1 handled.
    int NavigateCommand(int command);
    // Every cell becomes selected, the current cell going to the first.
    void SelectAll();
    // Pastes the clipboard's text at the current cell (grid_paste.cpp); with
    // `test` only whether there is something to paste. False when nothing
    // could be pasted.
    bool Paste(bool test);
    // Stores the table's values from the current cell on, row by row; a
    // table wider than the columns left, or meeting a calculated, unbound,
    // picture or locked column, is refused whole with its message. False
    // without a current cell or when the open edit refused to end.
    // The paste can be taken back (Undo writes the earlier values again).
    bool PasteTable(const TextTable& table);
    // PasteTable from (column, row) on; `undoable` keeps the earlier values
    // for Undo.
    bool PasteTableAt(const grid::VPos& column, const grid::VPos& row, const TextTable& table, bool undoable);
    // Today's date (4609) or the time now (4614) into the current cell:
    // with an open editor it replaces the editor's selection (its whole
    // text for a date or time field); otherwise it becomes the cell's
    // value, the record being written when the row is left. False when the
    // field takes no such value or the record may not change.
    bool InsertCurrentValue(int command);
    bool CanInsertCurrentValue(int command);
    // A step of text dragged over the grid (grid_drop.cpp; `operation`
    // 0 enter, 1 over, 2 drop, 3 leave, `screen` the pointer): entering
    // keeps the data's text read as a table; over a cell whose record has
    // enough records after it for the table's rows the drop would copy
    // (1, else 0); the drop makes the cell current and, after the user's
    // yes for several rows, pastes the table there.
    int DragText(uint32_t operation, POINT screen, void* data);
    // The selected cells' texts (grid_clipboard.cpp): a tab between the
    // cells of a row, "\r\n" after each row; empty without a selection.
    std::string SelectionText();
    // The same cells in the program's own text format.
    std::string SelectionPrivateText();
    // Puts the selected cells' texts on the clipboard as CF_TEXT and in
    // the program's own text format; false without a selection or when the
    // clipboard refused.
    bool CopySelection();
    // Clears the selected cells: selected records are deleted after the
    // user's yes (nothing more when none was); selected columns leave the
    // worksheet (Undo brings them back; their records keep their values);
    // otherwise every selected cell that takes a value is written empty,
    // each record as it is left. False when nothing was cleared.
    bool ClearSelectedCells();
    // Whether cut and clear have something to work on: an open cell
    // editor, or in a worksheet a selected column or record or selected cells.
    bool CanClearSelection();
    // Scrolls the header's first visible entry one step (an open editor
    // follows the cells); false when it stood at its axis' end.
    bool ScrollHeaderLine(GridHeaderPane* header, bool forward);
    // Draws one worksheet cell at (x, y) twips.
    void DrawWorksheetCellText(HDC dc, int x, int y, grid::VPos& column, grid::VPos& row, grid::GridItem& rowItem,
                               grid::GridItem& columnItem);
    // The format a body cell is drawn with: the cell's own override (when
    // its positions are given), else its row's body format, else its
    // column's, else the columns' part's.
    const grid::CellFormat& EffectiveFormat(grid::GridItem& columnItem, grid::GridItem& rowItem,
                                            grid::CellFormat& scratch, grid::VPos* column = nullptr,
                                            grid::VPos* row = nullptr) const;

    uint16_t dragState = 0;
    int32_t splitX = 0, splitY = 0;
    uint32_t controlStyle = 0;
    uint16_t options = 0;
    uint16_t options2 = 0;
    uint32_t scrollBarsShown = 1;
    uint16_t state = 0;
    uint16_t splitterBox = 6;
    int32_t scrollBarHeight = 0, scrollBarWidth = 0;
    bool frameDrawing = true;
    bool highlightShown = false;
    // Selection marks in the headers are drawn with a hatch instead of by
    // inversion while this is not 0.
    uint32_t markedState = 0;
    HDC renderDC = nullptr;  // the form's context while drawing as an object
    CellEdges edges;         // the borders of the body cell being painted
    RECT clip{};             // the clip of the paint running (twips)

protected:
    void BuildPanes();
    void PrepareDC(HDC dc) override;

private:
    std::array<mmBaseWin*, kPaneCount> panes_{};
    std::unique_ptr<grid::GridSpec> saved_;
    std::unique_ptr<grid::GridPart> columns_, rows_;
    std::unique_ptr<grid::GridBody> body_;
    std::string name_;
    uint16_t specWordA_ = 0, specWordB_ = 0;
    CellTextSource* cells_ = nullptr;
    CrosstabCellSource* crosstabCells_ = nullptr;
    std::unique_ptr<GridCellEditor> editor_;
    GridEditorMaker editorMaker_ = nullptr;
    std::unique_ptr<GridUndoRecord> undo_;
    TextTable dragged_;  // the text being dragged over the grid
    // The body cell under a screen point, when its record and the ones
    // after it take the dragged rows.
    bool DropTarget(POINT screen, GridBodyPane** pane, std::unique_ptr<grid::VPos>* column,
                    std::unique_ptr<grid::VPos>* row);
    // The grid's key handling while its cells are edited in place.
    int OnEditKey(WPARAM key);
    // NewRecord once the row was left: a new row past the last record,
    // the current cell at its first column.
    bool EnterNewRow(bool duplicate);
    // The new row goes (nothing of it written) and the records end where they did.
    void GiveUpNewRow();
    // The rows start again from the found set's first record (it changed),
    // nothing selected and no current cell.
    void RestartRows();
    // Nothing selected and no current cell (its record not left).
    void ClearCurrentCell();
    // While the grid changes its rows itself (a sort, a delete, a find run
    // from its cells), the view's refresh of them is left out: the grid
    // starts its rows again itself afterwards.
    bool changingRows_ = false;
    class RowsChange {
    public:
        explicit RowsChange(GridView& view) : view_(view), was_(view.changingRows_) { view.changingRows_ = true; }
        ~RowsChange() { view_.changingRows_ = was_; }
        RowsChange(const RowsChange&) = delete;
        RowsChange& operator=(const RowsChange&) = delete;

    private:
        GridView& view_;
        bool was_;
    };
    uint16_t formatStamp_ = 0;  // counts the format changes that stamp cells
    uint32_t paintPass_ = 0, passesPainted_ = 0;
};

// The grid of a form's table object in a hidden "tvu" window: no grid lines.
class GridHostView : public GridView {
public:
    using GridView::GridView;
    int Input(PaneMessage& message) override;
    int NoGridLines() const override { return 1; }
};

// The formula dialog over `owner` for the current document: 1 after OK
// with the compiled formula in *formula (the caller's), 0 when cancelled.
// It lives with the field definition dialogs, so the program installs it;
// without one every formula is taken as cancelled.
using FormulaDialogRunner = int (*)(HWND owner, uint8_t** formula);
void InstallFormulaDialogRunner(FormulaDialogRunner runner);

// The window class of grid windows and its procedure: window long 0 holds
// the grid view (pointer-sized).
inline constexpr char kGridHostClass[] = "tvu";
bool GridHostRegisterClass();
LRESULT CALLBACK GridHostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A hidden child "tvu" window of `parent` showing a copy of `definition`; the grid
// view it holds, null when it could not be made.
GridView* GridHostCreate(HWND parent, const grid::GridSpec& definition);
GridView* GridFromWindow(HWND window);
// Maps a context to twips: one logical unit is 1/1440 inch.
void SetTwipsMapping(HDC dc);

// The header pane showing `key` (one of the grid's axis parts): in a split
// grid the one of the active body's half; else the first whose axis it is;
// else the first column header.
GridHeaderPane* GridFindPane(GridView* grid, const grid::GridPart* key);

// The grid's first column with an extent; null without one.
std::unique_ptr<grid::VPos> FirstShownColumn(const GridView& view);

// A grid view for a worksheet layout's window: from a definition to adopt
// (kind flag 0x1000) or a field list to build one from.
GridView* GridViewCreate(HWND window, std::unique_ptr<grid::GridSpec> definition);

}  // namespace gridview
