// List view states and selection: LVN_ITEMCHANGING/LVN_ITEMCHANGED for
// single items, and for virtual lists whole runs at once (item -1,
// LVN_ODSTATECHANGED) so that no item needs storage of its own.
#include <algorithm>

#include "comctl_listview_model.h"

namespace platform::user::lv {
namespace {

// Changes item states and answers questions about them, for ordinary lists that store a state in
// each item and for virtual ones that keep only a set of selected runs and one focus index. A
// single change goes through SetState, which first clears what single selection or the single
// focus forbids, then ChangeState, which asks the parent, stores through PutState and reports the
// result. Changes of many items go item by item in an ordinary list, but in a virtual one they
// edit the run set directly with one notification for the lot.
void PutState(ListView& l, int index, UINT state) {
    if (!l.ownerData) {
        At(l, index).state = state;
        return;
    }
    if (state & LVIS_SELECTED) l.selected.Add(index, index);
    else l.selected.Remove(index, index);
    if (state & LVIS_FOCUSED) l.focus = index;
    else if (l.focus == index) l.focus = -1;
}

}  // namespace

LRESULT NotifyItem(HWND w, UINT code, int index, int sub, UINT newState, UINT oldState, UINT changed, LPARAM data) {
    NMLISTVIEW n{};
    n.iItem = index;
    n.iSubItem = sub;
    n.uNewState = newState;
    n.uOldState = oldState;
    n.uChanged = changed;
    n.lParam = data;
    return SendNotify(w, code, &n.hdr);
}

// The parent may refuse with TRUE to LVN_ITEMCHANGING.
bool ChangeState(HWND w, ListView& l, int index, UINT state, UINT mask) {
    UINT old = StateOf(w, l, index);
    // Only bits in `mask` change: selected (2) with state and mask both focused (1) gives 3. If
    // nothing changes, the call succeeds without telling the parent.
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return true;
    if (NotifyItem(w, LVN_ITEMCHANGING, index, 0, next, old, LVIF_STATE, DataOf(l, index))) return false;
    PutState(l, index, next);
    NotifyItem(w, LVN_ITEMCHANGED, index, 0, next, old, LVIF_STATE, DataOf(l, index));
    Redraw(w);
    return true;
}

int Focused(ListView& l) {
    if (l.ownerData) return l.focus;
    for (int i = 0; i < Count(l); ++i)
        if (l.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) return i;
    return -1;
}

bool SetState(HWND w, ListView& l, int index, UINT state, UINT mask) {
    if ((mask & state & LVIS_SELECTED) && (StyleOf(w) & LVS_SINGLESEL)) ClearSelection(w, l, index);
    // At most one item holds the focus, so the previous holder loses it before the new one gets
    // it.
    if (mask & state & LVIS_FOCUSED) {
        int old = Focused(l);
        if (old >= 0 && old != index) ChangeState(w, l, old, 0, LVIS_FOCUSED);
    }
    // The mark is set only while it is unset; later selections leave it where it is.
    if ((mask & state & LVIS_SELECTED) && l.mark < 0) l.mark = index;
    return ChangeState(w, l, index, state, mask);
}

namespace {

// A virtual list reports a change of many items as one of item -1.
bool ChangeAllVirtual(HWND w, ListView& l, UINT newState, UINT oldState) {
    if (NotifyItem(w, LVN_ITEMCHANGING, -1, 0, newState, oldState, LVIF_STATE, 0)) return false;
    // For an empty list the range is 0 to -1, which Add ignores.
    if (newState & LVIS_SELECTED) l.selected.Add(0, Count(l) - 1);
    else l.selected.Clear();
    NotifyItem(w, LVN_ITEMCHANGED, -1, 0, newState, oldState, LVIF_STATE, 0);
    Redraw(w);
    return true;
}

}  // namespace

void ClearSelection(HWND w, ListView& l, int except) {
    if (!l.ownerData) {
        for (int i = 0; i < Count(l); ++i)
            if (i != except && (At(l, i).state & LVIS_SELECTED)) ChangeState(w, l, i, 0, LVIS_SELECTED);
        return;
    }
    // Must be read before the change: ChangeAllVirtual empties the whole set, and `except` is put
    // back afterwards only if it was selected.
    bool keep = except >= 0 && l.selected.Contains(except);
    if (l.selected.Empty() || (keep && l.selected.Size() == 1)) return;
    if (ChangeAllVirtual(w, l, 0, LVIS_SELECTED) && keep) l.selected.Add(except, except);
}

void SelectRange(HWND w, ListView& l, int from, int to, bool keep) {
    if (!l.ownerData) {
        for (int i = 0; i < Count(l); ++i) {
            bool in = i >= from && i <= to;
            // Touch only items whose selection differs from what is wanted, and with `keep` leave
            // those outside the range alone. With 1 and 5 selected, a range of 2 to 3 without
            // `keep` deselects 1 and 5 and selects 2 and 3.
            if (((At(l, i).state & LVIS_SELECTED) != 0) != in && !(keep && !in)) ChangeState(w, l, i, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        return;
    }
    if (!keep) ClearSelection(w, l, -1);
    l.selected.Add(from, to);
    NMLVODSTATECHANGE n{};
    n.iFrom = from;
    n.iTo = to;
    n.uNewState = LVIS_SELECTED;
    n.uOldState = 0;
    SendNotify(w, LVN_ODSTATECHANGED, &n.hdr);
    Redraw(w);
}


LRESULT SetStateOfAll(HWND w, ListView& l, UINT state, UINT mask) {
    if (!l.ownerData) {
        for (int i = 0; i < Count(l); ++i) ChangeState(w, l, i, state, mask);
        return TRUE;
    }
    // A virtual list changes nothing but selection here; a mask without LVIS_SELECTED still counts
    // as success.
    if (!(mask & LVIS_SELECTED) || Count(l) == 0) return TRUE;
    bool select = state & LVIS_SELECTED;
    if (select && l.selected.Size() == Count(l)) return TRUE;
    if (!select && l.selected.Empty()) return TRUE;
    return ChangeAllVirtual(w, l, select ? LVIS_SELECTED : 0, select ? 0 : LVIS_SELECTED);
}

LRESULT SelectedCount(ListView& l) {
    if (l.ownerData) return static_cast<LRESULT>(l.selected.Size());
    return std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
}

namespace {

// Flags without a state bit, such as LVNI_ALL, match any item.
bool StateMatches(UINT state, UINT flags) {
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) return false;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) return false;
    if ((flags & LVNI_CUT) && !(state & LVIS_CUT)) return false;
    if ((flags & LVNI_DROPHILITED) && !(state & LVIS_DROPHILITED)) return false;
    return true;
}

// The neighbour of `from` in a direction of the current view; -1 at an edge.
int Neighbour(HWND w, ListView& l, int from, UINT direction) {
    // `line` is the number of items in one row of an icon view or one column of a list view. With
    // 6 to a column in list view, right of item 2 is item 8 and below it is item 3. A report has
    // nothing to either side, hence step 0.
    int step = 1;
    bool back = false;
    DWORD view = View(w);
    int line = PerLine(w, l);
    switch (direction) {
    case LVNI_ABOVE: back = true; step = view == LVS_REPORT || view == LVS_LIST ? 1 : line; break;
    case LVNI_BELOW: step = view == LVS_REPORT || view == LVS_LIST ? 1 : line; break;
    case LVNI_TOLEFT: back = true; step = view == LVS_REPORT ? 0 : view == LVS_LIST ? line : 1; break;
    case LVNI_TORIGHT: step = view == LVS_REPORT ? 0 : view == LVS_LIST ? line : 1; break;
    default: break;
    }
    if (!step) return -1;
    int to = back ? from - step : from + step;
    return Valid(l, to) ? to : -1;
}

}  // namespace

LRESULT NextItem(HWND w, ListView& l, int start, UINT flags) {
    UINT direction = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
    if (direction) {
        for (int i = Neighbour(w, l, start, direction); i >= 0; i = Neighbour(w, l, i, direction))
            if (StateMatches(StateOf(w, l, i), flags)) return i;
        return -1;
    }
    // The search excludes `start` itself, so -1 begins at item 0.
    for (int i = std::max(start + 1, 0); i < Count(l); ++i) {
        if (l.ownerData && (flags & LVNI_SELECTED)) {  // jump along the selected runs
            // After(i - 1) yields `i` itself if it is selected, otherwise the start of the next
            // run: with 5 to 7 selected and i = 2 it gives 5. The test below still applies any
            // other flags.
            i = l.selected.After(i - 1);
            if (i < 0 || i >= Count(l)) return -1;
        }
        if (StateMatches(StateOf(w, l, i), flags)) return i;
    }
    return -1;
}


}  // namespace platform::user::lv
