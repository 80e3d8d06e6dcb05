// The layout dialog of fixed-length text files: a grid with one row a field
// (name, type, first column, width) over the caller's layout.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "dispatcher.h"
#include "error_report.h"
#include "field_grid.h"
#include "measurements.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "qengine_text.h"
#include "text_file_layout_dialogs.h"
#include "tv_grid.h"
#include "view_context.h"

namespace files {
namespace {

// Lets the user edit a fixed-length layout in a grid and turns the rows back into field entries.
// FileFixedLayoutDialog sets the import flag and runs LayoutProc, whose Open builds the grid and
// fills it from the layout. While the user edits, the grid's notifications reach GridNote, which
// records what changed, and CellChanging, which moves later starts and refuses duplicate names.
// These share the state behind Editing(). Accept replaces the layout's entries, and writes its
// count and options once the rows pass, while Cancel sets the count to 0.
constexpr char kBlockProp[] = "FixedLayoutBlock";
constexpr int kHelpIdQuery = 1997;
constexpr int kEmptyRowsWithoutLayout = 51;
constexpr size_t kNameRead = 80;
constexpr int kMsgNameTaken = 33380;
// A type's string id serves both as the text of the cell and as the type id kept in the cell's
// data.
constexpr int kTextTypeName = IDS_FIELD_TYPE_NUMBER + 1;

// Flags of the one layout dialog there can be.
constexpr unsigned kCellTextChanged = 1;
// Set when the edit of a start or width cell ends, and cleared by MoveLaterStarts once the later
// rows have followed.
constexpr unsigned kStartsMustMove = 2;
// Set before the dialog opens, and the one flag that Open keeps.
constexpr unsigned kImportLayout = 4;

// Open allocates this block and WM_DESTROY deletes it; the layout it points to belongs to the
// caller.
struct LayoutBlock {
    HWND dialog = nullptr;
    FixedLengthLayout* layout = nullptr;
};

// Only one layout dialog is ever open; this is its grid and editing state.
struct LayoutEditing {
    FieldGrid grid;
    int rowHeight = 0;
    // The row the user is in, or -1 before the first cell change, when there is no row to check
    // for a duplicate name.
    int editedRow = -1;
    int editedColumn = 0;
    // The number the current start or width cell held before its edit; the distance the later
    // starts move is measured from it.
    long remembered = 0;
    unsigned flags = 0;
};

// The one instance outlives each dialog, so Open and FileFixedLayoutDialog must reset what a
// previous run left in it.
LayoutEditing& Editing() {
    static LayoutEditing editing;
    return editing;
}

bool IsNumberColumn(int column) { return column == kLayoutColStart || column == kLayoutColWidth; }

std::string Cell(int row, int column) { return Editing().grid.Text(row, column); }

FixedLayoutRow RowAt(int row) {
    const FieldGrid& grid = Editing().grid;
    FixedLayoutRow r;
    r.name = grid.Text(row, kLayoutColName).substr(0, kNameRead);
    // The cell's data counts only while its text is not empty, so a blanked type cell reads as no
    // type even if an old id is still stored.
    if (!grid.Text(row, kLayoutColType).empty()) r.typeId = static_cast<int>(grid.Data(row, kLayoutColType));
    r.start = grid.Text(row, kLayoutColStart);
    r.width = grid.Text(row, kLayoutColWidth);
    return r;
}

// Element i is grid row i, blank rows included; Duplicate and MoveLaterStarts rely on the matching
// indexes.
std::vector<FixedLayoutRow> Rows() {
    std::vector<FixedLayoutRow> rows;
    const int n = Editing().grid.RowCount();
    for (int r = 0; r < n; ++r) rows.push_back(RowAt(r));
    return rows;
}

// Text and data must change together, because RowAt tests the one and reads the other.
void SetType(int row, int stringId) {
    Editing().grid.SetText(row, kLayoutColType, app::UtilLoadText(stringId));
    Editing().grid.SetData(row, kLayoutColType, stringId);
}

void AppendEmptyRows(int count) {
    for (int i = 0; i < count; ++i) Editing().grid.AppendRow(Editing().rowHeight);
}

// Rows for the entries (a picture has none), then the empty rows with the
// next free column in the first.
void FillFromEntries(FixedLengthFieldRecord* entries, uint32_t n) {
    FieldGrid& grid = Editing().grid;
    // Normalises the caller's entries in place, before they are shown.
    FixedLayoutNormalise(entries, n);
    int row = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const FixedLengthFieldRecord& e = entries[i];
        // Skipped pictures do not advance row, so from here on a grid row and its entry index can
        // differ.
        if (e.valueType == kValuePicture) continue;
        grid.AppendRow(Editing().rowHeight);
        grid.SetText(row, kLayoutColName, e.name);
        SetType(row, fields::FldTypeStringId(e.valueType));
        grid.SetText(row, kLayoutColStart, std::to_string(e.startColumn));
        grid.SetText(row, kLayoutColWidth, std::to_string(e.width));
        ++row;
    }
    AppendEmptyRows(kLayoutRowsBelowEntries);
    // row now names the first empty row. Entries at 1 (width 5) and 6 (width 4) put 10 here.
    grid.SetText(row, kLayoutColStart, std::to_string(FixedLayoutNextFree(entries, n)));
}

// Adds the columns in the order name, type, start, width. The hidden controls of the dialog
// template supply the widths of type and start, and the name column takes what remains. With a
// client width of 400, a type of 100, a start of 50 and a 17-pixel scroll bar, that is 400 - 100 -
// 50 - 50 - 17 = 183; it does not go below 40.
void AddColumns(HWND dialog) {
    FieldGrid& grid = Editing().grid;
    RECT area{}, combo{}, start{};
    GetClientRect(grid.Window(), &area);
    GetWindowRect(GetDlgItem(dialog, kLayoutTypeCombo), &combo);
    GetWindowRect(GetDlgItem(dialog, kLayoutStartWidth), &start);
    const int typeWidth = combo.right - combo.left, startWidth = start.right - start.left;
    const int widthWidth = startWidth;
    const int nameWidth = std::max(40, static_cast<int>(area.right) - typeWidth - startWidth - widthWidth -
                                           GetSystemMetrics(SM_CXVSCROLL));
    const std::string headings[] = {app::UtilLoadText(IDS_FIELDDEF_HEAD_NAME), app::UtilLoadText(IDS_FIELDDEF_HEAD_TYPE),
                                    app::UtilLoadText(IDS_LAYOUT_HEAD_START), app::UtilLoadText(IDS_LAYOUT_HEAD_WIDTH)};
    grid.Send(kTvgAddColumn, static_cast<WPARAM>(nameWidth), reinterpret_cast<LPARAM>(headings[0].c_str()));
    grid.Send(kTvgTextLimit, 32, 0);
    grid.Send(kTvgAddColumn, static_cast<WPARAM>(typeWidth), reinterpret_cast<LPARAM>(headings[1].c_str()));
    grid.Send(kTvgAttachEditor, 1, reinterpret_cast<LPARAM>(GetDlgItem(dialog, kLayoutTypeCombo)));
    grid.Send(kTvgAddColumn, static_cast<WPARAM>(startWidth), reinterpret_cast<LPARAM>(headings[2].c_str()));
    grid.Send(kTvgTextLimit, 5, 0);
    grid.Send(kTvgAddColumn, 0xFFFF, reinterpret_cast<LPARAM>(headings[3].c_str()));
    grid.Send(kTvgTextLimit, 5, 0);
}

// A text height of 16 without external leading gives rows of 20 pixels.
int RowHeight(HWND dialog) {
    HDC dc = GetDC(dialog);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    ReleaseDC(dialog, dc);
    return metrics.tmHeight + 4 - metrics.tmExternalLeading;
}

void EditFirstCell() {
    FieldGrid& grid = Editing().grid;
    grid.Select(0, kLayoutColName);
    grid.Send(kTvgKeyEditing, 0, 0);
    SetFocus(grid.Window());
}

// Returns false when the block or the grid window cannot be made, and LayoutProc then ends the
// dialog with 0.
bool Open(HWND dialog, FixedLengthLayout* layout) {
    auto* block = new (std::nothrow) LayoutBlock{dialog, layout};
    if (!block) {
        app::FatalMessageBox(3);
        return false;
    }
    // Attached before the grid is created, so that WM_DESTROY also frees the block when the
    // creation fails.
    SetPropA(dialog, kBlockProp, block);
    HWND place = GetDlgItem(dialog, kLayoutPlaceholder);
    RECT area{};
    GetWindowRect(place, &area);
    // The rectangle is in screen coordinates, while a child window is placed in the client
    // coordinates of its parent; the 2 converts both corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(place, SW_HIDE);
    EnableWindow(place, FALSE);
    HWND window = ViewCreateSampleWindow(dialog, &area, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | kTvgColumnHeaders);
    if (!window) return false;
    // With this id GetDlgItem finds the grid like a control of the template.
    SetWindowLongPtrA(window, GWL_ID, kLayoutGrid);
    LayoutEditing& editing = Editing();
    editing.grid.SetWindow(window);
    editing.editedRow = -1;
    editing.flags &= kImportLayout;
    HWND combo = GetDlgItem(dialog, kLayoutTypeCombo);
    FileFillTextTypeList(combo);
    ShowWindow(combo, SW_HIDE);
    // Needed before any row is added, since AppendRow is given this height.
    editing.rowHeight = RowHeight(dialog);
    AddColumns(dialog);
    // The pointer decides, not the count: a null pointer starts a new layout with one text row at
    // column 1.
    if (layout->entries) {
        FillFromEntries(layout->entries, layout->count);
    } else {
        AppendEmptyRows(kEmptyRowsWithoutLayout);
        SetType(0, kTextTypeName);
        editing.grid.SetText(0, kLayoutColStart, "1");
        // Matches the "1" just shown, so a first edit of that start is measured from it.
        editing.remembered = 1;
    }
    SendMessageA(combo, CB_SETITEMHEIGHT, 0, editing.rowHeight);
    CheckRadioButton(dialog, kFirstOptionOff, kFirstOptionOn, layout->firstOption ? kFirstOptionOn : kFirstOptionOff);
    CheckDlgButton(dialog, kNamesLineBox, layout->namesFromFirstLine ? BST_CHECKED : BST_UNCHECKED);
    EditFirstCell();
    return true;
}

// A duplicate name keeps the user in that row's name cell.
bool Duplicate(int row) {
    const std::vector<FixedLayoutRow> rows = Rows();
    // A negative result means that no other row has this name.
    if (FixedLayoutDuplicate(rows, static_cast<size_t>(row)) < 0) return false;
    app::ShowMessageId(kMsgNameTaken, MB_ICONSTOP, {app::MsgArg(rows[static_cast<size_t>(row)].name.c_str())});
    Editing().grid.Select(row, kLayoutColName);
    return true;
}

// Applies a finished edit to the rows below it. The grid is read into a copy, the copy is shifted,
// and the starts that differ are written back. If the first row's width goes from 5 to 3,
// remembered is 5 and now is 3, so a second row at 6 moves to 4.
void MoveLaterStarts() {
    LayoutEditing& editing = Editing();
    const int keepRow = editing.grid.CurrentRow(), keepColumn = editing.grid.CurrentColumn();
    std::vector<FixedLayoutRow> rows = Rows();
    // An editedRow of -1 stands for row 0 here.
    const size_t edited = static_cast<size_t>(std::max(editing.editedRow, 0));
    if (edited < rows.size()) {
        const long now = FixedLayoutCellValue(editing.editedColumn == kLayoutColStart ? rows[edited].start : rows[edited].width);
        const std::vector<FixedLayoutRow> before = rows;
        FixedLayoutShiftStarts(rows, edited, editing.remembered, now);
        for (size_t r = edited + 1; r < rows.size(); ++r)
            if (rows[r].start != before[r].start) editing.grid.SetText(static_cast<int>(r), kLayoutColStart, rows[r].start);
        // A second edit of the same cell is then measured from the new value.
        editing.remembered = now;
    }
    editing.grid.Select(keepRow, keepColumn);
    editing.flags &= ~kStartsMustMove;
}

// The grid asks to move to (row, column); 0 keeps the current cell.
LRESULT CellChanging(int row, int column) {
    // Rows are added first, so that at least kLayoutEmptyRowsAhead rows lie below the target.
    LayoutEditing& editing = Editing();
    while (editing.grid.RowCount() - 1 - row < kLayoutEmptyRowsAhead) editing.grid.AppendRow(editing.rowHeight);
    // Must run before editedRow and remembered are overwritten below, because the shift still
    // needs those of the cell being left.
    if (editing.flags & kStartsMustMove) MoveLaterStarts();
    if (row != editing.editedRow) {
        // The refusal leaves editedRow alone, so the same row is checked again at the next attempt
        // to leave it.
        if (editing.editedRow >= 0 && Duplicate(editing.editedRow)) return 0;
        editing.editedRow = row;
        // An unnamed row is set to text on entry, whatever type it had.
        if (Cell(row, kLayoutColName).empty()) SetType(row, kTextTypeName);
    }
    // Also done for a move within the row, as start and width each need their own old value.
    if (IsNumberColumn(column)) editing.remembered = FixedLayoutCellValue(Cell(row, column));
    return 1;
}

// The first line of the file proposes the layout (imports only).
void NamesLineClicked(HWND dialog, FixedLengthLayout* layout) {
    if (!(Editing().flags & kImportLayout) || !layout->path) return;
    // Clearing the box does not bring the earlier rows back.
    if (IsDlgButtonChecked(dialog, kNamesLineBox) != BST_CHECKED) return;
    OpenParameterBlock block{};
    block.words[kFixedLayoutWord] = reinterpret_cast<SlotWord>(layout->entries);
    block.words[kFixedCountWord] = layout->count;
    const int status = ExtGetFixedFields(layout->path, &block);
    // Pointer and count are taken back before the status is tested, so the layout follows whatever
    // the call left in the block, even on failure.
    layout->entries = reinterpret_cast<FixedLengthFieldRecord*>(block.words[kFixedLayoutWord]);
    layout->count = static_cast<uint32_t>(block.words[kFixedCountWord]);
    if (status != 0) {
        app::ErrorReportRecord report;
        report.status = status;
        report.msgArg1 = app::MsgArg(layout->path);
        app::ReportError(&report);
        // After a failed read the grid keeps its rows, and the disabled box stops a second attempt
        // in this dialog.
        CheckDlgButton(dialog, kNamesLineBox, BST_UNCHECKED);
        EnableWindow(GetDlgItem(dialog, kNamesLineBox), FALSE);
        return;
    }
    Editing().grid.DeleteAll();
    // The old row number means nothing in the refilled grid and must not be checked for
    // duplicates.
    Editing().editedRow = -1;
    FillFromEntries(layout->entries, layout->count);
    EditFirstCell();
}

void Refuse(int row, int messageId, const app::MsgArgs& args) {
    app::ShowMessageId(messageId, MB_ICONEXCLAMATION, args);
    Editing().grid.Select(row, kLayoutColName);
    Editing().grid.Send(kTvgKeyEditing, 0, 0);
}

// OK: the rows become the layout's entries, or a message keeps the dialog.
void Accept(HWND dialog, FixedLengthLayout* layout) {
    LayoutEditing& editing = Editing();
    // OK can come while the last edit has not yet been followed by a cell change, so the pending
    // shift is made before the rows are read.
    if (editing.flags & kStartsMustMove) MoveLaterStarts();
    const int current = std::max(editing.grid.CurrentRow(), 0);
    // Checks the current row; a row left earlier went through this check in CellChanging.
    if (Duplicate(current)) return;
    uint32_t maxWidth[8] = {};
    DelimitedTextMaxWidths(maxWidth);
    const std::vector<FixedLayoutRow> rows = Rows();
    FixedLayoutAcceptance accepted = FixedLayoutAccept(rows, layout->count, maxWidth);
    // One entry a row, and never fewer than the count the layout still
    // names while a refusal keeps the dialog open.
    const size_t room = std::max<size_t>({rows.size(), layout->count, 1});
    // Allocated before the old block is freed, so a failure here leaves the layout's entries
    // intact.
    FixedLengthFieldRecord* made = AllocFixedLengthFieldInfo(static_cast<uint32_t>(room));
    if (!made) {
        app::FatalMessageBox(3);
        EndDialog(dialog, 0);
        return;
    }
    FileFreeFixedFieldInfo(layout->entries);
    layout->entries = made;
    std::copy(accepted.entries.begin(), accepted.entries.end(), made);
    // This refusal names the row at fault, which gets the selection; the others below select the
    // current row.
    if (accepted.messageId == IDS_MSG_LAYOUT_CELL_MISSING) {
        Refuse(static_cast<int>(accepted.row), accepted.messageId, {app::MsgArg(app::UtilLoadText(accepted.argument).c_str())});
        return;
    }
    if (accepted.messageId == IDS_MSG_LAYOUT_TOO_FEW) {
        Refuse(current, accepted.messageId, {app::MsgArg::Number(accepted.argument)});
        return;
    }
    if (accepted.messageId != 0) {
        Refuse(current, accepted.messageId, {});
        return;
    }
    if (accepted.entries.size() < room) {
        // If shrinking fails, the larger block stays in use.
        if (FixedLengthFieldRecord* fitted =
                ReAllocFixedLengthFieldInfo(layout->entries, static_cast<uint32_t>(accepted.entries.size())))
            layout->entries = fitted;
    }
    // The count changes on success only. A refused OK keeps the old one, so the next OK is
    // measured against the same number of fields.
    layout->count = static_cast<uint32_t>(accepted.entries.size());
    layout->firstOption = IsDlgButtonChecked(dialog, kFirstOptionOn) == BST_CHECKED ? 1 : 0;
    layout->namesFromFirstLine = IsDlgButtonChecked(dialog, kNamesLineBox) == BST_CHECKED ? 1 : 0;
    EndDialog(dialog, 1);
}

// A count of 0 tells the caller that there is no layout. An import's entries are freed here, while
// those of an export stay with the caller.
void Cancel(HWND dialog, FixedLengthLayout* layout) {
    layout->count = 0;
    if (Editing().flags & kImportLayout) {
        FileFreeFixedFieldInfo(layout->entries);
        layout->entries = nullptr;
    }
    EndDialog(dialog, 0);
}

// The grid's notifications; the answer goes into the dialog's message result.
LRESULT GridNote(HWND dialog, UINT message, LPARAM lParam) {
    LayoutEditing& editing = Editing();
    switch (message) {
        case kTvgNoteCellChanged:
            // The row is in the high word and the column in the low word: 0x00010002 is row 1,
            // column 2.
            return CellChanging(HIWORD(static_cast<DWORD>(lParam)), LOWORD(static_cast<DWORD>(lParam)));
        case kTvgNoteEditChange: editing.flags |= kCellTextChanged; return 0;
        case kTvgNoteEditDone:
            // An edit that ended without a change moves nothing.
            if (editing.flags & kCellTextChanged) {
                // Kept now, because the current column may be another one by the time
                // MoveLaterStarts runs.
                editing.editedColumn = editing.grid.CurrentColumn();
                if (IsNumberColumn(editing.editedColumn)) editing.flags |= kStartsMustMove;
                editing.flags &= ~kCellTextChanged;
            }
            return 0;
        // Posted rather than called, so the grid's notification returns before the dialog closes.
        case kTvgNoteEscape: PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
        case kTvgNoteTab: return 1;
        default: return 0;
    }
}

INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    auto* block = static_cast<LayoutBlock*>(GetPropA(dialog, kBlockProp));
    switch (message) {
        case WM_INITDIALOG:
            if (!Open(dialog, reinterpret_cast<FixedLengthLayout*>(lParam))) EndDialog(dialog, 0);
            // FALSE keeps the focus where EditFirstCell put it.
            return FALSE;
        case kTvgNoteCellChanged:
        case kTvgNoteEditChange:
        case kTvgNoteEditDone:
        case kTvgNoteEscape:
        case kTvgNoteTab:
            // A dialog procedure's return value says only whether the message was handled; the
            // answer the sender receives goes through DWLP_MSGRESULT.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, GridNote(dialog, message, lParam));
            return TRUE;
        case kHelpIdQuery:
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, IDD_FIXED_LAYOUT);
            return TRUE;
        case WM_COMMAND:
            if (!block) return FALSE;
            switch (LOWORD(wParam)) {
                case IDOK: Accept(dialog, block->layout); return TRUE;
                case IDCANCEL: Cancel(dialog, block->layout); return TRUE;
                case kLayoutHelp: PostMessageA(app::App().mainWindow, WM_COMMAND, app::kCmdContextHelp, 0); return TRUE;
                case kNamesLineBox:
                    if (HIWORD(wParam) == BN_CLICKED) NamesLineClicked(dialog, block->layout);
                    return TRUE;
                default: return FALSE;
            }
        case WM_DESTROY:
            RemovePropA(dialog, kBlockProp);
            delete block;
            // The editing state outlives the window and must not keep its handle.
            Editing().grid.SetWindow(nullptr);
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// Returns 1 with entries the caller must free with FileFreeFixedFieldInfo, or 0 with a count of 0.
// The flags are set before the dialog runs because Open reads them.
int FileFixedLayoutDialog(FixedLengthLayout* layout, bool import) {
    LayoutEditing& editing = Editing();
    editing.flags = import ? kImportLayout : 0;
    const INT_PTR r = DlgBoxParam(app::App().resources, MAKEINTRESOURCE(IDD_FIXED_LAYOUT), app::AppGetOwnerWindow(),
                                  LayoutProc, reinterpret_cast<LPARAM>(layout));
    editing.editedRow = -1;
    // Covers a cancel, a failed Open and a dialog that did not run.
    if (r != 1) {
        layout->count = 0;
        return 0;
    }
    return 1;
}

}  // namespace files
