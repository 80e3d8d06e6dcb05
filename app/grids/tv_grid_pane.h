// The state of one grid control window (window long 0): its rows and
// columns, fonts, scroll position, and the editor open over a cell.
#pragma once

#include <string>

#include "platform/win_types.h"
#include "tv_grid_model.h"

namespace tvgrid {

struct Pane {
    explicit Pane(HWND w, DWORD s);
    ~Pane();
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    HWND window;
    DWORD style;
    Model model;
    int twipsPerPixel = 15;  // 1440 / LOGPIXELSX of the screen
    int rowHeightTwips = 0;  // 0 until the first row fixes it
    HFONT headerFont = nullptr, cellFont = nullptr;
    int firstColumn = 0, firstRow = 0;  // the first shown cell

    // The editor open over a cell: the grid's own edit line or a column's
    // attached window. Its text is stored in the cell as it changes.
    HWND ownEdit = nullptr;
    HWND activeEditor = nullptr;
    int editColumn = -1, editRow = -1;
    bool fillingEditor = false;  // the grid itself is setting the editor's text
    bool menuEditing = false;    // a menu column's pop-up menu is open over the cell
    bool tabByKey = false;       // the last Tab came as a key

    // While printing, the grid is laid out over this area of the page.
    bool printing = false;
    RECT printArea{};

    // A press in a row header may become a drag of the row (or of the
    // selected rows it lies in) to another place; a press in a cell with
    // mouse selection drags out a selection. A press in a column header
    // (style 0x0010) selects whole columns, and a press on selected
    // columns (style 0x0100) may drag them to another place. Drags scroll
    // when the mouse leaves the body.
    enum class Mouse {
        kIdle,
        kRowPressed,
        kRowDrag,
        kSelecting,
        kColumnPressed,
        kColumnDrag,
        kColumnSelecting,
        kColumnResizing,
    };
    Mouse mouse = Mouse::kIdle;
    POINT pressPoint{};
    int dragFirst = -1, dragLast = -1;  // the rows or columns being dragged
    int dropGap = -1;                   // they land before this one (the count: at the end)
    POINT lastMouse{};
    // A column being resized from its title's right edge (style 0x0040):
    // its left edge and the tracked right edge, in client pixels, and how
    // far left of the edge it was grabbed.
    int resizeColumn = -1;
    int resizeLeft = 0, resizeRight = 0, resizeGrab = 0;
    // The selection: cells from the anchor (the current cell) to the end
    // corner; whole rows or whole columns when a header made it. No anchor:
    // only the current cell is selected.
    enum class Span { kCells, kRows, kColumns };
    int anchorColumn = -1, anchorRow = -1;
    int selEndColumn = -1, selEndRow = -1;
    Span span = Span::kCells;

    // The tool tip showing a clipped cell's whole text, and the cell whose
    // text it holds (-1: none).
    HWND tip = nullptr;
    int tipColumn = -1, tipRow = -1;
    std::string tipText;

    // Geometry, in pixels of the client area.
    int RowPixels() const;
    int ColumnPixels(int c) const;
    int RowHeaderWidth() const;
    int ColumnHeaderHeight() const;
    int FrameOffset() const { return (style & kFramed) ? 6 : 0; }
    RECT BodyRect() const;
    // The cell's rectangle; empty when it is scrolled out of the body.
    RECT CellRect(int c, int r) const;
    bool HitCell(POINT p, int* c, int* r) const;
    int VisibleRows() const;
    void ScrollIntoView(int c, int r);

    static constexpr DWORD kFramed = 0x1000;
};

Pane* PaneOf(HWND window);

// Editing (tv_grid_edit.cpp).
// Opens the column's editor over the current cell (with `typed` handed to
// it as the first key); false for a cell that may not be edited.
bool OpenEditor(Pane& p, WPARAM typed);
// Hides the editor; its text is already in the cell.
void CloseEditor(Pane& p);
// Closes the editor when the current cell is no longer the one it edits
// (the parent moved it with messages while answering a notification).
void SyncEditor(Pane& p);
void PlaceEditor(Pane& p);
// 1138: kind 1 a combo box, 2 a pop-up menu (the handle), other values a
// window (3 keeps the window's parent).
void AttachEditor(Pane& p, WPARAM kind, LPARAM editor);
// Whether the column has an editor of its own (a window or a menu).
bool HasOwnEditor(const Column& c);
// What the grid does with a typed character: Tab asks the parent and
// moves, Escape closes the editor and tells the parent, others type.
LRESULT HandleChar(Pane& p, WPARAM key, bool fromEditor);
// Tab as a key (dialogs keep its character): the move, once.
LRESULT TabKeyDown(Pane& p, bool fromEditor);
// True for the Tab character that follows a Tab key already handled.
bool TabCharAfterKeyDown(Pane& p, WPARAM key);
// Arrow keys move the current cell; F2 edits it.
LRESULT HandleVirtualKey(Pane& p, WPARAM key, bool fromEditor);
// Moves the current cell as the user did: the parent is told (4096) and a
// zero answer puts the cell back. True when the move stands.
bool UserMove(Pane& p, int c, int r);
void OnEditorCommand(Pane& p, WPARAM wParam, LPARAM lParam);
// Sends a notification to the grid's parent and answers its answer.
LRESULT NotifyParent(Pane& p, UINT note, WPARAM wParam, LPARAM lParam);

// The mouse (tv_grid_mouse.cpp): presses, row dragging, drag selection
// with auto-scroll, and the tool tips of clipped cells.
// `keys` are the mouse message's key bits (MK_SHIFT extends the selection).
LRESULT OnButtonDown(Pane& p, LPARAM at, WPARAM keys, bool twice);
LRESULT OnMouseMove(Pane& p, LPARAM at);
LRESULT OnButtonUp(Pane& p, LPARAM at);
void OnAutoScrollTimer(Pane& p);
// Ends a drag without moving anything (Escape, capture lost).
void CancelDrag(Pane& p);
bool Dragging(const Pane& p);
// The rows of the selection (the current row alone without an anchor or
// for a selection of whole columns).
void SelectedRows(const Pane& p, int* first, int* last);
// The columns of a selection of whole columns (else the current column).
void SelectedColumns(const Pane& p, int* first, int* last);
// Whether the selection stands: its anchor is the current cell.
bool HasSelection(const Pane& p);
// Whether the cell is painted as selected.
bool CellSelected(const Pane& p, int c, int r);
// The run a header marks: the selection's columns (or rows), the current
// cell's without a selection; false when the selection covers whole rows
// (for the columns) or whole columns (for the rows), or there is no cell.
bool HeaderRun(const Pane& p, bool columns, int* first, int* last);
void DropSelection(Pane& p);
// The selection runs from the current cell to (c, r) as a rectangle of
// cells or as whole rows or columns; a selection of another kind starts
// anew at the current cell.
void SelectTo(Pane& p, int c, int r, Pane::Span span);
// Shift with an arrow key: the selection's far corner moves by one cell
// (rows only for whole rows, columns only for whole columns).
LRESULT ExtendSelection(Pane& p, int dc, int dr);
// The column whose title's right edge is under the point (style 0x0040).
bool HitColumnEdge(const Pane& p, POINT at, int* c);
// Over a column title's edge, or while resizing, the sizing cursor.
bool SetResizeCursor(Pane& p);
void MakeToolTip(Pane& p);
// The whole text of a clipped cell; empty for a text the cell shows whole.
std::string ClippedText(Pane& p, int c, int r);
inline constexpr UINT_PTR kAutoScrollTimer = 4321;

// Painting (tv_grid_paint.cpp).
void Paint(Pane& p);
void PaintInto(Pane& p, HDC dc, const RECT& area);
void InvalidateCell(Pane& p, int c, int r);
// Where the resize line of a column being resized is painted.
RECT ResizeLineRect(const Pane& p);
// Printing (message 1148): one page per screenful of rows with title, date
// and page number.
LRESULT PrintGrid(Pane& p, HDC dc, const char* title);
// The font's text extent of `text` in twips.
SIZE TextExtentTwips(Pane& p, bool cellFont, const char* text);

}  // namespace tvgrid
