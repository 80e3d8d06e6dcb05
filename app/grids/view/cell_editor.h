// In-cell editors of worksheet and crosstab grids. Grid cells are painted,
// not windows: to edit one, the grid lays a real control over the cell (an
// edit control for text, a drop-down list for a field with a value list)
// and drives it through the operations of one family: load the format and
// text, lay out, show, follow scrolling, hide, activate and commit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cell_format.h"
#include "grid_pos.h"
#include "platform/win_types.h"

namespace gridview {

class GridView;
class GridBodyPane;

// The editing control's kind.
enum GridEditorKind : uint16_t {
    kEditorText = 0,
    kEditorCombo = 1,
    kEditorMenu = 3,
    kEditorListBox = 4,
    kEditorPicture = 5,
    kEditorDropList = 6,  // a value list shown as a drop-down list
    kEditorDropEdit = 7,  // a value list with an edit field
};

enum GridEditorFlags : uint16_t {
    kEditorMultiLine = 0x0001,       // the cell is at least two lines high
    kEditorRefreshFormat = 0x0002,   // pending refresh of the format
    kEditorRefreshText = 0x0004,     // pending refresh of the text
    kEditorGivenControl = 0x8000,    // the control was given at construction
};

// The control id of every in-cell editor, and the message that gives the
// program's edit control its fill colour.
inline constexpr int kGridEditorControlId = 291;
inline constexpr UINT kMsgEditFillColour = 2407;
// The room of the editor's text buffer; longer texts travel in moveable memory.
inline constexpr size_t kEditorTextRoom = 256;
// Event raised for the cell's column when its edited value is about to be stored.
inline constexpr int kGridEventCellStored = 33000;
// How many text lines high a drop-down editor's window is (the drop-down part).
inline constexpr int kDropDownLines = 8;

// What Layout computes for a cell, all in pixels.
struct EditorRects {
    RECT cell{};     // the cell in the pane's window
    RECT text{};     // the formatting rectangle, relative to the control
    bool multiLine = false;
};

// The rectangles of an editor over `cell` (pixels of the pane's window)
// whose text measures `textHeight` and whose lines are `lineHeight` high:
// the text rectangle is inset by one pixel at the left and top and two at
// the right and bottom, its left edge 3 pixels further in and moved by the
// alignment style (0 left: +2, 1 centred: one wider, 2 right: -1); it
// stands at the free height's offset (at least -1), at least a line and 3
// pixels high, its top never so low that a line no longer fits.
EditorRects LayoutEditorRects(const RECT& cell, int lineHeight, int textHeight, int style);

// Where a drop-down editor stands over the cell: one text line high at
// the cell's bottom, 3 pixels wider on each side, raised by half (drop-down
// list) or a quarter (with an edit field) of the cell's extra height; its
// window is kDropDownLines times that high.
RECT DropDownEditorRect(const RECT& cell, int lineHeight, uint16_t kind);

// One editor of the family. The base behaviour is the text editor's; the
// kinds differ in how they make their control (Activate), read the value
// back and where they stand.
class GridCellEditor {
public:
    // Takes the view, the pane and the current cell of the pane's grid;
    // loads the format, the text (for `request` 2 a click, 3 a key) and
    // the layout. A given control is the editor's from then on.
    GridCellEditor(GridView& view, GridBodyPane& pane, HWND control, uint16_t kind, int request);
    virtual ~GridCellEditor();
    GridCellEditor(const GridCellEditor&) = delete;
    GridCellEditor& operator=(const GridCellEditor&) = delete;

    virtual void LoadFormat();
    virtual void LoadText();
    virtual void Layout();
    virtual void ApplyStyle();
    virtual void SetText();
    virtual void Show(bool force);
    virtual void Hide();
    // The grid scrolled by (dx, dy) pixels: the control follows while its
    // cell stays in the pane, else hides (the edit goes on).
    virtual void Scroll(int dx, int dy);
    // Makes or readies the control and gives it the focus; false when it
    // could not be made.
    virtual bool Activate();
    // Stores the edited text (nothing when cancelled); false when a store
    // was refused (the edit stays).
    virtual bool Commit(bool cancel);
    // The control's notification (kind 0: EN_UPDATE in multi-line layout
    // scrolls the text up a line when it outgrows the cell).
    virtual void OnNotify(int code);
    // With 0, the pending refreshes: text, format, then layout and show.
    void Refresh(uint16_t flags);
    virtual bool IsModified();
    // Stores the text into the cell's field; false when refused.
    virtual bool StoreText(const std::string& text);
    // The text the control holds now.
    virtual std::string ControlText();

    HWND Control() const { return control; }
    bool Placed() const { return placed != 0; }
    const std::string& Text() const { return text; }
    const EditorRects& Rects() const { return rects; }
    uint16_t Kind() const { return kind; }

    HWND control = nullptr;
    uint16_t kind = kEditorText;
    uint16_t textLimit = 0;
    uint16_t flags = 0;
    uint32_t placed = 0;
    int request = 3;
    int style = 0;  // 0 left, 1 centred, 2 right
    HFONT font = nullptr;
    int lineHeight = 1;
    int fontPixels = 0;  // the format font's height in pixels (0: the control's own)
    std::unique_ptr<grid::CellFormat> format;
    std::string text;    // the text being edited
    std::unique_ptr<grid::VPos> column, row;

protected:
    GridView& view_;
    GridBodyPane& pane_;
    EditorRects rects;
    // The cell's rectangle in the pane's window; false when it is not shown.
    bool CellRectangle(RECT* out);
    // The control's pixels now, in the pane's window.
    RECT ControlRect() const;
    // Moves the control to the rectangle (no redraw, no z-order change).
    void MoveControl(const RECT& r);
    // The rectangle a shown control stands on (the cell's, or a drop-down's).
    virtual RECT ShownRect() const;
    void MakeFont();
};

// The edit control for ordinary fields (kind 0). Its control is made by
// `CreateControl`, which the program's editors take from the field edit
// window class; the base makes a plain edit control.
class GridTextEditor : public GridCellEditor {
public:
    GridTextEditor(GridView& view, GridBodyPane& pane, int request) : GridCellEditor(view, pane, nullptr, kEditorText, request) {}
    bool Activate() override;

protected:
    virtual HWND CreateControl(DWORD style, const RECT& r);
    // After the control was made: the properties the program's field
    // windows read.
    virtual void Prepare() {}
};

// Makes the editor of the pane's current cell for a request; null when the
// cell is not edited.
using GridEditorMaker = std::unique_ptr<GridCellEditor> (*)(GridView& view, GridBodyPane& pane, int request);

}  // namespace gridview
