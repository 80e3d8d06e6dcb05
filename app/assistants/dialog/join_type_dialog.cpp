/*
 * Runs a modal dialog that shows a join's two tables beside each of three join kinds, draws lines
 * between the joined fields, and stores the kind picked in the document. The entry point keeps the
 * state on its own stack and passes it as the init parameter; the init step puts it in DWLP_USER,
 * where painting and the commands find it. The lists are for display: they are scrolled to the
 * given fields once and then disabled. The kind comes back as the dialog's result, and the entry
 * point writes it to the join.
 */
#include "join_type_dialog.h"

#include <utility>

#include "app_state.h"
#include "document_records.h"
#include "joins.h"
#include "list_fill.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "schema.h"

namespace {

// Memo, boolean and picture fields cannot be joined.
constexpr uint32_t kJoinableFields = 0x70;

// Lives on the entry point's stack while the modal dialog runs. visibleRows starts at 1 and is
// measured once the list controls exist.
struct JoinTypeState {
    DocumentRecord* doc;
    uint16_t join;
    uint32_t firstField, secondField;
    int visibleRows;
};

// Searches by item data, which holds the field id, not by text. Gives -1 for a field the list does
// not hold, and callers must test for that.
int RowOf(HWND list, uint32_t field) {
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == field)
            return static_cast<int>(i);
    return -1;
}

// The table comes out of the field id itself, so title and rows follow whichever field is passed.
void SetUpList(HWND dialog, int id, const JoinTypeState& s, uint32_t field) {
    HWND list = GetDlgItem(dialog, id);
    const uint16_t table = FieldIdTable(field);
    if (const TableRecord* t = schema::DocGetTable(s.doc, table)) SetWindowTextA(list, t->displayName);
    ListFillFields(s.doc, table, dialog, id, kJoinableFields);
    const int row = RowOf(list, field);
    // A field that is not listed leaves the list without a selection and at its top.
    if (row >= 0) {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(AsstJoinTypeTopIndex(row, s.visibleRows)), 0);
    }
    ShowWindow(list, SW_SHOWNA);
    // Disabled lists take no scrolling or selecting by the user, so the lines painted between them
    // keep matching the rows.
    EnableWindow(list, FALSE);
}

void InitDialog(HWND dialog, JoinTypeState& s) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
    HWND first = GetDlgItem(dialog, kAsstJoinTypeLists[0][0]);
    RECT client{};
    GetClientRect(first, &client);
    const LRESULT itemHeight = SendMessageA(first, LB_GETITEMHEIGHT, 0, 0);
    // Counts whole rows: a client height of 100 with items 16 high gives 6. A zero or failed item
    // height falls back to one row, which also avoids dividing by zero.
    s.visibleRows = itemHeight > 0 ? static_cast<int>((client.bottom - client.top) / itemHeight) : 1;
    for (const auto& pair : kAsstJoinTypeLists) {
        SetUpList(dialog, pair[0], s, s.firstField);
        SetUpList(dialog, pair[1], s, s.secondField);
    }
    const uint16_t kind = joins::JoinGetKind(s.doc, s.join);
    // A kind other than these three gives 0, and no button is checked.
    const int button = kind == joins::kJoinInner    ? kAsstJoinInnerButton
                       : kind == joins::kJoinOuterA ? kAsstJoinOuterFirstButton
                       : kind == joins::kJoinOuterB ? kAsstJoinOuterSecondButton
                                                    : 0;
    if (button) CheckDlgButton(dialog, button, BST_CHECKED);
}

// The middle of a row of a list, in the dialog's client coordinates, at the
// list's side that faces the other list.
bool RowPoint(HWND dialog, HWND list, int row, bool rightEdge, int visibleRows, POINT* at) {
    // Asked from the list rather than computed again, because a list box does not scroll past its
    // last page and may stand higher than the top index it was given.
    const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    if (row < 0 || !AsstJoinTypeRowShown(row, top, visibleRows)) return false;
    RECT item{}, frame{};
    if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
        return false;
    GetWindowRect(list, &frame);
    // The item rectangle is in the list's client coordinates but the frame is in screen
    // coordinates, so the middle goes to the screen first and the finished point then to the
    // dialog.
    POINT middle{0, (item.top + item.bottom) / 2};
    ClientToScreen(list, &middle);
    at->x = rightEdge ? frame.right : frame.left;
    at->y = middle.y;
    ScreenToClient(dialog, at);
    return true;
}

void Paint(HWND dialog, const JoinTypeState& s) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(dialog, &ps);
    if (!dc) return;
    joins::JoinInfo info{};
    // JoinGetInfo gives 0 on success; a join it does not know has no pairs, and no lines are
    // drawn.
    const bool known = joins::JoinGetInfo(s.doc, s.join, &info) == 0;
    const uint32_t pairs = known ? joins::JoinFieldCount(s.doc, s.join) : 0;
    const uint16_t firstTable = FieldIdTable(s.firstField);
    // Pairs count from 1 and their index is passed as 16 bits, so the second bound keeps the cast
    // from wrapping.
    for (uint32_t i = 1; i <= pairs && i <= 0xFFFF; ++i) {
        uint32_t f1 = 0, f2 = 0;
        if (joins::JoinGetFieldPair(s.doc, s.join, static_cast<uint16_t>(i), &f1, &f2) != 0) continue;
        // The tables of a pair may come in either order; after the swap f1 belongs to the first
        // list and f2 to the second.
        if (FieldIdTable(f1) != firstTable) std::swap(f1, f2);
        for (const auto& pair : kAsstJoinTypeLists) {
            HWND a = GetDlgItem(dialog, pair[0]), b = GetDlgItem(dialog, pair[1]);
            RECT ra{}, rb{};
            GetWindowRect(a, &ra);
            GetWindowRect(b, &rb);
            // The line joins the edges that face each other, so it starts at the right edge of
            // whichever list stands on the left.
            const bool aLeft = ra.left <= rb.left;
            POINT pa{}, pb{};
            // If either end is missing or scrolled out of view, the line is skipped for this pair
            // of lists alone.
            if (!RowPoint(dialog, a, RowOf(a, f1), aLeft, s.visibleRows, &pa) ||
                !RowPoint(dialog, b, RowOf(b, f2), !aLeft, s.visibleRows, &pb))
                continue;
            MoveToEx(dc, pa.x, pa.y, nullptr);
            LineTo(dc, pb.x, pb.y);
        }
    }
    EndPaint(dialog, &ps);
}

INT_PTR CALLBACK JoinTypeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<JoinTypeState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: InitDialog(dialog, *reinterpret_cast<JoinTypeState*>(lParam)); return TRUE;
    case WM_PAINT:
        // Messages can arrive before WM_INITDIALOG has stored the state.
        if (!s) return FALSE;
        Paint(dialog, *s);
        return TRUE;
    case WM_COMMAND:
        if (!s) return FALSE;
        if (LOWORD(wParam) == IDOK) {
            int kind = 0;
            if (IsDlgButtonChecked(dialog, kAsstJoinInnerButton) == BST_CHECKED) kind = joins::kJoinInner;
            else if (IsDlgButtonChecked(dialog, kAsstJoinOuterFirstButton) == BST_CHECKED) kind = joins::kJoinOuterA;
            else if (IsDlgButtonChecked(dialog, kAsstJoinOuterSecondButton) == BST_CHECKED) kind = joins::kJoinOuterB;
            EndDialog(dialog, kind);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // The join stays as it was.
            EndDialog(dialog, joins::JoinGetKind(s->doc, s->join));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

// Row 10 with 7 visible rows gives 10 - 3 = 7, so rows 7 to 13 show with row 10 in the middle; row
// 2 would give -1 and is held at 0.
int AsstJoinTypeTopIndex(int index, int visibleRows) {
    const int top = index - visibleRows / 2;
    return top > 0 ? top : 0;
}

bool AsstJoinTypeRowShown(int index, int top, int visibleRows) {
    return index >= top && index <= top + visibleRows - 1;
}

int AsstRunJoinTypeDialog(HWND owner, DocumentRecord* doc, uint16_t join, uint32_t firstField, uint32_t secondField) {
    if (!doc || !joins::JoinGet(doc, join)) return 0;
    JoinTypeState state{doc, join, firstField, secondField, 1};
    const INT_PTR kind = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kAsstTemplateJoinType, owner,
                                                               JoinTypeProc, reinterpret_cast<LPARAM>(&state));
    // A negative result leaves the join's kind as it was. Cancel arrives here with the kind the
    // join already has, so writing it changes nothing.
    if (kind >= 0) joins::JoinSetKind(doc, join, static_cast<uint16_t>(kind));
    return 0;
}
