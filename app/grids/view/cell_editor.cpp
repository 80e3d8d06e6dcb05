/*
 * Runs the editor laid over a worksheet's current cell, from loading its format and text to
 * handing typed text back to the view. Construction copies the current position, then loads
 * format, text and layout in that order; the control is filled later, by Activate or Refresh.
 * Layout turns the cell into pixel rectangles and sets `placed`, which Show and Scroll consult to
 * place the control or hide it. On scrolling, Scroll shifts control and rectangle together, while
 * Refresh works them out anew. Commit reads the control only when it counts as modified.
 */
#include "cell_editor.h"

#include <algorithm>
#include <string>

#include "cell_ranges.h"
#include "grid_items.h"
#include "grid_view.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace gridview {
namespace {

// CR LF for the edit control; LF alone as the records keep it.
std::string WithCrLf(const std::string& text) {
    // A line feed already preceded by CR is left as it is, so text that has CR LF does not get a
    // second CR.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string WithoutCr(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// `cell` is kept in the caller's coordinates, while `text` is relative to the cell's own corner,
// as the edit control expects. A cell 100 wide and 20 high with lines and text of 16 and style 0
// gives top 20 - 16 - 1 = 3, bottom max(18, 3 + 16 + 3) = 22, left 4 + 2 = 6 and right 98.
EditorRects LayoutEditorRects(const RECT& cell, int lineHeight, int textHeight, int style) {
    EditorRects out;
    out.cell = cell;
    lineHeight = std::max(1, lineHeight);
    const int width = cell.right - cell.left, height = cell.bottom - cell.top;
    out.multiLine = height >= 2 * lineHeight;
    RECT text{1 + 3, 1, width - 2, height - 2};
    // The text stands where the cell paints it: at the bottom of the free
    // height (a text taller than the cell starts just above the top).
    text.top = std::max(-1, height - std::max(textHeight, lineHeight) - 1);
    text.bottom = std::max<LONG>(text.bottom, text.top + lineHeight + 3);
    switch (style) {
        case 1: text.right += 1; break;
        case 2: text.right -= 1; break;
        default: text.left += 2; break;
    }
    // One line always fits.
    text.top = std::min<LONG>(text.top, height - lineHeight - 1);
    out.text = text;
    return out;
}

// Keeps the field one line high, raised from the cell's bottom by part of the spare height. With a
// cell from 0 to 40 and lines of 16 the spare is 24: a drop list is raised 12 and starts at 12,
// the other kinds are raised 6 and start at 18. The bottom includes room for the opened list.
RECT DropDownEditorRect(const RECT& cell, int lineHeight, uint16_t kind) {
    lineHeight = std::max(1, lineHeight);
    const int extra = std::max<int>(0, (cell.bottom - cell.top) - lineHeight);
    const int raise = kind == kEditorDropList ? extra / 2 : extra / 4;
    RECT r{cell.left - 3, cell.bottom - lineHeight - raise, cell.right + 3, 0};
    r.bottom = r.top + lineHeight * kDropDownLines;
    return r;
}

// The positions are cloned, so the editor stays on its cell when the body's current cell moves.
// Layout comes last because it measures the loaded text in the loaded font.
GridCellEditor::GridCellEditor(GridView& view, GridBodyPane& pane, HWND given, uint16_t editorKind, int editRequest)
    : control(given), kind(editorKind), request(editRequest), view_(view), pane_(pane) {
    if (given) flags |= kEditorGivenControl;
    grid::GridBody* body = view.GridBodyPart();
    if (body && body->CurrentColumn()) column = body->CurrentColumn()->Clone();
    if (body && body->CurrentRow()) row = body->CurrentRow()->Clone();
    text.reserve(kEditorTextRoom);
    LoadFormat();
    LoadText();
    Layout();
}

GridCellEditor::~GridCellEditor() {
    // A given control outlives the editor. The IsWindow test covers a control already destroyed
    // along with its parent window.
    if (control && IsWindow(control) && !(flags & kEditorGivenControl)) DestroyWindow(control);
    if (font) DeleteObject(font);
}

void GridCellEditor::MakeFont() {
    // A control does not own the font it was sent, so ApplyStyle has to follow a rebuild to hand
    // it the new one, as Refresh does.
    if (font) DeleteObject(font);
    font = nullptr;
    if (!format) return;
    const int twips = std::max(1, view_.PixelTwips());
    // Twips to pixels, at least 1: a height of 200 at 15 twips per pixel gives 13. The minus sign
    // below asks for that character height instead of a cell height.
    fontPixels = std::max(1, static_cast<int>(format->fontHeight) / twips);
    font = CreateFontA(-fontPixels, 0, 0, 0, (format->fontStyle & 0x1) ? FW_BOLD : FW_NORMAL,
                       (format->fontStyle & 0x2) ? 1 : 0, (format->fontStyle & 0x4) ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0,
                       0, 0, "Arial");
    // Measured on the screen: the grid window's own context may keep the
    // twips mapping of its last paint.
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    lineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
}

void GridCellEditor::LoadFormat() {
    format.reset();
    grid::GridItem* columnItem = column && view_.ColumnAxis() ? view_.ColumnAxis()->ItemAt(*column) : nullptr;
    grid::GridItem* rowItem = row && view_.RowAxis() ? view_.RowAxis()->ItemAt(*row) : nullptr;
    if (!columnItem || !rowItem) return;
    grid::StampedCellFormat scratch;
    // Cloned because `scratch` ends with this method while the format is kept.
    format = view_.EffectiveFormat(*columnItem, *rowItem, scratch, column.get(), row.get()).Clone();
    // The cell's alignment: its format's own when it has one, else numbers right.
    const CellContent content = view_.CellValue(*column, *row, *rowItem, *columnItem);
    // Flag 0x10 says the format has its own alignment, held in bits 0x70 of fontStyle. 0x20
    // becomes style 1 and 0x40 style 2, the values of ES_CENTER and ES_RIGHT; the rest become 0,
    // left.
    int horizontal = content.number ? 0x40 : 0x10;
    if (format->flags & 0x10) horizontal = format->fontStyle & 0x70;
    style = horizontal == 0x20 ? 1 : horizontal == 0x40 ? 2 : 0;
    MakeFont();
}

void GridCellEditor::LoadText() {
    text.clear();
    // CellEditText writes nothing when it refuses, so the text then stays empty.
    if (column && row) view_.CellEditText(*column, *row, request, &text);
}

// Answers the cell in host window pixels, clipped to the pane, and false when no part of it is
// inside. The range comes in twips from the pane's corner: 300 twips at 15 per pixel in a pane
// starting at 40 gives 60.
bool GridCellEditor::CellRectangle(RECT* out) {
    *out = RECT{0, 0, 0, 0};
    if (!column || !row) return false;
    RECT twips{};
    if (!RangeRect(view_, pane_, nullptr, CellRange{column.get(), row.get(), column.get(), row.get()}, &twips, false,
                   false))
        return false;
    const int px = std::max(1, view_.PixelTwips());
    const RECT& own = pane_.Rect();
    *out = RECT{own.left + twips.left / px, own.top + twips.top / px, own.left + twips.right / px,
                own.top + twips.bottom / px};
    IntersectRect(out, out, &own);
    return !IsRectEmpty(out);
}

void GridCellEditor::Layout() {
    RECT cell{};
    if (!CellRectangle(&cell)) {
        // `rects` keeps its former values here, so callers must look at `placed` before using
        // them.
        placed = 0;
        return;
    }
    // The text measured as the cell would draw it ("A" for an empty one).
    int textHeight = lineHeight;
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        const std::string measured = text.empty() ? std::string("A") : text;
        RECT measure{0, 0, cell.right - cell.left, 0};
        // DT_CALCRECT draws nothing, and without DT_WORDBREAK only line breaks in the text add
        // height.
        DrawTextA(dc, measured.c_str(), static_cast<int>(measured.size()), &measure,
                  DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
        textHeight = measure.bottom - measure.top;
        if (old) SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    rects = LayoutEditorRects(cell, lineHeight, textHeight, style);
    flags = static_cast<uint16_t>(rects.multiLine ? (flags | kEditorMultiLine) : (flags & ~kEditorMultiLine));
    placed = 1;
}

void GridCellEditor::ApplyStyle() {
    if (!control) return;
    if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (kind == kEditorListBox) {
        SendMessageA(control, LB_SETITEMHEIGHT, 0, rects.cell.bottom - rects.cell.top);
        return;
    }
    if (kind != kEditorText) {
        // Combo kinds: the selection field and the items one line high.
        SendMessageA(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), lineHeight);
        SendMessageA(control, CB_SETITEMHEIGHT, 0, lineHeight);
        return;
    }
    const auto windowStyle = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    // Only the two alignment bits are replaced; the control's other style bits stay.
    SetWindowLongA(control, GWL_STYLE, static_cast<LONG>((windowStyle & ~DWORD{3}) | static_cast<DWORD>(style & 3)));
    if (format && grid::IsColour(format->fillColour))
        SendMessageA(control, kMsgEditFillColour, 0, static_cast<LPARAM>(format->fillColour & 0xFFFFFF));
    if (kind == kEditorText) SendMessageA(control, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rects.text));
}

void GridCellEditor::SetText() {
    if (!control) return;
    const std::string shown = WithCrLf(text);
    if (kind != kEditorText) {
        const UINT select = kind == kEditorListBox ? LB_SELECTSTRING : CB_SELECTSTRING;
        // The search starts at the top (-1) and matches by prefix, so "Ab" can select "Abc".
        // Without a match the selection is cleared, so that the previous item does not stay
        // selected.
        const LRESULT found =
            SendMessageA(control, select, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(shown.c_str()));
        if (found < 0) SendMessageA(control, kind == kEditorListBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    // Sent after the selection, since clearing a combo's selection also empties its edit field.
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // Loaded text is no change by the user; IsModified answers true only after an edit.
    if (kind == kEditorText) SendMessageA(control, EM_SETMODIFY, 0, 0);
}

RECT GridCellEditor::ControlRect() const {
    RECT r{};
    if (!control) return r;
    GetWindowRect(control, &r);
    // From screen to the parent's client coordinates, the ones MoveControl takes, so that Show can
    // compare the two.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void GridCellEditor::MoveControl(const RECT& r) {
    // SWP_NOREDRAW leaves the screen as it was; a caller that needs a repaint must invalidate.
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

RECT GridCellEditor::ShownRect() const { return rects.cell; }

void GridCellEditor::Show(bool force) {
    if (!control) return;
    if (!placed) {
        Hide();
        return;
    }
    const RECT wanted = ShownRect();
    if (force || !SameRect(wanted, ControlRect())) MoveControl(wanted);
    // EM_SETRECTNP sets the rectangle without repainting, as the whole control is invalidated
    // next.
    if (kind == kEditorText) SendMessageA(control, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rects.text));
    InvalidateRect(control, nullptr, TRUE);
    SetFocus(control);
}

void GridCellEditor::Hide() {
    placed = 0;
    if (!control) return;
    const RECT r = ControlRect();
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The control keeps its size and what was typed but lies wholly outside the parent's client
    // area: one of 80 by 20 goes to -80, -20. Focus inside it returns to the host window, or keys
    // would go to an editor nobody sees.
    MoveControl(RECT{-width, -height, 0, 0});
    HWND focus = GetFocus();
    if (focus && (focus == control || IsChild(control, focus))) SetFocus(pane_.HostWindow());
}

void GridCellEditor::Scroll(int dx, int dy) {
    if (!control) return;
    // The opened list is closed first, as it would not move along with the field.
    if (kind == kEditorCombo || kind == kEditorDropList || kind == kEditorDropEdit) {
        RECT old = ControlRect();
        SendMessageA(control, CB_SHOWDROPDOWN, FALSE, 0);
        InflateRect(&old, 3, 3);
        InvalidateRect(pane_.HostWindow(), &old, TRUE);
    }
    if (!placed) {
        // A hidden editor comes back when its cell is shown again.
        Layout();
        if (placed) Show(true);
        return;
    }
    RECT moved = ControlRect();
    OffsetRect(&moved, dx, dy);
    // Moved in step with the control, because Show later compares it with the control's real
    // place.
    OffsetRect(&rects.cell, dx, dy);
    RECT meets{};
    const RECT& own = pane_.Rect();
    // An editor partly outside the pane is moved whole, not clipped. Once no part meets the pane,
    // Hide clears `placed`, and the next Scroll goes through Layout.
    if (IntersectRect(&meets, &moved, &own)) MoveControl(moved);
    else Hide();
}

bool GridCellEditor::Activate() { return control != nullptr; }

bool GridCellEditor::IsModified() {
    // Only the edit control keeps a modified mark; the other kinds count as changed, so Commit
    // stores them each time.
    if (kind != kEditorText) return true;
    return control && SendMessageA(control, EM_GETMODIFY, 0, 0) != 0;
}

std::string GridCellEditor::ControlText() {
    if (!control) return text;
    const auto length = static_cast<int>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0));
    // One more than the length for the closing null, which WM_GETTEXT writes but does not count:
    // "abc" reads into 4 characters and is cut back to 3.
    std::string read(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    const auto got =
        static_cast<int>(SendMessageA(control, WM_GETTEXT, read.size(), reinterpret_cast<LPARAM>(read.data())));
    read.resize(static_cast<size_t>(std::max(got, 0)));
    return WithoutCr(read);
}

bool GridCellEditor::StoreText(const std::string& typed) {
    return column && row && view_.StoreCellText(*column, *row, typed);
}

// False means only that storing failed. A cancelled or unmodified edit and an editor without a
// cell answer true, with nothing stored.
bool GridCellEditor::Commit(bool cancel) {
    if (!column || !row) return true;
    if (cancel) return true;
    if (!IsModified()) return true;
    if (CellTextSource* cells = view_.Cells()) {
        grid::GridItem* columnItem = view_.ColumnAxis() ? view_.ColumnAxis()->ItemAt(*column) : nullptr;
        if (columnItem) cells->RaiseCellEvent(kGridEventCellStored, columnItem->GetFieldId());
    }
    text = ControlText();
    return StoreText(text);
}

// Raises the text's top by one line when the lines outgrow the rectangle, stopping at -1. With
// lines of 16 and a text from 40 to 62, a second line needs 32 against 22, so the top goes to 24.
// It is not lowered again when lines are deleted.
void GridCellEditor::OnNotify(int code) {
    if (kind != kEditorText || code != EN_UPDATE || !(flags & kEditorMultiLine) || !control) return;
    const auto lines = static_cast<int>(SendMessageA(control, EM_GETLINECOUNT, 0, 0));
    if (lines * lineHeight <= rects.text.bottom - rects.text.top) return;
    const LONG raised = std::max<LONG>(-1, rects.text.top - lineHeight);
    if (raised == rects.text.top) return;
    rects.text.top = raised;
    SendMessageA(control, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rects.text));
}

// Zero stands for whatever the flags hold as pending; with nothing pending the editor is only laid
// out and shown again. Reloading the text replaces what was typed in a text, combo or list box
// control. Layout follows both loads because it depends on font and text.
void GridCellEditor::Refresh(uint16_t which) {
    if (which == 0) which = flags & (kEditorRefreshFormat | kEditorRefreshText);
    if (which & kEditorRefreshText) {
        LoadText();
        if (kind == kEditorText || kind == kEditorCombo || kind == kEditorListBox) SetText();
    }
    if (which & kEditorRefreshFormat) {
        LoadFormat();
        ApplyStyle();
    }
    Layout();
    Show((which & (kEditorRefreshFormat | kEditorRefreshText)) != 0);
    flags = static_cast<uint16_t>(flags & ~(kEditorRefreshFormat | kEditorRefreshText));
}

HWND GridTextEditor::CreateControl(DWORD windowStyle, const RECT& r) {
    // For a child window the menu argument carries the control's id.
    return CreateWindowExA(0, "EDIT", "", windowStyle, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           pane_.HostWindow(), reinterpret_cast<HMENU>(static_cast<intptr_t>(kGridEditorControlId)),
                           nullptr, nullptr);
}

bool GridTextEditor::Activate() {
    // The control is created once; a later call reuses it and loads style and text again.
    if (!control) {
        const DWORD windowStyle = static_cast<DWORD>(style & 3) | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS |
                                  ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL;
        control = CreateControl(windowStyle, rects.cell);
        if (!control) return false;
        Prepare();
    }
    // Limits what the user can enter, not the text SetText puts in.
    if (textLimit) SendMessageA(control, EM_LIMITTEXT, textLimit, 0);
    ApplyStyle();
    SetText();
    if (placed) {
        MoveControl(rects.cell);
        SetFocus(control);
    } else {
        Hide();
    }
    // Everything is selected, so the first character typed replaces the old text.
    SendMessageA(control, EM_SETSEL, 0, -1);
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    return true;
}

}  // namespace gridview
