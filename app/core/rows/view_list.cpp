// The panel that lists the document's views: refilling it, renaming a view
// and moving one by dropping it.
#include <strings.h>

#include <cstring>

#include "handle_list.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_modes.h"

namespace app {

namespace {

// A layout with this bit in its flags stays out of the panel in every mode, design included.
constexpr uint32_t kLayoutHidden = 0x20;

AHandleList* ViewListOf(DocumentRecord* doc) {
    return doc ? static_cast<AHandleList*>(Neighbour().views->DocumentViewList(doc)) : nullptr;
}

// List nodes and list box item data carry layout handles as 32-bit numbers. Both go through this
// one conversion, so that a value read back compares equal to the handle it came from.
HGLOBAL HandleOfValue(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }

// 1-based position of a layout in the document's view list, 0 when absent.
uint32_t PositionOf(AHandleList* list, uint32_t handle) {
    // Counting from 1 leaves 0 free for "absent", which ViewListDrop and ViewListMove take as no
    // move. A null list also gives 0.
    uint32_t position = 1;
    for (AHandleList::Node* n = list ? list->Head() : nullptr; n; n = n->next, ++position)
        if (n->handle == handle) return position;
    return 0;
}

struct ListedView {
    bool hidden = false;
    bool allowed = true;
    // One byte beyond the limit and zeroed, so a name cut at 79 characters still ends in a null.
    char name[kViewNameMax + 1] = {};
};

// A layout that cannot be locked is reported as hidden, with an empty name. The name is copied
// while the lock is held because the privilege check uses it after the unlock. In design mode that
// check is skipped.
ListedView Describe(DocumentRecord* doc, HGLOBAL layout, bool design) {
    ListedView v;
    const void* record = GlobalLock(layout);
    if (!record) {
        v.hidden = true;
        return v;
    }
    ViewsServices* views = Neighbour().views;
    std::strncpy(v.name, views->LayoutName(record), kViewNameMax);
    v.hidden = (views->LayoutFlags(record) & kLayoutHidden) != 0;
    GlobalUnlock(layout);
    v.allowed = design || Neighbour().privileges->UserMayViewLayout(doc, v.name);
    return v;
}

// The in-place rename of a view list item: an edit control over the item
// while the item is at least kRenameItemHeight high.
constexpr LRESULT kRenameItemHeight = 200;

// There is one rename at a time, and a non-null edit means it is running. Layout and document are
// captured at the start, so a commit reaches the view that was picked even if another view has
// become current since.
struct RenameState {
    HWND list = nullptr;
    HWND edit = nullptr;
    int item = -1;
    LRESULT oldHeight = 0;
    WNDPROC previous = nullptr;
    HGLOBAL layout = nullptr;
    DocumentRecord* doc = nullptr;
    // Set while the edit is being torn down, so a nested call to ViewListEndRename returns at
    // once.
    bool ending = false;
};

RenameState& Renaming() {
    static RenameState state;
    return state;
}

LRESULT CALLBACK RenameEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read first, because ViewListEndRename clears the state that holds it.
    const WNDPROC previous = Renaming().previous;
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        ViewListEndRename(wParam == VK_RETURN);
        return 0;
    }
    if (message == WM_KILLFOCUS) {
        // The edit handles the focus loss before the rename ends, since ending it destroys this
        // window.
        const LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        ViewListEndRename(true);
        return result;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace

int ViewListRename(HWND list, int item) {
    // Commits a rename still in progress. That can refill the list, so the item's data and text
    // are read only afterwards.
    ViewListEndRename(true);
    DocumentRecord* doc = CurrentView().document;
    if (!list || !doc || item < 0) return 0;
    const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0);
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(item), 0);
    // LB_GETTEXT takes no buffer size. At most 255 characters plus the null fit the 256 bytes
    // below.
    if (data == LB_ERR || length == LB_ERR || length > 255) return 0;
    char text[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
    // EM_LIMITTEXT restricts only what is typed later, so the initial text is cut here.
    text[kViewNameMax] = '\0';
    RenameState& r = Renaming();
    r.list = list;
    r.item = item;
    r.doc = doc;
    r.layout = HandleOfValue(static_cast<uint32_t>(data));
    // Kept so that ViewListEndRename can put it back: an item 16 high grows to 200 and returns to
    // 16.
    r.oldHeight = SendMessageA(list, LB_GETITEMHEIGHT, static_cast<WPARAM>(item), 0);
    if (r.oldHeight < kRenameItemHeight)
        SendMessageA(list, LB_SETITEMHEIGHT, static_cast<WPARAM>(item), kRenameItemHeight);
    RECT box{};
    // Asked for after the height change, so the edit covers the enlarged item.
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&box));
    r.edit = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, box.left, box.top,
                             box.right - box.left, box.bottom - box.top, list, nullptr, nullptr, nullptr);
    if (!r.edit) {
        SendMessageA(list, LB_SETITEMHEIGHT, static_cast<WPARAM>(item), r.oldHeight);
        r = RenameState{};
        return 0;
    }
    SendMessageA(r.edit, EM_LIMITTEXT, kViewNameMax, 0);
    r.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(r.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RenameEditProc)));
    SetFocus(r.edit);
    SendMessageA(r.edit, EM_SETSEL, 0, -1);
    return 1;
}

void ViewListEndRename(bool commit) {
    RenameState& r = Renaming();
    // Makes the call harmless when no rename is running, which ViewListRename relies on.
    if (!r.edit || r.ending) return;
    r.ending = true;
    char name[kViewNameMax + 1] = {};
    GetWindowTextA(r.edit, name, sizeof name);
    // With the original procedure back, the focus loss caused by destroying the edit no longer
    // reaches RenameEditProc and cannot start a second commit.
    SetWindowLongPtrA(r.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r.previous));
    DestroyWindow(r.edit);
    SendMessageA(r.list, LB_SETITEMHEIGHT, static_cast<WPARAM>(r.item), r.oldHeight);
    // The state is cleared before the rename is applied, because ViewListRenameTo may show a
    // message and code running meanwhile must find no rename in progress. An empty name counts as
    // keeping the old one.
    const RenameState done = r;
    r = RenameState{};
    if (commit && name[0] && ViewListRenameTo(done.doc, done.layout, name) == 0) ViewRefillViewList();
}

HWND ViewListBox() {
    HWND window = CurrentView().window;
    HWND owner = window ? static_cast<HWND>(GetPropA(window, "RARERizo")) : nullptr;
    HWND panel = owner ? GetDlgItem(owner, kViewListPanelId) : nullptr;
    return panel ? GetDlgItem(panel, kViewListBoxId) : nullptr;
}

void ViewRefillViewList() {
    static bool refilling = false;  // switching views refills the list again
    HWND box = ViewListBox();
    const CurrentViewContext& ctx = CurrentView();
    AHandleList* list = ViewListOf(ctx.document);
    if (!box || !list || refilling) return;
    const bool design = ctx.view && (Neighbour().views->ViewModeWord(ctx.view) & kModeDesign);
    // Both are read before the reset empties the list and are set again once the items are back.
    const LRESULT top = SendMessageA(box, LB_GETTOPINDEX, 0, 0);
    const LRESULT extent = SendMessageA(box, LB_GETHORIZONTALEXTENT, 0, 0);
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    LRESULT current = LB_ERR;
    HGLOBAL first = nullptr;
    for (AHandleList::Node* n = list->Head(); n; n = n->next) {
        const ListedView v = Describe(ctx.document, HandleOfValue(n->handle), design);
        if (v.hidden || !v.allowed) continue;
        const LRESULT item = SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.name));
        if (item < 0) continue;
        // The handle ties an item to its view. Item indexes cannot, since views left out make them
        // differ from document positions: with the second of three views hidden, the third is item
        // 1 but position 3.
        SendMessageA(box, LB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(n->handle));
        if (!first) first = HandleOfValue(n->handle);
        if (HandleOfValue(n->handle) == ctx.layoutHandle) current = item;
    }
    SendMessageA(box, LB_SETTOPINDEX, static_cast<WPARAM>(top > 0 ? top : 0), 0);
    SendMessageA(box, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
    if (current != LB_ERR) {
        SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
        return;
    }
    // The current view is not listed although it is not hidden: the window
    // shows the first listed view instead.
    const bool currentHidden = !ctx.layoutHandle || Describe(ctx.document, ctx.layoutHandle, true).hidden;
    if (first && !currentHidden) {
        // Refills triggered by the switch return early; the one after it lists the views with the
        // new current one.
        refilling = true;
        ViewActivate(0, first, false);
        refilling = false;
        ViewRefillViewList();
    }
}

void ViewListRelay() { ViewRefillViewList(); }

int ViewListDrop(HWND box, POINT drop) {
    DocumentRecord* doc = CurrentView().document;
    AHandleList* list = ViewListOf(doc);
    if (!box || !list) return 0;
    const LRESULT selected = SendMessageA(box, LB_GETCURSEL, 0, 0);
    if (selected < 0) return 0;
    const auto moving = static_cast<uint32_t>(SendMessageA(box, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    const LRESULT hit = SendMessageA(box, LB_ITEMFROMPOINT, 0, MAKELPARAM(drop.x, drop.y));
    RECT client{};
    GetClientRect(box, &client);
    const bool inside = drop.x >= client.left && drop.x < client.right && drop.y >= client.top && drop.y < client.bottom;
    uint32_t before = 0;
    // A zero high word means the low word is the item under the point. Otherwise a point inside
    // the client area means the end of the list, and one outside leaves 0, so nothing moves.
    if (HIWORD(hit) == 0) {
        const auto under = static_cast<uint32_t>(SendMessageA(box, LB_GETITEMDATA, LOWORD(hit), 0));
        before = PositionOf(list, under);
    } else if (inside) {
        // Count includes views not listed, so the view lands after those too.
        before = list->Count() + 1;  // below the last item
    }
    const int moved = before ? ViewListMove(doc, PositionOf(list, moving), before) : 0;
    if (moved) ViewRefillViewList();
    return moved;
}

int ViewListRenameTo(DocumentRecord* doc, HGLOBAL layoutHandle, const char* newName) {
    if (!doc || !layoutHandle || !newName || !*newName) return -1;
    char name[kViewNameMax + 1] = {};
    // Cut before the comparison, so the name checked for duplicates is the one that gets stored.
    std::strncpy(name, newName, kViewNameMax);
    ViewsServices* views = Neighbour().views;
    if (AHandleList* list = ViewListOf(doc)) {
        for (AHandleList::Node* n = list->Head(); n; n = n->next) {
            HGLOBAL other = HandleOfValue(n->handle);
            // Skipping the view itself allows a change of case alone, such as "orders" to
            // "Orders". Hidden views are compared as well.
            if (other == layoutHandle) continue;
            const void* record = GlobalLock(other);
            const bool taken = record && strcasecmp(views->LayoutName(record), name) == 0;
            if (record) GlobalUnlock(other);
            if (taken) {
                ShowMessageId(kMsgViewNameTaken, MB_ICONASTERISK, {MsgArg(name)});
                return kMsgViewNameTaken;
            }
        }
    }
    void* layout = GlobalLock(layoutHandle);
    if (!layout) return -1;
    views->LayoutSetName(layout, name);
    views->LayoutMarkChanged(layout);
    GlobalUnlock(layoutHandle);
    doc->changedFlags |= 0x03;
    return 0;
}

int ViewListMove(DocumentRecord* doc, uint32_t from, uint32_t before) {
    AHandleList* list = ViewListOf(doc);
    // Placing a view before itself or before its successor changes nothing: view 2 moved before 2
    // or 3 stays where it is, and the document is not marked changed.
    if (!list || from == 0 || from > list->Count() || before == from || before == from + 1) return 0;
    AHandleList::Node* moving = list->FindIndex(from - 1);
    // Both nodes are looked up before the removal shifts positions. Moving 1 before 3 in A, B, C
    // anchors on C; removing A leaves B, C, and the insert gives B, A, C. Without an anchor the
    // view goes to the tail.
    AHandleList::Node* anchor = before >= 1 && before <= list->Count() ? list->FindIndex(before - 1) : nullptr;
    if (!moving) return 0;
    // Copied out because the node must not be read after RemoveAt.
    const uint32_t handle = moving->handle;
    list->RemoveAt(moving);
    if (anchor) list->InsertBefore(anchor, handle);
    else list->AddTail(handle);
    doc->changedFlags |= 0x03;
    return 1;
}

}  // namespace app
