// List view input: clicks with Shift and Ctrl, the keyboard, type-ahead by
// item text, and the gestures that start label editing (F2, a slow second
// click on the label of the focused item).
#include <algorithm>

#include "comctl_listview_model.h"
#include "platform/win_system.h"

namespace platform::user::lv {
namespace {

constexpr DWORD kSearchPause = 1000;  // ms after which type-ahead starts over

// An item whose state image is anything but the checked one, including none at all, becomes
// checked.
void ToggleCheck(HWND w, ListView& l, int index) {
    UINT state = StateOf(w, l, index) & LVIS_STATEIMAGEMASK;
    SetState(w, l, index, state == kCheckedState ? kUncheckedState : kCheckedState, LVIS_STATEIMAGEMASK);
}

bool CanEditLabels(HWND w) { return (StyleOf(w) & LVS_EDITLABELS) != 0; }

// The neighbour of `from` in a direction of the current view; -1 at an edge.
int StepFocus(HWND w, ListView& l, int from, WPARAM key) {
    DWORD view = View(w);
    int line = PerLine(w, l);
    int step = 0;
    switch (key) {
    // Report and list views run downwards, so Up and Down move by one item. Icon views run across,
    // so there they move by a whole row.
    case VK_UP: step = view == LVS_REPORT || view == LVS_LIST ? -1 : -line; break;
    case VK_DOWN: step = view == LVS_REPORT || view == LVS_LIST ? 1 : line; break;
    // A list view column holds `line` items, so Right from item 3 with 10 rows goes to 13. Report
    // view has no sideways neighbour, and its step of 0 gives the same -1 as an edge.
    case VK_LEFT: step = view == LVS_REPORT ? 0 : view == LVS_LIST ? -line : -1; break;
    case VK_RIGHT: step = view == LVS_REPORT ? 0 : view == LVS_LIST ? line : 1; break;
    default: break;
    }
    if (!step) return -1;
    return Valid(l, from + step) ? from + step : -1;
}

int SearchItems(HWND w, ListView& l, int start, const std::string& text) {
    LVFINDINFOA find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    find.psz = text.c_str();
    return static_cast<int>(FindItem(w, l, start, &find));
}

}  // namespace

// Shift selects from the mark to the item and leaves the mark in place, so with mark 2, Shift on 5
// selects 2 to 5 and Shift on 1 then selects 1 to 2. The other two branches move the mark to the
// item. Without a valid mark, or in a single-selection list, Shift has no effect.
void Choose(HWND w, ListView& l, int index, bool shift, bool control, bool toggle) {
    if (!Valid(l, index)) return;
    bool single = StyleOf(w) & LVS_SINGLESEL;
    if (!single && shift && Valid(l, l.mark)) {
        SelectRange(w, l, std::min(l.mark, index), std::max(l.mark, index), control);
        SetState(w, l, index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (!single && control) {
        UINT selected = StateOf(w, l, index) & LVIS_SELECTED;
        // Without `toggle` the selection bit keeps its value and the item just gains the focus.
        UINT state = toggle ? selected ^ LVIS_SELECTED : selected;
        SetState(w, l, index, state | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        l.mark = index;
    } else {
        // Sparing the item itself avoids deselecting it and selecting it again when it is already
        // selected.
        ClearSelection(w, l, index);
        SetState(w, l, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        l.mark = index;
    }
    EnsureVisible(w, l, index, false);
}

void Click(HWND w, ListView& l, WPARAM keys, LPARAM point, bool right, bool twice) {
    // Read before EndEdit and SetFocus, which can both move the focus. A click that merely brings
    // the focus to the list must not count as a second click.
    bool hadFocus = GetFocus() == w;
    if (l.edit) EndEdit(w, l, false);
    if (GetFocus() != w) SetFocus(w);
    LVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    HitTest(w, l, &hit, true);
    // The first click of the pair may have armed the edit timer, so the second one disarms it.
    if (twice) {
        KillTimer(w, kEditTimer);
        l.editCandidate = -1;
    }
    bool plain = !right && !twice && !(keys & (MK_SHIFT | MK_CONTROL));
    if (hit.iItem >= 0) {
        // A second, slow click on the label of the focused, selected item edits it.
        bool again = hadFocus && (StateOf(w, l, hit.iItem) & (LVIS_SELECTED | LVIS_FOCUSED)) == (LVIS_SELECTED | LVIS_FOCUSED);
        // `again` had to be worked out before Choose sets the very bits it tests, or a first click
        // would look like a second. A check box click leaves the selection alone, and a double
        // click on the box toggles twice and so ends where it began.
        if ((hit.flags & LVHT_ONITEMSTATEICON) && (l.exStyle & LVS_EX_CHECKBOXES) && !right) ToggleCheck(w, l, hit.iItem);
        else if (!twice) Choose(w, l, hit.iItem, keys & MK_SHIFT, keys & MK_CONTROL, true);
        if (plain && again && (hit.flags & LVHT_ONITEMLABEL) && CanEditLabels(w)) {
            l.editCandidate = hit.iItem;
            // The delay leaves room for a double click to cancel the edit.
            SetTimer(w, kEditTimer, GetDoubleClickTime(), nullptr);
        }
    } else if (!(keys & (MK_SHIFT | MK_CONTROL)) && !twice) {
        ClearSelection(w, l, -1);
    }
    NMITEMACTIVATE n{};
    n.iItem = hit.iItem;
    n.iSubItem = hit.iSubItem;
    n.ptAction = hit.pt;
    n.uKeyFlags = static_cast<UINT>(keys & (MK_SHIFT | MK_CONTROL));
    if (n.iItem >= 0) n.lParam = DataOf(l, n.iItem);
    SendNotify(w, right ? (twice ? NM_RDBLCLK : NM_RCLICK) : (twice ? NM_DBLCLK : NM_CLICK), &n.hdr);
    if (twice && !right && hit.iItem >= 0) SendNotify(w, LVN_ITEMACTIVATE, &n.hdr);
}

void KeyDown(HWND w, ListView& l, WPARAM key) {
    NMLVKEYDOWN k{};
    k.wVKey = static_cast<WORD>(key);
    // The parent hears of the key even when the list is empty.
    SendNotify(w, LVN_KEYDOWN, &k.hdr);
    if (Count(l) == 0) return;
    int from = Focused(l);
    bool none = from < 0;
    // With no focused item, counting starts at item 0; Down then lands on 0 itself instead of 1,
    // and F2 does nothing.
    if (none) from = 0;
    int to = from;
    int page = CountPerPage(w, l);
    // CountPerPage gives the count of all items in the icon views, so the page is worked out here:
    // 4 visible rows of 5 make 20.
    if (View(w) == LVS_ICON || View(w) == LVS_SMALLICON) page = VisibleLines(w, l) * PerLine(w, l);
    switch (key) {
    case VK_UP:
    case VK_LEFT:
    case VK_RIGHT: to = StepFocus(w, l, from, key); break;
    case VK_DOWN: to = none ? 0 : StepFocus(w, l, from, key); break;
    case VK_PRIOR: to = std::max(0, from - page); break;
    case VK_NEXT: to = std::min(Count(l) - 1, from + page); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(l) - 1; break;
    case VK_F2:
        if (CanEditLabels(w) && !none) BeginEdit(w, l, from);
        return;
    case VK_SPACE:
        if (l.exStyle & LVS_EX_CHECKBOXES) ToggleCheck(w, l, from);
        else Choose(w, l, from, false, GetKeyState(VK_CONTROL) < 0, true);
        return;
    case VK_RETURN: {
        NMHDR n{};
        SendNotify(w, NM_RETURN, &n);
        NMITEMACTIVATE a{};
        a.iItem = from;
        SendNotify(w, LVN_ITEMACTIVATE, &a.hdr);
        return;
    }
    default: return;
    }
    // At an edge the focus and the selection stay as they are.
    if (to < 0) return;
    bool control = GetKeyState(VK_CONTROL) < 0;
    // Ctrl alone moves the focus and keeps the selection. Ctrl with Shift goes on to Choose and
    // acts like Shift alone.
    if (control && !(GetKeyState(VK_SHIFT) < 0)) {
        SetState(w, l, to, LVIS_FOCUSED, LVIS_FOCUSED);
        EnsureVisible(w, l, to, false);
        return;
    }
    Choose(w, l, to, GetKeyState(VK_SHIFT) < 0, false, false);
}

void TypeAhead(HWND w, ListView& l, char c) {
    // The cast keeps bytes above 127 from being negative and thus dropped as control characters.
    if (static_cast<unsigned char>(c) < ' ' || Count(l) == 0) return;
    DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms, so the search goes on.
    if (now - l.searchTime > kSearchPause) l.search.clear();
    l.searchTime = now;
    int focus = Focused(l);
    // The same letter again steps through the items that start with it.
    bool repeat = !l.search.empty() && l.search.find_first_not_of(c) == std::string::npos;
    // Appended after the repeat test, which must see just the earlier letters. Typing "b" after
    // "aa" is no repeat and searches for "aab".
    l.search += c;
    int found = -1;
    // The search begins after the index it is given. A first or repeated letter therefore moves on
    // from the focused item, while a longer prefix starts one earlier so that the focused item can
    // still match.
    if (repeat) found = SearchItems(w, l, focus, std::string(1, c));
    else found = SearchItems(w, l, l.search.size() == 1 ? focus : focus - 1, l.search);
    if (found >= 0) Choose(w, l, found, false, false, false);
}

}  // namespace platform::user::lv
