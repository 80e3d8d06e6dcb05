/*
 * Runs a list box, or a combo and its drop-down, whose control holds just the pager's window while
 * keys, searches and the scroll bar work on the whole value list. Messages enter through the
 * replaced procedures; a handler moves the pager, and Mirror then refills the control and restores
 * the selection. The selection is remembered as text, because indexes shift whenever the window
 * moves. FLM_ATTACH must come before FLM_INIT, which builds the value list, source and pager. The
 * shared state hangs on the list window as a property until WM_NCDESTROY frees it.
 */
#include "list_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "field_edit_window.h"
#include "list_conditions.h"
#include "list_pager.h"
#include "locale_settings.h"
#include "pane/view_pane.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "value_list_source.h"
#include "value_lists.h"

namespace views {

namespace {

// On an owner this property holds the handle of its list. On drop-downs that already exist it
// briefly holds the mark 1 while a new combo is created.
constexpr char kOwnerProp[] = "A&$Mrk!.";
// Holds the FldListData pointer on the list window itself.
constexpr char kDataProp[] = "I";
// Stands on the combo while its base procedure handles a request to open the list; FindAndSelect
// behaves differently during that time.
constexpr char kDroppedProp[] = "cbdrop";
// The combo's replaced procedure, kept per window so that several combos
// (a grid editor and a form list) can live at once.
constexpr char kComboBaseProp[] = "FldComboBase";

bool RealField(uint32_t id) { return id != 0 && id != kFldListNoLookup; }

// One per list window, made by FLM_ATTACH and deleted at WM_NCDESTROY. The pager refers to the
// source without owning it, so it is declared after it and destroyed before it. The value list is
// a plain pointer that must be released with ValueListFree.
struct FldListData {
    FldListDescriptor d;
    rows::ValueListRecord* valueList = nullptr;
    std::unique_ptr<ValueListItemSource> source;
    std::unique_ptr<ListPager> pager;
    uint16_t flags = 0;
    // Either the list window itself or null. Null means the values fit the visible rows, and the
    // whole-list scroll bar is left alone.
    HWND scrollBar = nullptr;
    // Texts chosen in a multiple-selection list, including those scrolled out of the held window.
    std::set<std::string> selected;
    std::string value;     // the current single selection's text
    std::string initial;   // the value text as first shown
    std::string start;     // the value (as stored) when the list was made
    std::string pressValue;                 // what was chosen when the button went down
    std::set<std::string> pressSelected;
};

FldListData* Data(HWND w) { return w ? static_cast<FldListData*>(GetPropA(w, kDataProp)) : nullptr; }

// Calls the control's original procedure directly and so bypasses FldListProc. That matters for
// messages answered differently there: LB_GETCOUNT would return the estimate, and LB_SETCARETINDEX
// would be swallowed.
LRESULT Own(const FldListData* d, HWND w, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return d && d->d.listProc ? CallWindowProcA(d->d.listProc, w, message, wparam, lparam)
                              : DefWindowProcA(w, message, wparam, lparam);
}

bool Multiple(const FldListData* d) { return (d->flags & kFldListMultiple) != 0; }
bool IsCombo(const FldListData* d) { return !(d->flags & kFldListIsListBox); }
const std::vector<std::string>& Items(const FldListData* d) { return d->pager->Items(); }
int Held(const FldListData* d) { return static_cast<int>(Items(d).size()); }

// Script events of the list, raised for the object whose field it edits
// (a list without an object, such as a grid cell's, raises none).
enum ListEvent : int {
    kListClick = 100,
    kListDoubleClick = 101,
    kListButtonDown = 102,
    kListButtonUp = 103,
    kListMouseMove = 104,
    kListKeyDown = 108,
    kListKeyPress = 109,
    kListKeyUp = 110,
    kListSelectionChanged = 111,
};

// The field object the list edits (its index, kept on the owner as on
// the field's edit window); 0 for a list of no object, such as a grid
// cell's, which raises no events.
uint16_t EventObject(const FldListData* d) {
    // The object index is stored as the property's value itself, not as a pointer.
    HWND owner = d->d.owner;
    return owner ? static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GetPropA(owner, kIsFieldObjectProp))) : 0;
}

// A key event: the key code, the repeat count and the key data's high
// word. (The script host runs object events queued, after the key: a
// handler cannot cancel it.)
void RaiseKeyEvent(const FldListData* d, int event, WPARAM key, LPARAM data) {
    const uint16_t object = EventObject(d);
    const auto raise = InstalledPaneServices().raiseObjectEvent;
    if (!object || !raise) return;
    raise(object, event, static_cast<int32_t>(key), static_cast<int32_t>(LOWORD(static_cast<DWORD>(data))),
          HIWORD(static_cast<DWORD>(data)));
}

// Mouse events carry the point in twips from the list's corner and the
// button state; a list gathering find conditions raises none.
void RaiseMouseEvent(const FldListData* d, HWND w, int event, WPARAM keys, LPARAM at) {
    const uint16_t object = EventObject(d);
    const auto raise = InstalledPaneServices().raiseObjectEvent;
    if (!object || !raise || Multiple(d) || GetPropA(d->d.owner, app::PropName(kAtomFindMode))) return;
    // 96 stands in when no device context is available, and the lower limit of 1 keeps the
    // divisions below from dividing by zero.
    int dpiX = 96, dpiY = 96;
    if (HDC dc = GetDC(w)) {
        dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
        dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(w, dc);
    }
    // The casts keep the sign: while the mouse is captured the point can lie left of or above the
    // list.
    const int x = static_cast<int16_t>(LOWORD(at)), y = static_cast<int16_t>(HIWORD(at));
    // An inch has 1440 twips, so 48 pixels at 96 dpi become 720.
    raise(object, event, x * 1440 / dpiX, y * 1440 / dpiY, static_cast<uint32_t>(keys));
}

// The caller copies d->value before it handles the message and passes that copy here. Handling
// that ends on the same text raises nothing.
void RaiseSelectionChanged(const FldListData* d, const std::string& before) {
    const uint16_t object = EventObject(d);
    const auto raise = InstalledPaneServices().raiseObjectEvent;
    if (object && raise && d->value != before) raise(object, kListSelectionChanged, 0, 0, 0);
}

int Visible(const FldListData* d) { return static_cast<int>(d->pager->VisibleRows()); }

std::string WindowText(HWND w, size_t limit = SIZE_MAX) {
    // The length leaves out the terminating NUL, hence the extra byte; the second resize trims to
    // what was really copied.
    std::string text(static_cast<size_t>(std::max(0, GetWindowTextLengthA(w))) + 1, '\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextA(w, text.data(), static_cast<int>(text.size())))));
    if (text.size() > limit) text.resize(limit);
    return text;
}

// An index outside the held items, such as the -1 of a failed query, gives an empty text.
std::string ItemAt(const FldListData* d, int index) {
    return index >= 0 && index < Held(d) ? Items(d)[static_cast<size_t>(index)] : std::string();
}

int TopIndex(const FldListData* d, HWND w) { return static_cast<int>(std::max<LRESULT>(0, Own(d, w, LB_GETTOPINDEX))); }

// Puts the bar on the fixed range 0 to 100 and asks the pager for the position. The range is set
// without a redraw because setting the position redraws the bar.
void UpdateScrollPosition(HWND w, FldListData* d) {
    if (!d->scrollBar) return;
    SetScrollRange(w, SB_VERT, 0, 100, FALSE);
    SetScrollPos(w, SB_VERT, d->pager->ScrollPosition(static_cast<uint32_t>(TopIndex(d, w))), TRUE);
}

// Selects what the memory says: the value text, or every text of the
// selected set.
void RestoreSelection(HWND w, FldListData* d) {
    if (Multiple(d)) {
        for (int i = 0; i < Held(d); ++i)
            Own(d, w, LB_SETSEL, d->selected.count(ItemAt(d, i)) ? TRUE : FALSE, i);
        return;
    }
    const auto& items = Items(d);
    const auto it = std::find(items.begin(), items.end(), d->value);
    // A value outside the held window clears the control's selection but stays in d->value, so it
    // is selected again once its item is loaded.
    Own(d, w, LB_SETCURSEL, it == items.end() || d->value.empty() ? static_cast<WPARAM>(-1)
                                                                  : static_cast<WPARAM>(it - items.begin()));
}

// The list control shows the pager's held items again, its top index at
// `top` (list index), with redraw off meanwhile.
void Mirror(HWND w, FldListData* d, int top) {
    HWND owner = d->d.owner;
    Own(d, w, WM_SETREDRAW, FALSE);
    if (owner && owner != w) SendMessageA(owner, WM_SETREDRAW, FALSE, 0);
    Own(d, w, LB_RESETCONTENT);
    for (const std::string& item : Items(d)) Own(d, w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    RestoreSelection(w, d);
    // The highest top index still fills the list: 20 held items and 8 visible rows give 12.
    // Callers can therefore pass Held(d) to mean the bottom.
    const int highest = std::max(0, Held(d) - Visible(d));
    // The top index is set after the selection because selecting an item can scroll the list.
    Own(d, w, LB_SETTOPINDEX, static_cast<WPARAM>(std::clamp(top, 0, highest)));
    Own(d, w, WM_SETREDRAW, TRUE);
    if (owner && owner != w) SendMessageA(owner, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w, nullptr, TRUE);
    // Comes last because refilling the control can make it set its scroll bar for the held items
    // alone.
    UpdateScrollPosition(w, d);
}

// The rows the list shows at once, from its client height.
uint32_t MeasureRows(HWND w, const FldListData* d, uint16_t given) {
    RECT client{};
    GetClientRect(w, &client);
    const auto itemHeight = static_cast<int>(Own(d, w, LB_GETITEMHEIGHT, 0));
    // The extra 2 lets a last row that is up to two pixels short count as visible: a client height
    // of 158 with 16-pixel items gives 160 / 16 = 10 rows.
    const int rows = itemHeight > 0 ? (client.bottom - client.top + 2) / itemHeight : 0;
    // Without a usable height the caller's count serves, but never less than 1.
    return static_cast<uint32_t>(rows > 0 ? rows : std::max<int>(1, given));
}

// The shown text of a stored value of a lookup with a display field.
std::string ShownText(const FldListData* d, uint32_t valueField) {
    // Nothing needs translating when the list has no second field: shown and stored texts are then
    // the same.
    if (d->d.valueText.empty() || !d->valueList || !RealField(d->valueList->second)) return d->d.valueText;
    // A temporary value list is built with the two fields swapped, so that looking up the stored
    // value yields the display text. An empty answer falls back to the stored value.
    rows::ValueListRecord* back =
        rows::ValueListCreate(d->d.document, d->d.field, valueField, d->valueList->source, nullptr);
    std::string shown = back ? rows::ValueListSecondValue(back, d->d.valueText.c_str()) : std::string();
    rows::ValueListFree(back);
    return shown.empty() ? d->d.valueText : shown;
}

// The value list of a field: its lookup's values (the display field's when
// it has one, the value field beside them), else the field's own.
void MakeValueList(FldListData* d) {
    const uint32_t* lookup = d->d.lookup;
    const uint32_t valueField = RealField(lookup[0]) ? lookup[0] : d->d.field;
    if (RealField(lookup[0]) && RealField(lookup[1]) && lookup[1] != lookup[0]) {
        d->valueList = rows::ValueListCreate(d->d.document, d->d.field, lookup[1], valueField, nullptr);
        // A list that did not keep the value field as its second field could not translate a pick
        // back, so it is dropped and the plain list below takes its place.
        if (d->valueList && d->valueList->second != valueField) {
            rows::ValueListFree(d->valueList);
            d->valueList = nullptr;
        }
    }
    if (!d->valueList) d->valueList = rows::ValueListCreate(d->d.document, d->d.field, valueField, kFldListNoLookup, nullptr);
    // The relation is set before any source or pager reads from the list, so that the first page
    // is already limited by it.
    if (d->valueList && d->d.related) rows::ValueListSetRelation(d->valueList, lookup[2], d->d.compareText.c_str());
    d->initial = ShownText(d, valueField);
}

LRESULT Init(HWND w, FldListData* d, const FldListDescriptor* given) {
    // Kept aside because the descriptor is copied over d->d below; without it the original
    // procedure would be lost if the descriptor carries none.
    const WNDPROC own = d->d.listProc;
    // Initialised again: the previous value list goes.
    d->pager.reset();
    d->source.reset();
    rows::ValueListFree(d->valueList);
    d->valueList = nullptr;
    d->d = *given;
    if (!d->d.listProc) d->d.listProc = own;
    // This stands for custom lists; for the others MakeValueList replaces it with the shown text.
    d->initial = given->valueText;
    // The mask takes over just these three flags, so mouse tracking starts out clear.
    d->flags = given->flags & (kFldListNoEdit | kFldListIsListBox | kFldListMultiple);
    d->scrollBar = nullptr;
    d->value.clear();
    d->selected.clear();
    // Measured before the pager is made, because the row count sets the size of its first page.
    const uint32_t rows = MeasureRows(w, d, given->visibleRows);
    std::vector<std::string> custom;
    if (given->custom) {
        // The items are copied into strings while the block is locked. A failed lock passes size 0
        // with the null pointer.
        const void* block = GlobalLock(given->custom);
        custom = FldCustomListItems(block, block ? GlobalSize(given->custom) : 0);
        GlobalUnlock(given->custom);
    } else {
        MakeValueList(d);
        if (d->valueList) d->source = std::make_unique<ValueListItemSource>(d->valueList);
    }
    d->pager = std::make_unique<ListPager>(d->source.get(), std::move(custom), rows);
    d->pager->Init();
    // Asked after Init has fetched the first page, so a source that is already complete and short
    // gets no whole-list bar.
    if (d->pager->NeedsScrollBar()) d->scrollBar = w;
    Mirror(w, d, 0);
    return 1;
}

// Whether the combo of the list counts as dropped for a search.
bool Dropped(const FldListData* d) { return d->d.edit && GetPropA(d->d.owner, kDroppedProp); }

// Finds a text among the values (reloading around it when it is not
// held), optionally selecting it; the list index or -1.
int FindAndSelect(HWND w, FldListData* d, const std::string& text, bool select, bool exact) {
    const bool dropped = Dropped(d);
    bool found = false;
    // Index, count and first text are noted because the search does not report a reload. If none
    // of them changes, refilling the control is skipped.
    const uint32_t firstBefore = d->pager->FirstIndex();
    const size_t heldBefore = Items(d).size();
    const std::string frontBefore = heldBefore ? Items(d).front() : std::string();
    int index = d->pager->Find(text, exact, &found);
    if (d->pager->FirstIndex() != firstBefore || Items(d).size() != heldBefore ||
        (heldBefore && Items(d).front() != frontBefore))
        Mirror(w, d, 0);
    const bool failed = exact && !found;
    // -1 clears the selection in the control; it is used for a failed exact search, for a miss and
    // for a search that was not asked to select.
    const WPARAM choose = !select || failed || index < 0 ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index);
    if (d->flags & kFldListIsListBox) {
        if (!Multiple(d)) {
            Own(d, w, LB_SETCURSEL, choose);
        } else if (select && (found || !exact) && index >= 0) {
            Own(d, w, LB_SETSEL, TRUE, index);
            d->selected.insert(ItemAt(d, index));
        }
    } else if (dropped) {
        // While the combo is opening, the list is set directly and its top index is left alone
        // further down.
        Own(d, w, LB_SETCURSEL, static_cast<WPARAM>(index));
    } else {
        // Sent to the combo rather than the list, so that its closed field shows the choice too.
        SendMessageA(d->d.owner, CB_SETCURSEL, choose, 0);
    }
    if (index >= 0 && !failed) {
        // An exact search keeps the text as given, while a prefix search takes the whole item it
        // met.
        if (select && !Multiple(d)) d->value = exact ? text : ItemAt(d, index);
        if (!dropped) {
            int top = index;
            // At the end of the values the page stays full: index 17 of 20 held items with 8 rows
            // gives top 12 instead of 17.
            if (d->pager->Flags() & kListAtEnd) top = std::min(top, std::max(0, Held(d) - Visible(d)));
            Own(d, w, LB_SETTOPINDEX, static_cast<WPARAM>(top));
        }
    }
    UpdateScrollPosition(w, d);
    return failed ? -1 : index;
}

// A null or empty text leaves the selection as it is. A multiple-selection list splits the text
// and adds each piece it finds to the chosen set; pieces not in the list add nothing.
LRESULT SetValue(HWND w, FldListData* d, const char* text) {
    if (!text || !*text) return 0;
    if (!Multiple(d)) {
        FindAndSelect(w, d, text, true, true);
        return 0;
    }
    for (const std::string& piece : FldListSplitConditions(text, app::Locale().listSep))
        FindAndSelect(w, d, piece, true, true);
    return 0;
}

// The lookup's stored value of a shown text (the text itself when the
// list shows stored values, or no record holds it).
std::string Translate(const FldListData* d, const std::string& text) {
    if (!d->valueList || !RealField(d->valueList->second) || text.empty()) return text;
    std::string stored = rows::ValueListSecondValue(d->valueList, text.c_str());
    return stored.empty() ? text : stored;
}

// What FLM_GETVALUE copies, and its answer.
std::string ValueOf(const FldListData* d, WPARAM wparam, LRESULT* result) {
    if (Multiple(d)) {
        std::vector<std::string> values;
        // With a display field the chosen texts are translated to stored values before they are
        // joined, so the caller must not translate the result again.
        for (const std::string& text : d->selected)
            values.push_back(RealField(d->d.lookup[1]) ? Translate(d, text) : text);
        *result = d->selected.empty() ? 0 : 1;
        return FldListJoinConditions(values);
    }
    // Here the answer tells whether there is any text. The branch below, for an edit without the
    // non-empty flag, tells instead whether the text differs from what was first shown.
    if (!d->d.edit || (wparam & kFldGetValueNonEmpty)) {
        const std::string text = d->d.edit ? WindowText(d->d.edit) : d->value;
        *result = text.empty() ? 0 : 1;
        return text;
    }
    const std::string text = WindowText(d->d.edit);
    *result = text != d->initial ? 1 : 0;
    return text;
}

// Scrolls by the least that makes the item visible: with top 5 and 8 rows, index 15 gives top 8,
// showing 8 to 15.
void ScrollTo(HWND w, FldListData* d, int index) {
    int top = TopIndex(d, w);
    if (index < top) top = index;
    else if (index >= top + Visible(d)) top = index - Visible(d) + 1;
    Own(d, w, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, top)));
}

// Up, Down, F4 and (multiple selection) Space: moves the selection or the
// caret one item, loading the next item when it is not held.
void Navigate(HWND w, FldListData* d, WPARAM key, bool fromKey) {
    if (IsCombo(d) && key == VK_F4) {
        const bool down = SendMessageA(d->d.owner, CB_GETDROPPEDSTATE, 0, 0) != 0;
        SendMessageA(d->d.owner, CB_SHOWDROPDOWN, down ? FALSE : TRUE, 0);
        return;
    }
    // A multiple selection has no single current item, so movement follows the caret there.
    const int current = static_cast<int>(Own(d, w, Multiple(d) ? LB_GETCARETINDEX : LB_GETCURSEL));
    const int top = TopIndex(d, w);
    const bool comboKeyboard = IsCombo(d) && fromKey;
    // A whole-list index, so it stays valid when loading shifts the window. It is signed and wide
    // so that Up from index 0 gives -1 instead of wrapping.
    int64_t wanted = 0;
    if (current < 0 || current >= Held(d)) {
        // With nothing current, Up does nothing; the other keys start at the first visible item or
        // at a visible match of the typed text.
        if (key == VK_UP) return;
        int target = top;
        if (comboKeyboard) {
            const std::string typed = WindowText(d->d.owner, 255);
            // LB_FINDSTRING begins after the given index, hence top - 1. It also wraps round to
            // the start, so the result is checked against the visible rows.
            const auto found = static_cast<int>(Own(d, w, LB_FINDSTRING, static_cast<WPARAM>(top - 1),
                                                    reinterpret_cast<LPARAM>(typed.c_str())));
            if (found != LB_ERR && found >= top && found < top + Visible(d)) target = found;
        }
        wanted = int64_t{d->pager->FirstIndex()} + target;
    } else {
        wanted = int64_t{d->pager->FirstIndex()} + current + (key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0);
    }
    if (wanted < int64_t{d->pager->FirstIndex()}) {
        // Two are asked for because the fetch normally includes the item already held at that end.
        if (d->pager->LoadBefore(2)) Mirror(w, d, top);
    } else if (wanted >= int64_t{d->pager->FirstIndex()} + Held(d)) {
        if (d->pager->LoadAfter(2)) Mirror(w, d, top);
    }
    if (Held(d) == 0) return;
    // Converted back after the load has moved the window. With items 10 to 29 held and the last
    // one current, Down wants 30; the window becomes 11 to 30 and the target is 19 again. At
    // either end of the list the clamp leaves the last reachable item.
    const int target = static_cast<int>(std::clamp<int64_t>(wanted - d->pager->FirstIndex(), 0, Held(d) - 1));
    ScrollTo(w, d, target);
    if (!Multiple(d)) {
        Own(d, w, LB_SETCURSEL, static_cast<WPARAM>(target));
        d->value = ItemAt(d, target);
    } else if (key == VK_SPACE) {
        // Space toggles: an item not selected, or one whose state cannot be read, is switched on.
        const bool on = Own(d, w, LB_GETSEL, static_cast<WPARAM>(target)) <= 0;
        Own(d, w, LB_SETSEL, on ? TRUE : FALSE, target);
        // The control and the remembered set change together; otherwise the next Mirror would
        // bring back the old state.
        if (on) d->selected.insert(ItemAt(d, target));
        else d->selected.erase(ItemAt(d, target));
        Own(d, w, LB_SETCARETINDEX, static_cast<WPARAM>(target));
    } else {
        Own(d, w, LB_SETCARETINDEX, static_cast<WPARAM>(target));
    }
    if (comboKeyboard) {
        if (d->d.edit) {
            // The chosen text goes into the edit and is selected whole, so typing replaces it.
            SetWindowTextA(d->d.owner, d->value.c_str());
            SendMessageA(d->d.owner, CB_SETEDITSEL, 0, MAKELPARAM(0, 0x7FFF));
        } else {
            SendMessageA(d->d.owner, CB_SETCURSEL, static_cast<WPARAM>(target), 0);
        }
    }
    InvalidateRect(w, nullptr, TRUE);
    UpdateScrollPosition(w, d);
}

// The scroll bar over the whole value list.
LRESULT VScroll(HWND w, FldListData* d, WPARAM wparam, LPARAM lparam) {
    const uint16_t flags = d->pager->Flags();
    // With both ends held the control has every value, and its own scrolling is enough.
    if ((flags & kListAtStart) && (flags & kListAtEnd)) return Own(d, w, WM_VSCROLL, wparam, lparam);
    const int top = TopIndex(d, w);
    // One more than a page, since the fetch normally repeats the item held at the end.
    const auto page = static_cast<uint32_t>(Visible(d) + 1);
    bool loaded = false;
    switch (LOWORD(wparam)) {
        case SB_LINEUP: loaded = d->pager->LoadBefore(2); break;
        case SB_LINEDOWN: loaded = d->pager->LoadAfter(2); break;
        case SB_PAGEUP: loaded = d->pager->LoadBefore(page); break;
        case SB_PAGEDOWN: loaded = d->pager->LoadAfter(page); break;
        case SB_THUMBPOSITION: {
            const int position = static_cast<int16_t>(HIWORD(wparam));
            if (position <= 0) {
                d->pager->FirstPage();
                Mirror(w, d, 0);
            } else if (position >= 99) {
                d->pager->LastPage();
                // Held(d) lies beyond the last index; Mirror clamps it to the final page.
                Mirror(w, d, Held(d));
            } else if (d->pager->ThumbTarget(position) != d->pager->FirstIndex() + static_cast<uint32_t>(top)) {
                SetScrollPos(w, SB_VERT, position, TRUE);
                // The wait cursor covers JumpTo, which may fetch many times.
                HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
                d->pager->JumpTo(position);
                Mirror(w, d, 0);
                SetCursor(before);
            }
            return 0;
        }
        case SB_TOP: d->pager->FirstPage(); Mirror(w, d, 0); return 0;
        case SB_BOTTOM: d->pager->LastPage(); Mirror(w, d, Held(d)); return 0;
        // Thumb tracking ends here too, so dragging fetches nothing until the thumb is released.
        default: return 0;
    }
    // Nothing new was loaded, so the control scrolls within what it holds.
    if (!loaded) return Own(d, w, WM_VSCROLL, wparam, lparam);
    // Keeping the top index over a shifted window is the scroll itself: with first index 10 and
    // top 3, loading one item below makes row 3 show item 14 instead of 13.
    Mirror(w, d, top);
    return 0;
}

bool InClient(HWND w, LPARAM lparam) {
    RECT client{};
    GetClientRect(w, &client);
    const POINT p{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
    return PtInRect(&client, p) != 0;
}

LRESULT MouseMessage(HWND w, FldListData* d, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) {
        // What was chosen before the press is kept, so that the release can tell whether anything
        // changed.
        d->pressValue = d->value;
        d->pressSelected = d->selected;
        // The control handles the press first; the selection read below is then the new one.
        const LRESULT result = Own(d, w, message, wparam, lparam);
        const int selection = static_cast<int>(Own(d, w, Multiple(d) ? LB_GETCARETINDEX : LB_GETCURSEL));
        if (!Multiple(d) && selection >= 0) d->value = ItemAt(d, selection);
        if (Multiple(d) && selection >= 0) {
            if (Own(d, w, LB_GETSEL, static_cast<WPARAM>(selection)) > 0) d->selected.insert(ItemAt(d, selection));
            else d->selected.erase(ItemAt(d, selection));
        }
        d->flags |= kFldListTracking;
        d->flags &= static_cast<uint16_t>(~kFldListMouseChanged);
        return result;
    }
    // A release without a press in this list is swallowed; other messages go to the control.
    if (!(d->flags & kFldListTracking)) return message == WM_LBUTTONUP ? 0 : Own(d, w, message, wparam, lparam);
    if (message == WM_MOUSEMOVE) {
        if (!(wparam & MK_LBUTTON) || InClient(w, lparam)) return Own(d, w, message, wparam, lparam);
        RECT client{};
        GetClientRect(w, &client);
        const int y = static_cast<int16_t>(HIWORD(lparam));
        // Dragging outside the list moves by one item per mouse message through Navigate, which
        // also loads values the control does not hold.
        Navigate(w, d, y < client.top ? VK_UP : VK_DOWN, false);
        return 0;
    }
    // The button comes up: the pick is told to the owner's parent when it
    // changed what was chosen.
    d->flags &= static_cast<uint16_t>(~kFldListTracking);
    const LRESULT result = Own(d, w, message, wparam, lparam);
    const int selection = static_cast<int>(Own(d, w, LB_GETCURSEL));
    if (!Multiple(d) && selection >= 0) d->value = ItemAt(d, selection);
    if (d->value != d->pressValue || d->selected != d->pressSelected) d->flags |= kFldListMouseChanged;
    // The message is posted, not sent, so the edit's text below is already set when the parent
    // handles it.
    if ((d->flags & kFldListMouseChanged) && d->d.owner)
        PostMessageA(GetParent(d->d.owner), WM_COMMAND,
                     MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(d->d.owner)), kFldListPicked),
                     reinterpret_cast<LPARAM>(d->d.owner));
    if (d->d.edit) SetWindowTextA(d->d.edit, d->value.c_str());
    return result;
}

// The caller's buffer must hold the text and a NUL, which is why FLM_GETVALUELEN exists. A null
// pointer copies nothing and just gives the length.
LRESULT CopyOut(const std::string& text, LPARAM lparam) {
    if (auto* out = reinterpret_cast<char*>(lparam)) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
    }
    return static_cast<LRESULT>(text.size());
}

}  // namespace

namespace {
LRESULT ListMessage(HWND w, UINT message, WPARAM wparam, LPARAM lparam);
}  // namespace

// The list's own procedure sets its scroll bar from the held items; a list
// over a longer value list keeps the whole-list bar (0..100) instead.
LRESULT CALLBACK FldListProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = ListMessage(w, message, wparam, lparam);
    // After WM_NCDESTROY the list's data is gone, so these messages leave before it is looked up.
    if (message == WM_DESTROY || message == WM_NCDESTROY || message == WM_PAINT) return result;
    if (FldListData* d = Data(w); d && d->scrollBar == w && d->pager) {
        int low = 0, high = 0;
        GetScrollRange(w, SB_VERT, &low, &high);
        // Any other range shows that the control has set the bar for its held items, so the
        // whole-list values are put back. When the range is intact nothing is touched.
        if (low != 0 || high != 100) UpdateScrollPosition(w, d);
    }
    return result;
}

namespace {

// Works in stages: attaching, list messages before the data or pager exists, the FLM messages, and
// finally window messages that need a pager. A case that uses d->pager belongs after the second
// switch's guard.
LRESULT ListMessage(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == FLM_ATTACH) {
        auto* d = new FldListData;
        d->d.listProc = reinterpret_cast<WNDPROC>(lparam);
        SetPropA(w, kDataProp, d);
        return 0;
    }
    FldListData* d = Data(w);
    if (!d) {
        // These two answer 1 even without data, where the other list messages answer 0.
        if (message == FLM_INIT || message == FLM_TRANSLATE) return 1;
        return message >= FLM_ATTACH && message <= FLM_TRANSLATE ? 0 : DefWindowProcA(w, message, wparam, lparam);
    }
    // Attached but not yet initialised: requests that would use the pager end here.
    if (message != FLM_INIT && !d->pager && message >= FLM_SETVALUE && message <= FLM_TRANSLATE) return 0;
    switch (message) {
        case FLM_INIT:
            return lparam ? Init(w, d, reinterpret_cast<const FldListDescriptor*>(lparam)) : 1;
        case FLM_SETVALUE: return SetValue(w, d, reinterpret_cast<const char*>(lparam));
        case FLM_GETVALUE: {
            LRESULT result = 0;
            const std::string text = ValueOf(d, wparam, &result);
            CopyOut(text, lparam);
            return result;
        }
        case FLM_GETVALUELEN: {
            LRESULT ignored = 0;
            return static_cast<LRESULT>(ValueOf(d, 0, &ignored).size());
        }
        case FLM_SYNCSCROLLBAR:
            if (IsCombo(d) && d->scrollBar)
                ShowScrollBar(w, SB_VERT, SendMessageA(d->d.owner, CB_GETDROPPEDSTATE, 0, 0) != 0);
            return 0;
        case FLM_TRANSLATE: {
            auto* text = reinterpret_cast<char*>(lparam);
            if (!text) return 1;
            std::string stored = Translate(d, text);
            // The translated text is written back into the caller's buffer, which must have
            // kFldListTextRoom bytes. It is cut to leave one for the NUL.
            if (stored.size() >= kFldListTextRoom) stored.resize(kFldListTextRoom - 1);
            CopyOut(stored, lparam);
            return 1;
        }
        default: break;
    }
    // Without a pager only the window's end is ours: WM_DESTROY drops the
    // pager, and WM_NCDESTROY must still free the list's data.
    if (!d->pager && message != WM_DESTROY && message != WM_NCDESTROY) return Own(d, w, message, wparam, lparam);
    switch (message) {
        case WM_KEYDOWN: {
            RaiseKeyEvent(d, kListKeyDown, wparam, lparam);
            const std::string before = d->value;
            if (wparam == VK_UP || wparam == VK_DOWN || wparam == VK_F4 || (wparam == VK_SPACE && Multiple(d)))
                Navigate(w, d, wparam, true);
            RaiseSelectionChanged(d, before);
            // The control does not see any key press, since it would move within the held items
            // alone.
            return 0;
        }
        case WM_KEYUP:
            RaiseKeyEvent(d, kListKeyUp, wparam, lparam);
            return Own(d, w, message, wparam, lparam);
        case WM_CHAR: {
            RaiseKeyEvent(d, kListKeyPress, wparam, lparam);
            if (wparam == '\t' || wparam == '\r' || wparam == VK_ESCAPE) {
                // Tab, Return and Escape concern the field rather than the list, so they are
                // passed on to the owner's key target.
                HWND target = FieldKeyTarget(d->d.owner);
                return target ? SendMessageA(target, WM_CHAR, wparam, lparam) : 0;
            }
            const std::string before = d->value;
            // Type-ahead looks for one character at a time, without collecting earlier ones. Space
            // is left out in a multiple selection because the key press has already toggled the
            // item.
            if (!(wparam == ' ' && Multiple(d)) && wparam >= 0x20 && wparam <= 0xFF)
                FindAndSelect(w, d, std::string(1, static_cast<char>(wparam)), true, false);
            RaiseSelectionChanged(d, before);
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            RaiseMouseEvent(d, w, kListDoubleClick, wparam, lparam);
            return Own(d, w, message, wparam, lparam);
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            const std::string before = d->value;
            const int event = message == WM_LBUTTONDOWN ? kListButtonDown
                              : message == WM_MOUSEMOVE ? kListMouseMove
                                                        : kListButtonUp;
            // The raw event goes out before the control reacts. Click follows the handled release,
            // and the selection event comes last, when d->value is settled.
            RaiseMouseEvent(d, w, event, wparam, lparam);
            const LRESULT result = MouseMessage(w, d, message, wparam, lparam);
            if (message == WM_LBUTTONUP) RaiseMouseEvent(d, w, kListClick, wparam, lparam);
            if (message != WM_MOUSEMOVE) RaiseSelectionChanged(d, before);
            return result;
        }
        case WM_VSCROLL: return VScroll(w, d, wparam, lparam);
        // Tells callers the estimated length of the whole list; code here that needs the count in
        // the control uses Held.
        case LB_GETCOUNT: return static_cast<LRESULT>(d->pager->Estimate());
        case LB_FINDSTRING: {
            const char* text = reinterpret_cast<const char*>(lparam);
            return text ? FindAndSelect(w, d, text, false, false) : LB_ERR;
        }
        case LB_SETCURSEL: {
            // The combo moves the selection itself (keys, type-ahead, Escape).
            const LRESULT result = Own(d, w, message, wparam, lparam);
            // The index counts within the held items, so it is turned into text at once, before
            // the window can move.
            if (!Multiple(d) && result != LB_ERR && static_cast<int>(wparam) >= 0)
                d->value = ItemAt(d, static_cast<int>(wparam));
            return result;
        }
        case LB_SELITEMRANGE:
        // Swallowed when sent from outside; Navigate still moves the caret because it goes through
        // Own.
        case LB_SETCARETINDEX: return 0;
        case WM_SETFONT:
        case WM_SIZE: {
            // Another font or height shows another number of rows.
            const LRESULT result = Own(d, w, message, wparam, lparam);
            d->pager->SetVisibleRows(MeasureRows(w, d, d->d.visibleRows));
            return result;
        }
        case WM_SHOWWINDOW: {
            const LRESULT result = Own(d, w, message, wparam, lparam);
            if (IsCombo(d) && d->scrollBar) ShowScrollBar(w, SB_VERT, wparam != 0);
            return result;
        }
        case WM_DESTROY:
            rows::ValueListFree(d->valueList);
            d->valueList = nullptr;
            d->pager.reset();
            d->source.reset();
            return Own(d, w, message, wparam, lparam);
        case WM_NCDESTROY: {
            // Read before the data is deleted, because the last message must still reach the
            // original procedure. Removing the property first keeps Data from returning a freed
            // pointer.
            const WNDPROC own = d->d.listProc;
            RemovePropA(w, kDataProp);
            delete d;
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
            return own ? CallWindowProcA(own, w, message, wparam, lparam) : DefWindowProcA(w, message, wparam, lparam);
        }
        default: return Own(d, w, message, wparam, lparam);
    }
}

}  // namespace

LRESULT CALLBACK FldComboProc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam) {
    // Read at the start so that the final call still has it after WM_NCDESTROY has removed the
    // property.
    auto base = reinterpret_cast<WNDPROC>(GetPropA(combo, kComboBaseProp));
    auto call = [&](UINT m, WPARAM wp, LPARAM lp) {
        return base ? CallWindowProcA(base, combo, m, wp, lp) : DefWindowProcA(combo, m, wp, lp);
    };
    if (message == CB_SHOWDROPDOWN && wparam) {
        // Set before and removed after the base call, so it covers the searches the combo sends to
        // its list while opening.
        SetPropA(combo, kDroppedProp, reinterpret_cast<HANDLE>(1));
        const LRESULT result = call(message, wparam, lparam);
        RemovePropA(combo, kDroppedProp);
        return result;
    }
    // The arrows, Home and End of a combo without typing move through the
    // whole value list, not only the held items.
    const bool listKey = wparam == VK_UP || wparam == VK_DOWN || wparam == VK_HOME || wparam == VK_END;
    // With Alt held the key goes to the base procedure, where Alt and an arrow open or close the
    // list. A combo with an edit also keeps its own handling of these keys.
    if (message == WM_KEYDOWN && listKey && GetKeyState(VK_MENU) >= 0)
        if (HWND list = FldGetListData(combo); list && Data(list) && Data(list)->pager && !Data(list)->d.edit) {
            FldListData* d = Data(list);
            if (wparam == VK_UP || wparam == VK_DOWN) {
                Navigate(list, d, wparam, true);
                return 0;
            }
            const bool end = wparam == VK_END;
            // Both calls return false when the window already touches that end, and the control
            // then needs no refill.
            if (end ? d->pager->LastPage() : d->pager->FirstPage()) Mirror(list, d, end ? Held(d) : 0);
            if (Held(d) == 0) return 0;
            const int target = end ? Held(d) - 1 : 0;
            d->value = ItemAt(d, target);
            ScrollTo(list, d, target);
            // The combo is told the index as well, so that its closed field shows the new value.
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(target), 0);
            UpdateScrollPosition(list, d);
            return 0;
        }
    if (message == WM_NCDESTROY) {
        RemovePropA(combo, kComboBaseProp);
        RemovePropA(combo, kOwnerProp);
        SetWindowLongPtrA(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    }
    return call(message, wparam, lparam);
}

namespace {

// Marks or unmarks top-level drop-down lists according to the parameter. Longer class names are
// cut to fit the buffer and then do not match.
BOOL CALLBACK MarkDropDown(HWND w, LPARAM mark) {
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::strcmp(name, "ComboLBox") == 0) {
        if (mark) SetPropA(w, kOwnerProp, reinterpret_cast<HANDLE>(1));
        else RemovePropA(w, kOwnerProp);
    }
    return TRUE;
}

BOOL CALLBACK FindUnmarked(HWND w, LPARAM out) {
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::strcmp(name, "ComboLBox") != 0 || GetPropA(w, kOwnerProp)) return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    // Returning FALSE stops the enumeration at the first drop-down without a mark.
    return FALSE;
}

HWND EditChild(HWND combo) {
    HWND child = GetWindow(combo, GW_CHILD);
    char name[16] = {};
    if (child) GetClassNameA(child, name, sizeof name);
    if (child && std::strcmp(name, "EDIT") != 0) child = GetWindow(child, GW_HWNDNEXT);
    return child;
}

}  // namespace

HWND FldCreateListWindow(uint32_t selector, const RECT& box, HWND parent, int id, HINSTANCE instance,
                         FldListDescriptor* descriptor, HFONT font) {
    if (!descriptor) return nullptr;
    // The low two bits choose the combo style, with 0 meaning a plain list box, and the high word
    // carries extra list box styles.
    const uint32_t comboStyle = selector & 0x3;
    const DWORD listBits = selector >> 16;
    // The existing drop-downs are marked before the combo is created, so the one left unmarked
    // afterwards is its own. The marks must go again before this function continues, even if
    // creation failed.
    if (comboStyle) EnumWindows(&MarkDropDown, 1);
    const DWORD style = comboStyle ? WS_CHILD | WS_VSCROLL | CBS_AUTOHSCROLL | CBS_HASSTRINGS | comboStyle
                                   : WS_CHILD | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | listBits;
    HWND owner = CreateWindowExA(0, comboStyle ? "COMBOBOX" : "LISTBOX", "", style, box.left, box.top,
                                 box.right - box.left, box.bottom - box.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance, nullptr);
    HWND list = owner;
    if (comboStyle) {
        list = nullptr;
        if (owner) EnumWindows(&FindUnmarked, reinterpret_cast<LPARAM>(&list));
        EnumWindows(&MarkDropDown, 0);
    }
    if (!owner || !list) {
        // A combo whose list was not found could not be served, so it is destroyed and the caller
        // gets null.
        if (owner) DestroyWindow(owner);
        return nullptr;
    }
    // The font must be set before FLM_INIT, which works out the visible rows from the item height.
    if (font) SendMessageA(owner, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetPropA(owner, kOwnerProp, list);
    const auto own = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FldListProc)));
    // Until this message arrives the list has no data, so FldListProc cannot reach the procedure
    // it replaced.
    SendMessageA(list, FLM_ATTACH, 0, reinterpret_cast<LPARAM>(own));
    if (comboStyle)
        SetPropA(owner, kComboBaseProp,
                 reinterpret_cast<HANDLE>(SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FldComboProc))));
    // The window fields must be filled in before FLM_INIT, which copies the whole descriptor.
    descriptor->edit = comboStyle == kFldSelectComboEdit ? EditChild(owner) : nullptr;
    descriptor->owner = owner;
    descriptor->listProc = own;
    descriptor->flags = 0;
    if (!descriptor->edit) descriptor->flags |= kFldListNoEdit;
    if (!comboStyle) descriptor->flags |= kFldListIsListBox;
    if (!comboStyle && (listBits & LBS_MULTIPLESEL)) descriptor->flags |= kFldListMultiple;
    SendMessageA(list, FLM_INIT, 0, reinterpret_cast<LPARAM>(descriptor));
    FldListData* d = Data(list);
    const std::string shown = d ? d->initial : descriptor->valueText;
    if (comboStyle == kFldSelectComboEdit) {
        // The text is placed in the edit without a search, so a value that is not in the list is
        // still shown.
        SetWindowTextA(owner, shown.c_str());
        SendMessageA(owner, CB_SETEDITSEL, 0, MAKELPARAM(0, 0x7FFF));
        // Read back from the control, so that later comparisons start from the text as it really
        // holds it.
        if (d) d->initial = WindowText(owner);
    } else {
        SendMessageA(list, FLM_SETVALUE, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    // Taken after the first value is in place, as the stored text that FldListValue compares with
    // later.
    if (d) d->start = FldListValue(owner, nullptr);
    return owner;
}

HWND FldGetListData(HWND owner) {
    if (!owner) return nullptr;
    HANDLE list = GetPropA(owner, kOwnerProp);
    // During creation the mark 1 stands on other combos' drop-downs.
    return reinterpret_cast<uintptr_t>(list) > 1 ? static_cast<HWND>(list) : nullptr;
}

void FldDestroyListWindow(HWND owner) {
    if (!owner) return;
    // Removed first, so FldGetListData finds no list for this owner while the window is being
    // destroyed.
    RemovePropA(owner, kOwnerProp);
    DestroyWindow(owner);
}

std::string FldListValue(HWND owner, bool* changed) {
    HWND list = FldGetListData(owner);
    FldListData* d = Data(list);
    if (!d) {
        if (changed) *changed = false;
        return {};
    }
    // The length is asked for first, with one more byte for the NUL that CopyOut writes.
    std::string text(static_cast<size_t>(std::max<LRESULT>(0, SendMessageA(list, FLM_GETVALUELEN, 0, 0))) + 1, '\0');
    SendMessageA(list, FLM_GETVALUE, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    // A single choice is still the shown text here, while multiple values were translated when
    // they were joined.
    if (!Multiple(d)) text = Translate(d, text);
    if (changed) *changed = text != d->start;
    return text;
}

uint32_t FldListFirstIndex(HWND list) {
    const FldListData* d = Data(list);
    return d && d->pager ? d->pager->FirstIndex() : 0;
}

uint32_t FldListEstimate(HWND list) {
    const FldListData* d = Data(list);
    return d && d->pager ? d->pager->Estimate() : 0;
}

uint16_t FldListFlags(HWND list) {
    const FldListData* d = Data(list);
    // Both flag sets share one result, so their bits must differ to be told apart.
    return d ? static_cast<uint16_t>(d->flags | (d->pager ? d->pager->Flags() : 0)) : 0;
}

}  // namespace views
