/*
 * Keeps a list box standing over a field object in a data view, and gives scripts the same list as
 * text. Painting drives it: FldObjPaintList finds the source, makes or refills the window, selects
 * the current value and lets FldObjPlaceList fit it to the value box. Window and object point at
 * each other, by a window property with the slot index and by listWindow in the object's data.
 * ListProc stands in front of the list box's own procedure to answer the kFldList messages and
 * report the user's choices.
 */
#include "fields/field_list_window.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "view_context.h"
#include "design/drag_tracking.h"
#include "fields/field_list_source.h"
#include "fields/field_objects.h"
#include "layout/view_instance.h"
#include "objects/obj_slots.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "validation.h"

namespace views {
namespace {

constexpr uint32_t kModeShownBits = kViewModeDesign | kViewModeData | 0x40;

RECT ValueBoxPixels(ObjSlot* s) {
    LRect box{};
    ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    return DesignLayoutToDevice(box);
}

// Gives the window's rectangle in its parent's client coordinates, the ones a child window is
// placed in, so it can be compared with ValueBoxPixels.
RECT PlaceInParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A stored handle can outlive its window, as destroying the pane destroys its children too, so the
// handle is tested before use.
HWND LiveList(const FldObjData* d) { return d && d->listWindow && IsWindow(d->listWindow) ? d->listWindow : nullptr; }

// Whether the object stands where its in-place list can: the layout's main
// body of a view showing data.
bool ListPlaceable(const ObjSlot* s) {
    const LayoutRecord* l = ObjCurrentLayout();
    return FldListShownInView() && l && s->part.code == kPartPanel && s->part.part == l->root;
}

constexpr char kListBaseProp[] = "FldListBase";

// Reaches the list box's own procedure, past ListProc. Until the property is set, or once it is
// removed, messages go to DefWindowProcA.
LRESULT CallBase(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    auto base = reinterpret_cast<WNDPROC>(GetPropA(w, kListBaseProp));
    return base ? CallWindowProcA(base, w, message, wparam, lparam) : DefWindowProcA(w, message, wparam, lparam);
}

// Gives 0 both for no choice and for a chosen empty item; callers that must tell them apart ask
// LB_GETCURSEL as well.
LRESULT ChosenLength(HWND w) {
    const LRESULT chosen = CallBase(w, LB_GETCURSEL, 0, 0);
    if (chosen == LB_ERR) return 0;
    return std::max<LRESULT>(0, CallBase(w, LB_GETTEXTLEN, static_cast<WPARAM>(chosen), 0));
}

// The list messages; true when `message` is one (its answer in *result).
bool ListMessage(HWND w, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case kFldListShowText: {
            const char* text = reinterpret_cast<const char*>(lparam);
            const LRESULT found = text && static_cast<int>(wparam) == -1
                                      ? CallBase(w, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lparam)
                                      : LB_ERR;
            // Selects only on a change, which spares the list a needless redraw at each paint. A
            // text that is not in the list gives LB_ERR, and selecting -1 then clears the old
            // choice.
            if (CallBase(w, LB_GETCURSEL, 0, 0) != found)
                CallBase(w, LB_SETCURSEL, static_cast<WPARAM>(found == LB_ERR ? -1 : found), 0);
            *result = found;
            return true;
        }
        case kFldListChosen: {
            // Without a buffer the message just asks whether an item is chosen.
            if (!lparam) {
                *result = CallBase(w, LB_GETCURSEL, 0, 0) != LB_ERR ? 1 : 0;
                return true;
            }
            *result = 0;
            const LRESULT length = ChosenLength(w);
            if (wparam == 0 || (length == 0 && CallBase(w, LB_GETCURSEL, 0, 0) == LB_ERR)) return true;
            std::string text(static_cast<size_t>(length) + 1, '\0');
            CallBase(w, LB_GETTEXT, static_cast<WPARAM>(CallBase(w, LB_GETCURSEL, 0, 0)),
                     reinterpret_cast<LPARAM>(text.data()));
            // Room is kept for the terminator: "Green" into a buffer of 4 gives "Gre" and the
            // answer 3.
            const size_t copied = std::min<size_t>(static_cast<size_t>(length), wparam - 1);
            auto* out = reinterpret_cast<char*>(lparam);
            std::memcpy(out, text.data(), copied);
            out[copied] = '\0';
            *result = static_cast<LRESULT>(copied);
            return true;
        }
        case kFldListChosenLength: *result = ChosenLength(w); return true;
        case kFldListStoredValue: *result = 0; return true;
        default: return false;
    }
}

// The user's clicks and keys that choose another item tell the field
// object (message 127); a choice made by the program does not.
LRESULT CALLBACK ListProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (LRESULT answer = 0; ListMessage(w, message, wparam, lparam, &answer)) return answer;
    // Mouse moves count as input because dragging with the button down changes the choice too.
    const bool input = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE ||
                       message == WM_KEYDOWN || message == WM_CHAR;
    // The last message a window gets. The property is removed here, since the window must not keep
    // it past its end, and its value is held in a local so that this message still reaches the
    // original procedure.
    if (message == WM_NCDESTROY) {
        const LONG_PTR base = reinterpret_cast<LONG_PTR>(RemovePropA(w, kListBaseProp));
        SetWindowLongPtrA(w, GWLP_WNDPROC, base);
        return base ? CallWindowProcA(reinterpret_cast<WNDPROC>(base), w, message, wparam, lparam)
                    : DefWindowProcA(w, message, wparam, lparam);
    }
    if (!input) return CallBase(w, message, wparam, lparam);
    // The choice is compared before and after the list box has handled the input, so a click on
    // the item already chosen reports nothing.
    const LRESULT before = CallBase(w, LB_GETCURSEL, 0, 0);
    const LRESULT result = CallBase(w, message, wparam, lparam);
    if (IsWindow(w) && CallBase(w, LB_GETCURSEL, 0, 0) != before && CallBase(w, LB_GETCURSEL, 0, 0) != LB_ERR)
        if (const uint16_t index = FldListObject(w)) {
            // A nonzero index from FldListObject means that the layout exists and the index lies
            // within its slots, so neither is tested again.
            LayoutRecord* l = ObjCurrentLayout();
            ObjSend(&l->current.objects[index], kFldMsgListChosen, 0, reinterpret_cast<LPARAM>(w));
        }
    return result;
}

// The list is made hidden, without WS_VISIBLE; FldObjPlaceList shows it once it is filled. Without
// LBS_SORT the items keep the order of their source, and without LBS_NOTIFY the pane hears of no
// choice, which is why ListProc reports it.
HWND MakeList(ObjSlot* s, HWND pane, uint16_t index) {
    const RECT r = ValueBoxPixels(s);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VSCROLL | WS_BORDER | LBS_HASSTRINGS, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, pane,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kFldInPlaceListId)), nullptr, nullptr);
    if (!list) return nullptr;
    SetPropA(list, kFldListObjectProp, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(index)));
    SetPropA(list, kListBaseProp,
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc))));
    return list;
}

}  // namespace

// Packs texts into the block layout FldCustomListItems reads, with the longest text plus its
// terminator as the stride. "Red" and "Green" give count 2 and stride 6: 16 bytes, with the texts
// at 4 and 10. No items give a bare 4-byte head. The caller receives the handle, or null if memory
// fails.
HGLOBAL FieldListBlock(const std::vector<std::string>& items) {
    size_t width = 1;
    for (const std::string& item : items) width = std::max(width, item.size() + 1);
    const size_t count = std::min<size_t>(items.size(), 0xFFFF);
    // Count and stride are stored in 16 bits, so both are capped at 65535; items beyond that are
    // left out and longer texts are cut.
    width = std::min<size_t>(width, 0xFFFF);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4 + count * width);
    auto* bytes = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    const uint16_t head[2] = {static_cast<uint16_t>(count), static_cast<uint16_t>(width)};
    std::memcpy(bytes, head, sizeof head);
    // At most width - 1 bytes are copied, and the zeroed memory behind them ends each text.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(bytes + 4 + i * width, items[i].data(), std::min(items[i].size(), width - 1));
    GlobalUnlock(block);
    return block;
}

// True when the data bit is set and the other bits of the mask are clear.
bool FldListShownInView() {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->mode & kModeShownBits) == kViewModeData;
}

// Returns true when a list stands for the field's value, false when there is none to show. The
// window is created on the first paint that needs it and reused by later ones.
bool FldObjPaintList(ObjSlot* s, const std::string& current, const void* row) {
    FldObjData* d = FldData(s);
    if (!d || (s->flags & kFldListMask) != kFldListInPlace || !ListPlaceable(s)) return false;
    HWND list = LiveList(d);
    // While the field is edited its edit list stands over the box instead.
    const ViewInstance* v = ObjCurrentView();
    // The list is left unplaced and unselected during editing, but still counts as present.
    if (list && v && v->editWindow && v->fieldInEdit == ObjSlotIndex(s)) return true;
    FldListSource source = FldObjListSource(s, FldObjField(s));
    FldListRelate(&source, row);
    // Another record relates other values: the list is filled again (only
    // then, as reading the related values reads their table).
    const bool stale = list && (source.related != d->listRelated || source.compareText != d->listCompare);
    if (!list || stale) {
        const std::vector<std::string> items = FldListSourceItems(source, FldObjField(s));
        HWND pane = app::CurrentView().window;
        const uint16_t index = ObjSlotIndex(s);
        // Slot index 0 is refused because FldListObject uses 0 for "no object". If a refill finds
        // no items, the old list goes too, so values of another record do not stay on screen.
        if (items.empty() || !pane || !index) {
            if (list) FldObjDropList(s);
            return false;
        }
        if (!list) list = MakeList(s, pane, index);
        if (!list) return false;
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (const std::string& item : items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        // Stored before FldObjPlaceList runs, which finds the window through it. The relation is
        // kept beside it for the next paint's stale test.
        d->listWindow = list;
        d->listRelated = source.related;
        d->listCompare = source.compareText;
    }
    // Comes after filling, as resetting the content also loses the selection.
    SendMessageA(list, kFldListShowText, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(current.c_str()));
    FldObjPlaceList(s, true);
    return true;
}

// Moves an existing list to its value box and never creates one. With `show` false a hidden list
// stays hidden.
void FldObjPlaceList(ObjSlot* s, bool show) {
    HWND list = LiveList(FldData(s));
    if (!list) return;
    if (!ListPlaceable(s)) {
        ShowWindow(list, SW_HIDE);
        return;
    }
    const RECT old = PlaceInParent(list);
    const RECT r = ValueBoxPixels(s);
    if (old.left != r.left || old.top != r.top || old.right != r.right || old.bottom != r.bottom) {
        SetWindowPos(list, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOREDRAW);
        // The move itself repaints nothing, so the pane is told to redraw the area the list has
        // left.
        if (IsWindowVisible(list)) InvalidateRect(GetParent(list), &old, TRUE);
    }
    if (show && !IsWindowVisible(list)) ShowWindow(list, SW_SHOW);
}

// The next FldObjPaintList that still finds items makes and fills a new window, so dropping also
// serves to force a refill.
void FldObjDropList(ObjSlot* s) {
    FldObjData* d = FldData(s);
    if (!d || !d->listWindow) return;
    if (IsWindow(d->listWindow)) {
        // Removed first, so that FldListObject no longer ties the window to the object while it is
        // being destroyed.
        RemovePropA(d->listWindow, kFldListObjectProp);
        DestroyWindow(d->listWindow);
    }
    d->listWindow = nullptr;
}

uint16_t FldListObject(HWND list) {
    if (!list || !IsWindow(list)) return 0;
    const auto index = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GetPropA(list, kFldListObjectProp)));
    LayoutRecord* l = ObjCurrentLayout();
    if (!index || !l || !l->current.objects || index >= l->current.capacity) return 0;
    const FldObjData* d = FldData(&l->current.objects[index]);
    // The slot must name this very window in return; a property left from an earlier use of the
    // slot is not enough.
    return d && d->listWindow == list ? index : 0;
}

std::string FldListChosenText(HWND list) {
    // Asked first because a length of 0 could also be an empty item that is chosen.
    if (!SendMessageA(list, kFldListChosen, 0, 0)) return {};
    const auto length = SendMessageA(list, kFldListChosenLength, 0, 0);
    // One byte more than the length, for the terminator: a text of 5 needs a buffer of 6, or the
    // copy would stop at 4 and fail the length test.
    std::string text(static_cast<size_t>(std::max<LRESULT>(0, length)) + 1, '\0');
    const auto got = SendMessageA(list, kFldListChosen, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // A text of another length than announced is none.
    if (got != length) return {};
    text.resize(static_cast<size_t>(got));
    return text;
}

std::string FldObjListText(HWND list) {
    uint16_t index = FldListObject(list);
    const ViewInstance* v = ObjCurrentView();
    // The list of the field being edited carries no such link to its object, so it is recognised
    // as the view's edit window.
    if (!index && list && v && v->editWindow == list) index = v->fieldInEdit;
    LayoutRecord* l = ObjCurrentLayout();
    if (!index || !l || !l->current.objects || index >= l->current.capacity) return {};
    const ObjSlot* s = &l->current.objects[index];
    // The list of the record shown (a relation narrows it to that record's).
    const std::vector<std::string> items = FldObjListItems(s, FldObjField(s), v ? v->recordState : nullptr);
    if (items.empty()) return {};
    std::string text;
    // Items end in a NUL and the whole in one more: "Red" and "Blue" make 4 + 5 + 1 = 10 bytes.
    for (const std::string& item : items) text.append(item).push_back('\0');
    text.push_back('\0');
    return text;
}

namespace {

// The list text as a block for scripts.
class FieldListScripts : public app::ForwardingObjectsServices {
public:
    HGLOBAL FldObjListText(HWND list, uint32_t* length) override {
        // Zeroed up front, so that a null answer goes with a length of 0.
        if (length) *length = 0;
        // The qualifier is needed: inside the class the plain name finds this method, not the
        // function.
        const std::string text = views::FldObjListText(list);
        if (text.empty()) return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
        void* bytes = block ? GlobalLock(block) : nullptr;
        if (!bytes) {
            if (block) GlobalFree(block);
            return nullptr;
        }
        std::memcpy(bytes, text.data(), text.size());
        GlobalUnlock(block);
        if (length) *length = static_cast<uint32_t>(text.size());
        // Handed over unlocked, and not kept here.
        return block;
    }
};

}  // namespace

void InstallFieldListScripts() {
    // Static because the installed table keeps pointing at it after the call.
    static FieldListScripts scripts;
    app::Neighbours n = app::Neighbour();
    // Linking the object to itself would make forwarded calls go round for ever, so a repeat call
    // stops when it is already in front.
    if (n.objects == &scripts) return;
    // The earlier services are linked behind before the new table goes in, so calls not overridden
    // here still reach them.
    scripts.next = n.objects;
    n.objects = &scripts;
    app::InstallNeighbours(n);
}

}  // namespace views
