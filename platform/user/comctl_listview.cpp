// The list view: items with sub-item texts, images, states and data, or a
// virtual list (LVS_OWNERDATA) whose parent keeps the items; inserting,
// deleting and finding items, the LVM_ messages and the window procedure.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comctl_listview_model.h"
#include "platform/win_dialogs.h"
#include "platform/win_text.h"

namespace platform::user::lv {

// The view's extent and origin (comctl_listview_layout.cpp).
LRESULT ViewRect(HWND w, ListView& l, RECT* r);
LRESULT Origin(HWND w, ListView& l, POINT* p);

// ---- Item data ------------------------------------------------------------

namespace {

// Asks the parent for what a callback item or a virtual item does not keep.
NMLVDISPINFOA AskDisplayInfo(HWND w, ListView& l, int index, int sub, UINT mask, char* buffer) {
    // The parent answers by writing into this structure, which is returned by value. Its text
    // pointer may still refer to `buffer`, so the caller must copy the text while the buffer
    // lives.
    NMLVDISPINFOA info{};
    info.item.mask = mask;
    info.item.iItem = index;
    info.item.iSubItem = sub;
    info.item.pszText = buffer;
    // A buffer passed in must hold kMaxText characters, as that is the room promised to the
    // parent.
    info.item.cchTextMax = buffer ? kMaxText : 0;
    // Gives the parent its own item data to recognise the item by; a virtual list has none and
    // sends 0.
    info.item.lParam = DataOf(l, index);
    if (mask & LVIF_STATE) info.item.stateMask = l.callbackMask;
    SendNotify(w, LVN_GETDISPINFOA, &info.hdr);
    return info;
}

// The callback marker is not a readable string, so it has to be filtered out along with null
// before a std::string is built.
std::string Answered(const LVITEMA& item) {
    return item.pszText && item.pszText != LPSTR_TEXTCALLBACKA ? item.pszText : "";
}

}  // namespace

// Returns the text of one cell, asking the parent when the list does not hold it. An invalid
// index, a negative sub-item or a cell that was not set gives an empty string.
std::string CellText(HWND w, ListView& l, int index, int sub) {
    if (!Valid(l, index) || sub < 0) return "";
    char buffer[kMaxText] = {};
    // The answer for a virtual list is not stored, so the parent is asked again on each call.
    if (l.ownerData) return Answered(AskDisplayInfo(w, l, index, sub, LVIF_TEXT, buffer).item);
    Item& item = At(l, index);
    if (sub >= static_cast<int>(item.cells.size())) return "";
    if (!item.cells[static_cast<size_t>(sub)].callback) return item.cells[static_cast<size_t>(sub)].text;
    NMLVDISPINFOA info = AskDisplayInfo(w, l, index, sub, LVIF_TEXT, buffer);
    std::string text = Answered(info.item);
    // With LVIF_DI_SETITEM the parent hands the text over for good: the cell stops being a
    // callback cell and later calls answer from the list.
    if (info.item.mask & LVIF_DI_SETITEM) {
        // The cell is looked up afresh, because the parent's handler ran in between and may have
        // changed the item vector, which would leave `item` dangling.
        Cell& cell = At(l, index).cells[static_cast<size_t>(sub)];
        cell.text = text;
        cell.callback = false;
    }
    return text;
}

// Expects a valid index when the list keeps its items. I_IMAGECALLBACK in the first cell means the
// parent supplies the image, and it can have its answer stored as with text.
int ImageOf(HWND w, ListView& l, int index) {
    if (!l.ownerData && At(l, index).cells[0].image != I_IMAGECALLBACK) return At(l, index).cells[0].image;
    NMLVDISPINFOA info = AskDisplayInfo(w, l, index, 0, LVIF_IMAGE, nullptr);
    if (!l.ownerData && (info.item.mask & LVIF_DI_SETITEM)) At(l, index).cells[0].image = info.item.iImage;
    return info.item.iImage;
}

// A stored item carries its full state itself. For a virtual item, selection and focus come from
// this control and the remaining bits from the parent.
UINT StateOf(HWND w, ListView& l, int index) {
    if (!l.ownerData) return At(l, index).state;
    UINT state = (l.selected.Contains(index) ? LVIS_SELECTED : 0) | (l.focus == index ? LVIS_FOCUSED : 0);
    // Selection and focus are taken out even if the callback mask names them. With LVIS_CUT |
    // LVIS_SELECTED in the mask, only LVIS_CUT is taken from the answer, and with nothing left no
    // notification is sent.
    UINT asked = l.callbackMask & ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
    if (asked) state |= AskDisplayInfo(w, l, index, 0, LVIF_STATE, nullptr).item.state & asked;
    return state;
}

LPARAM DataOf(ListView& l, int index) { return l.ownerData || !Valid(l, index) ? 0 : At(l, index).data; }
int IndentOf(ListView& l, int index) { return l.ownerData ? 0 : At(l, index).indent; }

// `max` counts the terminator: with max 4, "green" is cut to "gre". The result is terminated
// whenever there is room for at least one character.
void CopyText(const std::string& text, LPSTR out, int max) {
    if (!out || max <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void SetLabelText(HWND w, ListView& l, int index, const char* text) {
    if (l.ownerData || !text) return;  // the parent keeps virtual and callback texts
    Cell& cell = At(l, index).cells[0];
    if (cell.callback) return;
    cell.text = text;
    Relayout(w, l);
}

namespace {

// Compares without regard to case and flips the sign for descending lists, so the insertion loop
// needs only one condition. Reading a callback item's text here may notify the parent.
int Compare(HWND w, ListView& l, const std::string& text, int index) {
    int c = lstrcmpiA(text.c_str(), CellText(w, l, index, 0).c_str());
    return (StyleOf(w) & LVS_SORTDESCENDING) ? -c : c;
}

// Copies the fields named in the mask, except the state, which the callers handle because
// selection and focus changes go through SetState.
void ApplyItem(Item& item, const LVITEMA& in, int sub) {
    // Cells in between are created empty: setting sub-item 3 on an item with one cell leaves it
    // with four.
    if (sub >= static_cast<int>(item.cells.size())) item.cells.resize(static_cast<size_t>(sub) + 1);
    Cell& cell = item.cells[static_cast<size_t>(sub)];
    if (in.mask & LVIF_TEXT) {
        // A callback cell keeps no text of its own; the flag makes CellText ask the parent.
        cell.callback = in.pszText == LPSTR_TEXTCALLBACKA;
        cell.text = cell.callback || !in.pszText ? "" : in.pszText;
    }
    if (in.mask & LVIF_IMAGE) cell.image = in.iImage;
    // Data and indent belong to the item as a whole, so they are read only for the first column.
    if (sub) return;
    if (in.mask & LVIF_PARAM) item.data = in.lParam;
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
}

LRESULT InsertListItem(HWND w, ListView& l, const LVITEMA* in) {
    // A virtual list takes no items, which keeps its item vector empty; DeleteAll's loop counts on
    // that. Sub-items are set afterwards through SetItem.
    if (!in || in->iSubItem != 0 || in->iItem < 0 || l.ownerData) return -1;
    Item item;
    ApplyItem(item, *in, 0);
    // Selection and focus are held back until the item is in the list and can be passed to
    // SetState by index.
    if (in->mask & LVIF_STATE) item.state = in->state & in->stateMask & ~(LVIS_SELECTED | LVIS_FOCUSED);
    // With checkboxes on, an item that brings no state image of its own starts unchecked.
    if (l.exStyle & LVS_EX_CHECKBOXES && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= kUncheckedState;
    // A position past the end appends: 99 in a list of three items becomes 3.
    int index = std::min(in->iItem, Count(l));
    if (StyleOf(w) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        // A sorted list ignores the requested position. The loop stops at the first item that
        // belongs after the new one, so equal texts go behind those present: "b" into a, b, c
        // lands at index 2.
        index = 0;
        while (index < Count(l) && Compare(w, l, item.cells[0].text, index) >= 0) ++index;
    }
    l.items.insert(l.items.begin() + index, item);
    // Stored indexes at or after the new item move up with their items. The value -1 is below any
    // index and stays.
    if (l.mark >= index) ++l.mark;
    if (l.editItem >= index) ++l.editItem;
    NotifyItem(w, LVN_INSERTITEM, index, 0, 0, 0, 0, item.data);
    // The parent has had LVN_INSERTITEM by now, so it knows the item before its selection or focus
    // changes.
    if ((in->mask & LVIF_STATE) && (in->state & in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED)))
        SetState(w, l, index, in->state, in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
    GrowCellWidth(w, l, index);
    Relayout(w, l, false);
    return index;
}

// A virtual list loses one index: the states above it move down.
LRESULT DeleteVirtual(HWND w, ListView& l, int index) {
    // The edit is cancelled first, while the index still names the item being edited.
    if (l.editItem == index) EndEdit(w, l, true);
    // Sent before the count drops, so the index is still valid when the parent handles it.
    NotifyItem(w, LVN_DELETEITEM, index, 0, 0, 0, 0, 0);
    --l.virtualCount;
    l.selected.EraseAt(index);
    // A stored index equal to the deleted one is cleared, a higher one moves down: after deleting
    // 3, a focus of 5 becomes 4.
    for (int* at : {&l.focus, &l.mark, &l.editItem}) {
        if (*at == index) *at = -1;
        else if (*at > index) --*at;
    }
    Relayout(w, l);
    return TRUE;
}

// Removes one item and returns FALSE for an invalid index. The two flags let DeleteAll silence the
// notifications and lay out once at the end.
LRESULT DeleteListItem(HWND w, ListView& l, int index, bool notify = true, bool relayout = true) {
    if (!Valid(l, index)) return FALSE;
    if (l.ownerData) return DeleteVirtual(w, l, index);
    if (l.editItem == index) EndEdit(w, l, true);
    // The item still exists at this point, so the parent can look it up and release whatever its
    // data refers to.
    if (notify) NotifyItem(w, LVN_DELETEITEM, index, 0, 0, 0, 0, At(l, index).data);
    l.items.erase(l.items.begin() + index);
    if (l.mark == index) l.mark = -1;
    else if (l.mark > index) --l.mark;
    // Only higher indexes need adjusting, as an edit of the deleted item was ended above.
    if (l.editItem > index) --l.editItem;
    if (relayout) Relayout(w, l);
    return TRUE;
}

LRESULT DeleteAll(HWND w, ListView& l) {
    if (l.edit) EndEdit(w, l, true);
    // A nonzero answer means the parent does not want an LVN_DELETEITEM for each item.
    bool quiet = NotifyItem(w, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
    // A virtual list only forgets its count, selection and focus. Stored items are then removed
    // from the end, so that no erase has to move others.
    if (l.ownerData) {
        l.virtualCount = 0;
        l.selected.Clear();
        l.focus = -1;
    }
    while (!l.items.empty()) DeleteListItem(w, l, Count(l) - 1, !quiet, false);
    l.top = 0;
    l.mark = -1;
    Relayout(w, l);
    return TRUE;
}

LRESULT SetItemCount(HWND w, ListView& l, int count, LPARAM flags) {
    // For a list that keeps its items the count is only a hint for reserving memory; no items
    // appear.
    if (!l.ownerData) {
        l.items.reserve(static_cast<size_t>(std::max(count, 0)));
        return TRUE;
    }
    if (count < 0) return FALSE;
    if (l.edit) EndEdit(w, l, true);
    l.virtualCount = count;
    // Selection, focus and mark must not point past the new end: a focus of 9 is dropped when the
    // count becomes 5.
    l.selected.Truncate(count);
    if (l.focus >= count) l.focus = -1;
    if (l.mark >= count) l.mark = -1;
    // Relayout may move the top position, so it is remembered for LVSICF_NOSCROLL to restore.
    int top = l.top;
    Relayout(w, l);
    if ((flags & LVSICF_NOSCROLL) && l.top != top) l.top = top;
    return TRUE;
}

// Fills only the fields the mask asks for. Text is copied into the caller's buffer, cut to fit;
// the structure's text pointer is not changed.
LRESULT GetItem(HWND w, ListView& l, LVITEMA* out) {
    if (!out || !Valid(l, out->iItem) || out->iSubItem < 0) return FALSE;
    if (out->mask & LVIF_TEXT) CopyText(CellText(w, l, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
    if (out->mask & LVIF_IMAGE) {
        // For sub-items of a virtual list the image is reported as 0 without asking the parent.
        if (out->iSubItem == 0 || l.ownerData) {
            out->iImage = out->iSubItem == 0 ? ImageOf(w, l, out->iItem) : 0;
        } else {
            Item& item = At(l, out->iItem);
            out->iImage = out->iSubItem < static_cast<int>(item.cells.size()) ? item.cells[static_cast<size_t>(out->iSubItem)].image : 0;
        }
    }
    if (out->mask & LVIF_PARAM) out->lParam = DataOf(l, out->iItem);
    if (out->mask & LVIF_INDENT) out->iIndent = IndentOf(l, out->iItem);
    // Only the bits the caller named in stateMask are returned.
    if (out->mask & LVIF_STATE) out->state = StateOf(w, l, out->iItem) & out->stateMask;
    return TRUE;
}

LRESULT SetItem(HWND w, ListView& l, const LVITEMA* in) {
    if (!in || !Valid(l, in->iItem) || in->iSubItem < 0) return FALSE;
    if (l.ownerData) {  // only states live here; the rest is the parent's
        if (!(in->mask & LVIF_STATE) || in->iSubItem != 0) return FALSE;
        return SetState(w, l, in->iItem, in->state, in->stateMask);
    }
    Item& item = At(l, in->iItem);
    ApplyItem(item, *in, in->iSubItem);
    // Old and new state are passed as equal, which tells the parent that text, image or data
    // changed but not the state. State changes go through SetState below.
    if ((in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM)) && in->iSubItem == 0)
        NotifyItem(w, LVN_ITEMCHANGED, in->iItem, 0, item.state, item.state, in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM), item.data);
    if ((in->mask & LVIF_STATE) && in->iSubItem == 0) SetState(w, l, in->iItem, in->state, in->stateMask);
    // New text can alter the measurements, so it needs a layout; other changes only need painting.
    if (in->mask & LVIF_TEXT) Relayout(w, l);
    else Redraw(w);
    return TRUE;
}

}  // namespace

LRESULT FindItem(HWND w, ListView& l, int start, const LVFINDINFOA* find) {
    if (!find || Count(l) == 0) return -1;
    // Only the parent can search a virtual list. Its answer is checked, so an index out of range
    // counts as not found.
    if (l.ownerData) {
        NMLVFINDITEMA ask{};
        ask.iStart = start;
        ask.lvfi = *find;
        LRESULT found = SendNotify(w, LVN_ODFINDITEMA, &ask.hdr);
        return Valid(l, static_cast<int>(found)) ? found : -1;
    }
    int n = Count(l);
    // The search begins after `start`, and -1 means from the first item.
    int first = start < 0 ? 0 : start + 1;
    // With five items and start 2, a plain search tries 3 and 4; a wrapping one tries 3, 4, 0, 1
    // and lastly 2 itself. Starting at the last item without wrapping gives no tries.
    int tries = (find->flags & LVFI_WRAP) ? n : n - first;
    for (int k = 0; k < tries; ++k) {
        int i = (first + k) % n;
        // A search by data ignores the text altogether.
        if (find->flags & LVFI_PARAM) {
            if (At(l, i).data == find->lParam) return i;
            continue;
        }
        if (!find->psz) return -1;
        std::string text = CellText(w, l, i, 0);
        // Cutting the item's text to the length of the search string turns the comparison below
        // into a prefix test: "green" matches "gr".
        if (find->flags & LVFI_PARTIAL) text = text.substr(0, std::strlen(find->psz));
        if (lstrcmpiA(text.c_str(), find->psz) == 0) return i;
    }
    return -1;
}

namespace {

// Handles the messages about items and passes the rest to ColumnMessage. Messages come here from
// ListViewMessage, which gets them from the window procedure.
LRESULT ItemMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam) {
    // In most of these messages wParam is the item index, and the cast keeps -1 intact. Some use
    // it otherwise, such as a count for LVM_SETITEMCOUNT.
    int index = static_cast<int>(wParam);
    switch (message) {
    case LVM_GETITEMCOUNT: return Count(l);
    case LVM_SETITEMCOUNT: return SetItemCount(w, l, index, lParam);
    case LVM_INSERTITEMA: return InsertListItem(w, l, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_DELETEITEM: return DeleteListItem(w, l, index);
    case LVM_DELETEALLITEMS: return DeleteAll(w, l);
    case LVM_GETITEMA: return GetItem(w, l, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMA: return SetItem(w, l, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA: {
        auto* out = reinterpret_cast<LVITEMA*>(lParam);
        if (!out || !Valid(l, index)) return 0;
        std::string text = CellText(w, l, index, out->iSubItem);
        CopyText(text, out->pszText, out->cchTextMax);
        // Returns the length that fitted into the buffer, not that of the full text.
        return out->pszText && out->cchTextMax > 0 ? static_cast<LRESULT>(std::strlen(out->pszText)) : 0;
    }
    case LVM_SETITEMTEXTA: {
        auto* in = reinterpret_cast<const LVITEMA*>(lParam);
        if (!in || !Valid(l, index)) return FALSE;
        // Works on a copy, because the index comes from wParam and only the text may be set,
        // whatever the caller's structure says.
        LVITEMA copy = *in;
        copy.iItem = index;
        copy.mask = LVIF_TEXT;
        return SetItem(w, l, &copy);
    }
    case LVM_SETITEMSTATE: {
        auto* in = reinterpret_cast<const LVITEMA*>(lParam);
        if (!in) return FALSE;
        // Index -1 applies the change to all items.
        if (index == -1) return SetStateOfAll(w, l, in->state, in->stateMask);
        return Valid(l, index) && SetState(w, l, index, in->state, in->stateMask);
    }
    case LVM_GETITEMSTATE: return Valid(l, index) ? static_cast<LRESULT>(StateOf(w, l, index) & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: return NextItem(w, l, index, static_cast<UINT>(LOWORD(lParam)));
    case LVM_FINDITEMA: return FindItem(w, l, index, reinterpret_cast<const LVFINDINFOA*>(lParam));
    case LVM_GETITEMRECT: return ItemRect(w, l, index, reinterpret_cast<RECT*>(lParam));
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!Valid(l, index) || !r) return FALSE;
        // On input, `top` holds the sub-item number; the rectangle replaces it on return. Sub-item
        // 0 is left to ItemRect.
        if (r->top == 0) return ItemRect(w, l, index, r);
        if (r->top < 0 || r->top >= static_cast<int>(l.columns.size())) return FALSE;
        *r = SubItemBounds(w, l, index, r->top);
        return TRUE;
    }
    case LVM_HITTEST: return HitTest(w, l, reinterpret_cast<LVHITTESTINFO*>(lParam), false);
    case LVM_SUBITEMHITTEST: return HitTest(w, l, reinterpret_cast<LVHITTESTINFO*>(lParam), true);
    case LVM_ENSUREVISIBLE: return EnsureVisible(w, l, index, lParam != 0);
    case LVM_SCROLL: return ScrollBy(w, l, index, static_cast<int>(lParam));
    case LVM_GETTOPINDEX: return TopIndex(w, l);
    case LVM_GETVIEWRECT: return ViewRect(w, l, reinterpret_cast<RECT*>(lParam));
    case LVM_GETORIGIN: return Origin(w, l, reinterpret_cast<POINT*>(lParam));
    case LVM_GETCOUNTPERPAGE: return CountPerPage(w, l);
    case LVM_GETSELECTEDCOUNT: return SelectedCount(l);
    case LVM_EDITLABELA: return reinterpret_cast<LRESULT>(BeginEdit(w, l, index));
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(l.edit);
    case LVM_CANCELEDITLABEL: EndEdit(w, l, true); return 0;
    case LVM_GETISEARCHSTRINGA:
        // Without a buffer only the length is returned. A buffer must have room for kMaxText
        // characters, as the message carries no size.
        if (lParam) CopyText(l.search, reinterpret_cast<LPSTR>(lParam), kMaxText);
        return static_cast<LRESULT>(l.search.size());
    case LVM_GETSELECTIONMARK: return l.mark;
    case LVM_SETSELECTIONMARK: {
        int old = l.mark;
        l.mark = static_cast<int>(lParam);
        return old;
    }
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!compare || l.ownerData) return FALSE;
        // The caller's function sees the items' data values, not their indexes or texts. The
        // stable sort keeps items that compare equal in their former order.
        std::stable_sort(l.items.begin(), l.items.end(), [&](const Item& a, const Item& b) {
            return compare(a.data, b.data, static_cast<LPARAM>(wParam)) < 0;
        });
        // Positions have changed, so the old mark would name a different item.
        l.mark = -1;
        Redraw(w);
        return TRUE;
    }
    case LVM_GETSTRINGWIDTHA:
        return lParam ? TextSize(w, l, reinterpret_cast<const char*>(lParam)).cx : 0;
    case LVM_UPDATE:
    case LVM_REDRAWITEMS: Redraw(w); return TRUE;
    default: return ColumnMessage(w, l, message, wParam, lParam);
    }
}

LRESULT ListViewMessage(HWND w, ListView& l, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // wParam is unsigned, so the upper bound alone keeps the array access in range.
    case LVM_GETIMAGELIST: return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(l.images[wParam]) : 0;
    case LVM_SETIMAGELIST: {
        if (wParam > LVSIL_STATE) return 0;
        // The former list is returned and not destroyed, so it passes to the caller.
        HIMAGELIST old = l.images[wParam];
        l.images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        Relayout(w, l);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(Background(l));
    case LVM_SETBKCOLOR:
        // One flag covers both colours, so the first one set fixes the other at its current system
        // value. LVM_SETTEXTCOLOR does the same the other way round.
        if (!l.coloursSet) l.text = GetSysColor(COLOR_WINDOWTEXT);
        l.background = static_cast<COLORREF>(lParam);
        l.coloursSet = true;
        Redraw(w);
        return TRUE;
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(l.coloursSet ? l.text : GetSysColor(COLOR_WINDOWTEXT));
    case LVM_SETTEXTCOLOR:
        if (!l.coloursSet) l.background = GetSysColor(COLOR_WINDOW);
        l.text = static_cast<COLORREF>(lParam);
        l.coloursSet = true;
        Redraw(w);
        return TRUE;
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(l.textBackground);
    case LVM_SETTEXTBKCOLOR: l.textBackground = static_cast<COLORREF>(lParam); Redraw(w); return TRUE;
    case LVM_GETCALLBACKMASK: return l.callbackMask;
    case LVM_SETCALLBACKMASK: l.callbackMask = static_cast<UINT>(wParam); return TRUE;
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return l.exStyle;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = l.exStyle;
        // A zero mask means that all style bits are replaced; otherwise bits outside the mask keep
        // their value. With style 0x5, mask 0x4 and value 0, the result is 0x1.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        l.exStyle = (l.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        // Turning checkboxes on gives an unchecked box to items without a state image; those that
        // have one keep it.
        if ((l.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Item& i : l.items)
                if (!(i.state & LVIS_STATEIMAGEMASK)) i.state |= kUncheckedState;
        Relayout(w, l);
        return old;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(l.header);
    default: return ItemMessage(w, l, message, wParam, lParam);
    }
}

void DestroyList(HWND w, ListView& l) {
    if (l.edit) {  // going away quietly: no one is left to ask
        HWND edit = l.edit;
        // Cleared before the window is destroyed, so that code running during the destruction, and
        // DeleteAll below, finds no edit in progress.
        l.edit = nullptr;
        DestroyWindow(edit);
    }
    KillTimer(w, kEditTimer);
    // With LVS_SHAREIMAGELISTS the lists belong to the application. Slots that were not set are
    // null, which ImageList_Destroy accepts.
    if (!(StyleOf(w) & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST& i : l.images) {
            ImageList_Destroy(i);
            i = nullptr;
        }
    // Runs last and still sends the delete notifications, giving the parent its chance to release
    // item data.
    DeleteAll(w, l);
}

// Makes the timer fire once and starts the label edit it was waiting for, provided that the
// candidate item still exists and both the window and the item still have the focus.
void EditTimer(HWND w, ListView& l) {
    KillTimer(w, kEditTimer);
    int index = l.editCandidate;
    l.editCandidate = -1;
    if (Valid(l, index) && GetFocus() == w && (StateOf(w, l, index) & LVIS_FOCUSED)) BeginEdit(w, l, index);
}

void FocusChange(HWND w, ListView& l, bool gained) {
    l.focused = gained;
    Redraw(w);
    NMHDR n{};
    SendNotify(w, gained ? NM_SETFOCUS : NM_KILLFOCUS, &n);
}

}  // namespace
}  // namespace platform::user::lv

namespace platform::user {

LRESULT CALLBACK ListViewProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace lv;
    // Makes sure the header class exists too, since WM_CREATE builds a header child.
    if (message == WM_NCCREATE) platform::RegisterListViewClasses();
    ListView* l = TrackState<ListView>(w, message);
    // Without state for this window there is nothing to work on, so the message gets default
    // handling.
    if (!l) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // Read once at creation; the rest of the code goes by this flag and not by the style bit.
        l->ownerData = (StyleOf(w) & LVS_OWNERDATA) != 0;
        // Created without a size; LayoutHeader below positions it.
        l->header = CreateWindowExA(0, WC_HEADERA, "", WS_CHILD | HDS_HORZ | ((StyleOf(w) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS),
                                    0, 0, 0, 0, w, nullptr, nullptr, nullptr);
        LayoutHeader(w, *l);
        return 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
        LayoutHeader(w, *l);
        Relayout(w, *l);
        return 0;
    case WM_NOTIFY: return HeaderNotice(w, *l, reinterpret_cast<const NMHDR*>(lParam));
    // Asks a dialog to leave arrow keys and characters to the list instead of using them for
    // navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: Click(w, *l, wParam, lParam, false, false); return 0;
    case WM_LBUTTONDBLCLK: Click(w, *l, wParam, lParam, false, true); return 0;
    case WM_RBUTTONDOWN: Click(w, *l, wParam, lParam, true, false); return 0;
    case WM_RBUTTONDBLCLK: Click(w, *l, wParam, lParam, true, true); return 0;
    case WM_KEYDOWN: KeyDown(w, *l, wParam); return 0;
    case WM_CHAR: TypeAhead(w, *l, static_cast<char>(wParam)); return 0;
    case WM_VSCROLL: OnScrollBar(w, *l, SB_VERT, LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnScrollBar(w, *l, SB_HORZ, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: OnWheel(w, *l, GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) EditTimer(w, *l);
        return 0;
    case WM_SETFOCUS: FocusChange(w, *l, true); return 0;
    case WM_KILLFOCUS: FocusChange(w, *l, false); return 0;
    case WM_SETFONT:
        l->font = reinterpret_cast<HFONT>(wParam);
        // The header takes the same font before the layout is redone.
        if (l->header) SendMessageA(l->header, WM_SETFONT, wParam, lParam);
        LayoutHeader(w, *l);
        Relayout(w, *l);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
    case WM_DESTROY: DestroyList(w, *l); return 0;
    // Reports the background as erased, which avoids flicker but leaves Paint to cover the
    // background itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w, *l); return 0;
    default: return ListViewMessage(w, *l, message, wParam, lParam);
    }
}

}  // namespace platform::user

namespace platform {

// Registers the header and list view classes. It can be called repeatedly, as ListViewProc does
// for each new window, because existing classes are skipped.
PLATFORM_API bool RegisterListViewClasses() {
    struct Entry {
        const char* name;
        WNDPROC proc;
    } entries[] = {{WC_HEADERA, user::HeaderProc}, {WC_LISTVIEWA, user::ListViewProc}};
    bool ok = true;
    for (const Entry& e : entries) {
        WNDCLASSA existing{};
        if (GetClassInfoA(nullptr, e.name, &existing)) continue;
        WNDCLASSA wc{};
        // CS_DBLCLKS is needed for the double-click messages to arrive at all; CS_GLOBALCLASS
        // makes the class available to other modules of the process.
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = user::kControlExtraBytes;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = e.name;
        // The registration stands before `&& ok`, so it is still attempted after an earlier one
        // has failed.
        ok = RegisterClassA(&wc) != 0 && ok;
    }
    return ok;
}

}  // namespace platform
