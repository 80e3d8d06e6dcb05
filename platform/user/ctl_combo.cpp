// The combo box: simple (list always shown), drop-down (edit and a list that
// drops down) and drop-down list (a face showing the choice). The items live
// in a list box the combo creates: a child for simple combos, a hidden
// pop-up owned by the combo for the others.
#include <algorithm>
#include <cstdint>
#include <string>

#include "control_state.h"
#include "platform/win_dialogs.h"
#include "window.h"

namespace platform::user {
namespace {

// Runs a combo box as a thin layer over two other controls: a list box that holds the items and,
// except in drop-down lists, an edit. ComboBoxProc keeps one Combo per window and hands keys,
// mouse, focus and painting to the functions before it, while ComboMessage passes most CB_
// messages to the list as their LB_ counterparts. The current choice is stored in the list alone,
// so ShowChoice has to copy it into the edit after a change. DropList and CloseUp open and close
// the list and keep the dropped flag in step with it.
constexpr int kListId = 1000;
constexpr int kEditId = 1001;
constexpr uint64_t kComboTypeAheadMs = 1000;  // a pause longer than this starts a new prefix

// State of one combo, with sizes in pixels. Create fills in the windows and heights; the edit
// stays null for drop-down lists, and the dropped flag stays false for simple combos because
// DropList turns them away.
struct Combo {
    HWND edit = nullptr;
    HWND list = nullptr;
    int faceHeight = 0;
    // Height of the list alone, without the face. Create and KeepFaceHeight both hold it at
    // minDroppedHeight or more.
    int droppedHeight = 0;
    int minDroppedHeight = 0;
    bool dropped = false;
    // The index a cancelled drop-down goes back to; -1 means nothing was selected when the list
    // opened.
    int selectionWhenDropped = -1;
    bool announced = false;  // CBN_SELCHANGE already sent during this drop-down
    bool focused = false;
    // Handed in by WM_SETFONT; the combo selects it for painting but does not delete it. While it
    // is null, the face is drawn in the device context's own font.
    HFONT font = nullptr;
    bool extendedUi = false;  // Down opens the list, F4 does nothing
    int droppedWidth = 0;     // least width of the dropped list
    // The edit's procedure from before ComboEditProc took its place. It is set for CBS_DROPDOWN
    // combos only.
    WNDPROC editProc = nullptr;
    std::string typed;        // type-ahead prefix of drop-down lists
    uint64_t typedAt = 0;
};

// The low two bits of the style hold the kind as a number from 1 to 3, not as separate flags, so
// the result has to be compared whole: CBS_DROPDOWNLIST (3) contains the bits of both others.
UINT ComboKind(HWND w) { return StyleOf(w) & 3; }
bool HasEdit(HWND w) { return ComboKind(w) != CBS_DROPDOWNLIST; }
LRESULT ToList(const Combo& c, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(c.list, m, wp, lp); }
int Current(const Combo& c) { return static_cast<int>(ToList(c, LB_GETCURSEL)); }
void RedrawCombo(HWND w) { InvalidateRect(w, nullptr, TRUE); }

// Asks for the length first, and returns an empty string when the list answers with an error (a
// negative number), as for a bad index. The buffer is larger than the text because LB_GETTEXT also
// writes a closing NUL; the resize then drops the spare bytes.
std::string ItemText(const Combo& c, int index) {
    LRESULT n = ToList(c, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (n < 0) return {};
    std::string text(static_cast<size_t>(n) + 16, '\0');
    ToList(c, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Shows the current item in the edit (selected, as a user would see it).
void ShowChoice(HWND w, Combo& c) {
    if (c.edit) {
        int index = Current(c);
        // With nothing selected the edit is emptied, so it does not go on showing an item that is
        // no longer the choice.
        SetWindowTextA(c.edit, index >= 0 ? ItemText(c, index).c_str() : "");
        SendMessageA(c.edit, EM_SETSEL, 0, -1);
    }
    RedrawCombo(w);
}

// Translates the combo's style into the list's. The owner-draw bits are copied unchanged since
// CBS_ and LBS_ use the same values for them, while sorting and strings have different bits and
// are mapped one by one. LBS_NOTIFY is needed for ChildCommand to hear of clicks.
DWORD ListStyle(HWND w) {
    DWORD style = StyleOf(w);
    DWORD list = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
    if (style & CBS_SORT) list |= LBS_SORT;
    if (style & CBS_HASSTRINGS) list |= LBS_HASSTRINGS;
    return list;
}

LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

void Create(HWND w, Combo& c, const CREATESTRUCTA& cs) {
    HWND parentForFont = GetParent(w);
    // The combo has no font of its own yet, so the parent's font is measured to size the face.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(parentForFont, WM_GETFONT, 0, 0));
    HDC dc = GetDC(w);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    // With a text height of 16 the face is 24 and the list at least 64 high. A combo created 200
    // high then gets a list of 176, and one created 50 high gets 64 rather than 26.
    c.faceHeight = tm.tmHeight + 8;
    c.minDroppedHeight = tm.tmHeight * 4;
    c.droppedHeight = std::max(cs.cy - c.faceHeight, c.minDroppedHeight);
    auto id = [](int n) { return reinterpret_cast<HMENU>(static_cast<intptr_t>(n)); };
    // The edit sits 2 pixels inside the face and leaves a square of the face's height for the
    // arrow button. For a drop-down combo 120 wide with a face of 24, it is 120 - 4 - 24 = 92
    // wide.
    if (HasEdit(w))
        c.edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2, 2, cs.cx - 4 - (ComboKind(w) == CBS_SIMPLE ? 0 : c.faceHeight),
                                 c.faceHeight - 4, w, id(kEditId), cs.hInstance, nullptr);
    if (c.edit && ComboKind(w) == CBS_DROPDOWN)
        c.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
    if (ComboKind(w) == CBS_SIMPLE) {
        c.list = CreateWindowExA(0, "LISTBOX", "", ListStyle(w) | WS_CHILD | WS_VISIBLE, 0, c.faceHeight, cs.cx,
                                 std::max(cs.cy - c.faceHeight, 0), w, id(kListId), cs.hInstance, nullptr);
    } else {
        // WS_EX_NOACTIVATE lets the pop-up take clicks without activation leaving the combo's
        // window. It is created without a control id, which is why ChildCommand takes whatever
        // does not come from kEditId as the list's.
        c.list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "ComboLBox", "", ListStyle(w) | WS_POPUP, 0, 0, cs.cx,
                                 c.droppedHeight, w, nullptr, cs.hInstance, nullptr);
        SetReportTarget(c.list, w);
        // This resize comes back through WM_WINDOWPOSCHANGING. KeepFaceHeight leaves it alone
        // because the height already equals faceHeight, so the droppedHeight worked out before
        // survives.
        SetWindowPos(w, nullptr, 0, 0, cs.cx, c.faceHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// A drop-down combo is only as high as its face: the height its owner gives
// it on a move or resize is the face and the dropped list together, and the
// list takes the rest (a combo left that high drops its list far below its
// face).
void KeepFaceHeight(Combo& c, WINDOWPOS& pos) {
    // The face height is still 0 until Create has run, so sizes given during window creation pass
    // through unchanged.
    if (pos.flags & SWP_NOSIZE || c.faceHeight <= 0 || pos.cy == c.faceHeight) return;
    // With a face of 24, a request for 200 gives the list 176 and the combo 24. A request below 24
    // only brings the height back to the face and leaves the list's height as it was.
    if (pos.cy > c.faceHeight) c.droppedHeight = std::max(pos.cy - c.faceHeight, c.minDroppedHeight);
    pos.cy = c.faceHeight;
}

// Opens or closes the pop-up and tells the parent. Asking for the state the list is already in
// does nothing, so CBN_DROPDOWN and CBN_CLOSEUP are not repeated.
void DropList(HWND w, Combo& c, bool show) {
    if (ComboKind(w) == CBS_SIMPLE || show == c.dropped) return;
    if (show) {
        // Sent before the selection and position are read, so that a parent which fills the list
        // or sets the selection in answer to CBN_DROPDOWN is taken into account.
        NotifyParent(w, CBN_DROPDOWN);
        RECT r;
        GetWindowRect(w, &r);
        c.selectionWhenDropped = Current(c);
        c.announced = false;
        int width = std::max<int>(r.right - r.left, c.droppedWidth);
        SetWindowPos(c.list, HWND_TOPMOST, r.left, r.bottom, width, c.droppedHeight, SWP_NOACTIVATE);
        // Shown without activation: if the focus went to the list, the combo's focus handling
        // would close it again at once.
        ShowWindow(c.list, SW_SHOWNA);
        c.dropped = true;
    } else {
        ShowWindow(c.list, SW_HIDE);
        c.dropped = false;
        NotifyParent(w, CBN_CLOSEUP);
    }
    RedrawCombo(w);
}

// Ends a drop-down: Enter or a click keeps the choice, Esc restores it.
void CloseUp(HWND w, Combo& c, bool accept) {
    if (!c.dropped) return;
    int before = c.selectionWhenDropped;
    if (!accept) {
        ToList(c, LB_SETCURSEL, static_cast<WPARAM>(before));
        ShowChoice(w, c);
    }
    // The parent hears CBN_SELENDOK or CBN_SELENDCANCEL first, then CBN_CLOSEUP from DropList, and
    // CBN_SELCHANGE last, when the list is already hidden.
    NotifyParent(w, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    DropList(w, c, false);
    // Opened on item 2 and closed by a click on item 5, the combo reports the change here. If the
    // Down key moved it from 2 to 3, StepSelection has already reported that, and Enter adds no
    // second CBN_SELCHANGE.
    if (accept && Current(c) != before && !c.announced) NotifyParent(w, CBN_SELCHANGE);
}

// Moves the selection for the keyboard and type-ahead. Callers may pass an index outside the list:
// -1 or less becomes the first item and anything too large the last. Setting the selection by
// message brings no LBN_SELCHANGE, so the parent is notified from here.
void StepSelection(HWND w, Combo& c, int to) {
    int count = static_cast<int>(ToList(c, LB_GETCOUNT));
    // An empty list has to leave early, since the clamp below would get an upper bound of -1 under
    // its lower bound of 0.
    if (!count) return;
    to = std::clamp(to, 0, count - 1);
    if (to == Current(c)) return;
    ToList(c, LB_SETCURSEL, static_cast<WPARAM>(to));
    ShowChoice(w, c);
    NotifyParent(w, CBN_SELCHANGE);
    c.announced = c.dropped;
}

void Toggle(HWND w, Combo& c) { c.dropped ? CloseUp(w, c, true) : DropList(w, c, true); }

void ComboKeyDown(HWND w, Combo& c, WPARAM key) {
    // This is -1 when nothing is selected, so Down then goes to item 0, and Up asks for -2, which
    // StepSelection also turns into item 0.
    int at = Current(c);
    bool alt = GetKeyState(VK_MENU) < 0;
    switch (key) {
    case VK_F4:
        if (!c.extendedUi) Toggle(w, c);
        break;
    case VK_DOWN:
        if (alt) Toggle(w, c);
        else if (c.extendedUi && !c.dropped && ComboKind(w) != CBS_SIMPLE) DropList(w, c, true);
        else StepSelection(w, c, at + 1);
        break;
    case VK_UP:
        if (alt) Toggle(w, c);
        else StepSelection(w, c, at - 1);
        break;
    case VK_HOME: StepSelection(w, c, 0); break;
    case VK_END: StepSelection(w, c, static_cast<int>(ToList(c, LB_GETCOUNT)) - 1); break;
    // CloseUp returns at once when the list is not down, so Enter and Escape change nothing in a
    // closed combo.
    case VK_RETURN: CloseUp(w, c, true); break;
    case VK_ESCAPE: CloseUp(w, c, false); break;
    default: break;
    }
}

// Alt with Up or Down arrives as a system key; other system keys go on to
// the default handling (menus).
bool SystemKey(HWND w, Combo& c, WPARAM key) {
    // ComboKeyDown reads the Alt key itself, so only the key is passed on. Alt+F4 also arrives as
    // a system key and must not be taken here, or it would work the list instead of closing the
    // window.
    if (key != VK_DOWN && key != VK_UP) return false;
    ComboKeyDown(w, c, key);
    return true;
}

// Drop-down lists: typed characters build a prefix (until a pause) and
// choose the next item it starts; a prefix nothing matches starts over with
// the last character.
void ComboTypeAhead(HWND w, Combo& c, WPARAM ch) {
    // Control characters such as Enter, Escape and Backspace also arrive as WM_CHAR and must not
    // become part of the prefix.
    if (ComboKind(w) != CBS_DROPDOWNLIST || ch < 0x20 || ch > 0xFF) return;
    uint64_t now = Now();
    if (now - c.typedAt > kComboTypeAheadMs) c.typed.clear();
    c.typedAt = now;
    c.typed += static_cast<char>(ch);
    int from = Current(c);
    auto find = [&](int after) {
        return static_cast<int>(ToList(c, LB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(c.typed.c_str())));
    };
    // LB_FINDSTRING starts after the given index and wraps round. A first letter searches past the
    // current item; a longer prefix starts one earlier so the current item may still match. With
    // Bath, Berlin and Bern and nothing selected, "B" picks Bath, "Be" goes on to Berlin, "Ber"
    // stays there and "Bern" reaches Bern.
    int found = find(c.typed.size() == 1 ? from : std::max(from - 1, -1));
    if (found == LB_ERR && c.typed.size() > 1) {
        // This also makes a repeated letter step through the items: a second "B" makes "BB", which
        // matches nothing, so "B" is searched again from after the current item.
        c.typed.assign(1, static_cast<char>(ch));
        found = find(from);
    }
    if (found != LB_ERR) StepSelection(w, c, found);
}

// The edit of a drop-down combo hands the keys that work the list to the
// combo.
LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(edit);
    Combo* c = ControlState<Combo>(combo);
    if (!c || !c->editProc) return EditProc(edit, message, wParam, lParam);  // the combo is going: plain edit
    // Enter and Escape belong to the list only while it is down. Home, End, Left and Right are not
    // taken, so they go on moving the caret in the edit.
    bool listKey = wParam == VK_F4 || wParam == VK_UP || wParam == VK_DOWN ||
                   (c->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE));
    if (message == WM_KEYDOWN && listKey) {
        ComboKeyDown(combo, *c, wParam);
        return 0;
    }
    if (message == WM_SYSKEYDOWN && SystemKey(combo, *c, wParam)) {
        DefWindowProcA(edit, message, wParam, lParam);  // Alt was part of a combination: no menu on release
        return 0;
    }
    // The focus leaving the edit for a window outside the combo leaves the combo.
    if (message == WM_KILLFOCUS && reinterpret_cast<HWND>(wParam) != combo) {
        const LRESULT r = CallWindowProcA(c->editProc, edit, message, wParam, lParam);
        c->focused = false;
        CloseUp(combo, *c, false);
        RedrawCombo(combo);
        NotifyParent(combo, CBN_KILLFOCUS);
        return r;
    }
    // While the list is down, Enter and Escape close it rather than the dialog.
    if (message == WM_GETDLGCODE && c->dropped)
        return CallWindowProcA(c->editProc, edit, message, wParam, lParam) | DLGC_WANTMESSAGE;
    return CallWindowProcA(c->editProc, edit, message, wParam, lParam);
}

// Notifications of our own list and edit, turned into the combo's own.
void ChildCommand(HWND w, Combo& c, WPARAM wParam) {
    WORD code = HIWORD(wParam);
    if (LOWORD(wParam) == kEditId) {
        if (code == EN_CHANGE) NotifyParent(w, CBN_EDITCHANGE);
        if (code == EN_UPDATE) NotifyParent(w, CBN_EDITUPDATE);
        return;
    }
    if (code == LBN_DBLCLK) NotifyParent(w, CBN_DBLCLK);
    if (code != LBN_SELCHANGE) return;
    // The edit is updated before CloseUp notifies the parent, so a parent that reads the text in
    // its handler finds the new choice.
    ShowChoice(w, c);
    if (c.dropped) {
        CloseUp(w, c, true);  // a click in the list chooses and closes
    } else {
        NotifyParent(w, CBN_SELCHANGE);
    }
}

// Owner-drawn items are drawn by the combo's parent as combo items.
LRESULT ForwardItem(HWND w, UINT message, LPARAM lParam) {
    // Owner-draw messages from the list name the list as their source. The structure is rewritten
    // in place to carry the combo's type, id and, where there is such a field, window; the
    // parent's answer, such as a measured height or a comparison result, goes back to the list.
    UINT id = static_cast<UINT>(GetDlgCtrlID(w));
    switch (message) {
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        d->CtlType = ODT_COMBOBOX, d->CtlID = id, d->hwndItem = w;
        break;
    }
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        m->CtlType = ODT_COMBOBOX, m->CtlID = id;
        break;
    }
    case WM_COMPAREITEM: {
        auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
        c->CtlType = ODT_COMBOBOX, c->CtlID = id, c->hwndItem = w;
        break;
    }
    case WM_DELETEITEM: {
        auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        d->CtlType = ODT_COMBOBOX, d->CtlID = id, d->hwndItem = w;
        break;
    }
    default: break;
    }
    return SendMessageA(GetParent(w), message, id, lParam);
}

// A small black triangle pointing down, centred on the button (one pixel
// lower and righter while pressed).
void DrawDownArrow(HDC dc, RECT button, bool pressed) {
    int cx = (button.left + button.right) / 2 + (pressed ? 1 : 0);
    int top = (button.top + button.bottom) / 2 - 2 + (pressed ? 1 : 0);
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    for (int row = 0; row < 4; ++row) {
        // Each row is two pixels narrower than the one above: 7, 5, 3 and 1 wide.
        RECT line{cx - 3 + row, top + row, cx + 4 - row, top + row + 1};
        FillRect(dc, &line, ink);
    }
}

void PaintCombo(HWND w, const Combo& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // In a simple combo the list lies below the face in the same client area, so painting stops at
    // the face's height.
    r.bottom = std::min<LONG>(r.bottom, c.faceHeight);
    FillRect(dc, &r, ControlBrush(w, dc, WM_CTLCOLOREDIT));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    if (ComboKind(w) != CBS_SIMPLE) {
        // With a width of 120 and a face of 24 the button spans 98 to 118 across and 2 to 22 down;
        // the text area below ends at 95 and so stays clear of it.
        RECT arrow{r.right - c.faceHeight + 2, r.top + 2, r.right - 2, r.bottom - 2};
        FillRect(dc, &arrow, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &arrow, c.dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        DrawDownArrow(dc, arrow, c.dropped);
    }
    if (!HasEdit(w)) {
        int index = static_cast<int>(SendMessageA(c.list, LB_GETCURSEL, 0, 0));
        std::string text = index >= 0 ? ItemText(c, index) : "";
        RECT face{r.left + 3, r.top + 2, r.right - c.faceHeight - 1, r.bottom - 2};
        HGDIOBJ old = c.font ? SelectObject(dc, c.font) : nullptr;
        // While the list is down, the list shows the highlight and the face is drawn plain.
        if (c.focused && !c.dropped) {
            FillRect(dc, &face, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!IsWindowEnabled(w)) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text.c_str(), -1, &face, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (c.focused && !c.dropped) DrawFocusRect(dc, &face);
        if (old) SelectObject(dc, old);
    }
    EndPaint(w, &ps);
}

// Without an edit there is no free text: setting the text selects the item that matches it
// exactly. When none does, the call fails and the selection stays as it was.
LRESULT SetComboText(HWND w, Combo& c, const char* text) {
    if (c.edit) return SetWindowTextA(c.edit, text);
    LRESULT found = ToList(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text ? text : ""));
    if (found == LB_ERR) return CB_ERR;
    ToList(c, LB_SETCURSEL, static_cast<WPARAM>(found));
    RedrawCombo(w);
    return TRUE;
}

LRESULT GetComboText(const Combo& c, WPARAM size, char* buffer) {
    if (c.edit) return SendMessageA(c.edit, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer));
    if (!buffer || !size) return 0;
    int index = Current(c);
    std::string text = index >= 0 ? ItemText(c, index) : "";
    // One byte is kept for the closing NUL: "Berlin" read into a buffer of 5 gives "Berl" and a
    // result of 4.
    size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

// Results of the list can be returned unchanged because LB_ERR and CB_ERR have the same value, as
// do the two out-of-space codes. Selections set here by a program refresh the edit but send no
// CBN_SELCHANGE.
LRESULT ComboMessage(HWND w, Combo& c, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CB_ADDSTRING: return ToList(c, LB_ADDSTRING, wParam, lParam);
    case CB_DIR: return ToList(c, LB_DIR, wParam, lParam);
    case CB_INSERTSTRING: return ToList(c, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: return ToList(c, LB_DELETESTRING, wParam, lParam);
    case CB_RESETCONTENT:
        ToList(c, LB_RESETCONTENT);
        if (c.edit) SetWindowTextA(c.edit, "");
        RedrawCombo(w);
        return CB_OKAY;
    case CB_GETCOUNT: return ToList(c, LB_GETCOUNT);
    case CB_GETCURSEL: return Current(c);
    case CB_SETCURSEL: {
        LRESULT r = ToList(c, LB_SETCURSEL, wParam);
        ShowChoice(w, c);
        return r;
    }
    case CB_GETLBTEXT: return ToList(c, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(c, LB_GETTEXTLEN, wParam);
    case CB_GETITEMDATA: return ToList(c, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return ToList(c, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return ToList(c, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(c, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        LRESULT r = ToList(c, LB_SELECTSTRING, wParam, lParam);
        ShowChoice(w, c);
        return r;
    }
    case CB_GETTOPINDEX: return ToList(c, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return ToList(c, LB_SETTOPINDEX, wParam);
    // Index -1 asks for the height of the face rather than of a list item.
    case CB_GETITEMHEIGHT: return static_cast<int>(wParam) == -1 ? c.faceHeight : ToList(c, LB_GETITEMHEIGHT, wParam);
    case CB_SETITEMHEIGHT: return ToList(c, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_SHOWDROPDOWN: DropList(w, c, wParam != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return c.dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return CB_ERR;
        GetWindowRect(w, r);
        r->right = std::max<LONG>(r->right, r->left + c.droppedWidth);
        // Gives the rectangle as if the list were down, whether it is or not: a face of 24 and a
        // list of 176 make it 200 high.
        r->bottom = r->top + c.faceHeight + c.droppedHeight;
        return CB_OKAY;
    }
    case CB_SETEXTENDEDUI: c.extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return c.extendedUi;
    case CB_SETDROPPEDWIDTH:
        c.droppedWidth = static_cast<int>(wParam);
        return ComboMessage(w, c, CB_GETDROPPEDWIDTH, 0, 0);
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(w, &r);
        return std::max<LRESULT>(r.right - r.left, c.droppedWidth);
    }
    case CB_LIMITTEXT: return c.edit ? SendMessageA(c.edit, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
    case CB_GETEDITSEL: return c.edit ? SendMessageA(c.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    // The end is sign-extended so that 0xFFFF becomes -1, which the edit reads as the end of the
    // text. The comma makes the result TRUE whatever the edit returns.
    case CB_SETEDITSEL: return c.edit ? SendMessageA(c.edit, EM_SETSEL, LOWORD(lParam), static_cast<short>(HIWORD(lParam))), TRUE : CB_ERR;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Combo* c = TrackState<Combo>(w, message);
    if (!c) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        // The scroll bar styles are the list's: the combo itself shows none.
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(StyleOf(w) & ~(WS_VSCROLL | WS_HSCROLL)));
        return DefWindowProcA(w, message, wParam, lParam);
    case WM_CREATE: Create(w, *c, *reinterpret_cast<CREATESTRUCTA*>(lParam)); return 0;
    case WM_DESTROY:
        // Only the pop-up list is destroyed by hand; a child list goes with the combo.
        if (c->list && !(GetWindowLongA(c->list, GWL_STYLE) & WS_CHILD)) DestroyWindow(c->list);
        return 0;
    // While the list is down the combo asks for the message itself, so that in a dialog Enter and
    // Escape reach ComboKeyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTMESSAGE : 0);
    case WM_COMMAND: ChildCommand(w, *c, wParam); return 0;
    case WM_DRAWITEM: case WM_MEASUREITEM: case WM_COMPAREITEM: case WM_DELETEITEM: return ForwardItem(w, message, lParam);
    case WM_KEYDOWN: ComboKeyDown(w, *c, wParam); return 0;
    case WM_SYSKEYDOWN:
        // Alt+Up and Alt+Down work the list; the default handling still
        // hears the key, so that releasing Alt opens no menu.
        SystemKey(w, *c, wParam);
        return DefWindowProcA(w, message, wParam, lParam);
    case WM_CHAR: ComboTypeAhead(w, *c, wParam); return 0;
    case WM_LBUTTONDOWN:
        // The focus is settled before the list opens, since a focus change afterwards could close
        // it. A click on the face while the list is down cancels, and the earlier choice comes
        // back.
        if (GetFocus() != w && !c->edit) SetFocus(w);
        else if (c->edit && GetFocus() != c->edit) SetFocus(c->edit);
        if (ComboKind(w) != CBS_SIMPLE) c->dropped ? CloseUp(w, *c, false) : DropList(w, *c, true);
        return 0;
    case WM_SETFOCUS:
        c->focused = true;
        // This sends the combo a WM_KILLFOCUS naming its own edit. The test there lets it pass, so
        // the combo still counts as focused and the parent gets no CBN_KILLFOCUS.
        if (c->edit) SetFocus(c->edit);
        RedrawCombo(w);
        NotifyParent(w, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (c->edit && reinterpret_cast<HWND>(wParam) == c->edit) return 0;
        c->focused = false;
        CloseUp(w, *c, false);
        RedrawCombo(w);
        NotifyParent(w, CBN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        c->font = reinterpret_cast<HFONT>(wParam);
        if (c->edit) SendMessageA(c->edit, WM_SETFONT, wParam, lParam);
        SendMessageA(c->list, WM_SETFONT, wParam, lParam);
        if (lParam) RedrawCombo(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
    case WM_SETTEXT: return SetComboText(w, *c, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: return GetComboText(*c, wParam, reinterpret_cast<char*>(lParam));
    case WM_GETTEXTLENGTH: {
        char buffer[1024];
        return GetComboText(*c, sizeof buffer, buffer);
    }
    case WM_WINDOWPOSCHANGING:
        // The structure is changed before the default handling sees it, so the window never takes
        // the larger height. A simple combo keeps its full height, as its list is inside it.
        if (ComboKind(w) != CBS_SIMPLE) KeepFaceHeight(*c, *reinterpret_cast<WINDOWPOS*>(lParam));
        return DefWindowProcA(w, message, wParam, lParam);
    // PaintCombo fills the face itself, so erasing first would only make it flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintCombo(w, *c); return 0;
    default: return ComboMessage(w, *c, message, wParam, lParam);
    }
}

}  // namespace platform::user
