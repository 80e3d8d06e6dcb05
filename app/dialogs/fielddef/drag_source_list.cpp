#include "drag_source_list.h"

#include <cstring>
#include <utility>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "trace.h"
#include "view_context.h"

namespace {

constexpr char kStateProp[] = "VlmDragList";
// The drag cursor the grids use too (resource cursor 7).
constexpr int kDropCursor = VGRID_CUR_DRAG;

LRESULT ListSend(HWND list, UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(list, message, w, l); }

int ItemAt(HWND list, POINT at) {
    const LRESULT hit = ListSend(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
    if (hit < 0 || HIWORD(hit)) return -1;
    const int index = LOWORD(hit);
    return index < ListSend(list, LB_GETCOUNT) ? index : -1;
}

bool Selected(HWND list, int index) { return ListSend(list, LB_GETSEL, static_cast<WPARAM>(index)) > 0; }
void Select(HWND list, int index, bool on) { ListSend(list, LB_SETSEL, on, index); }
void SelectAlone(HWND list, int index) {
    Select(list, -1, false);
    Select(list, index, true);
}
// Every item from the anchor to `index` takes `on`; the others keep theirs.
void SelectRange(HWND list, int from, int to, bool on) {
    if (from > to) std::swap(from, to);
    for (int k = from; k <= to; ++k) Select(list, k, on);
}

std::string ItemText(HWND list, int index) {
    const LRESULT length = ListSend(list, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ListSend(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::vector<int> SelectedItems(HWND list) {
    const LRESULT n = ListSend(list, LB_GETSELCOUNT);
    if (n <= 0) return {};
    std::vector<int> items(static_cast<size_t>(n));
    const LRESULT got = ListSend(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data()));
    items.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return items;
}

bool WithinOrIs(HWND parent, HWND window) { return parent && window && (window == parent || IsChild(parent, window)); }

// May the fields go to `window`? Only the picker, the main window's
// children and the current view window with its children hear the drag.
bool HearsDrag(const DragSourceList& d, HWND window) {
    if (!window) return false;
    if (WithinOrIs(d.owner, window)) return true;
    HWND main = app::App().mainWindow;
    if (main && IsChild(main, window)) return true;
    return WithinOrIs(app::CurrentView().window, window);
}

POINT ClientPoint(HWND window, POINT screen) {
    ScreenToClient(window, &screen);
    return screen;
}

void SetRecordPoint(DragSourceList& d, POINT screen, HWND window) {
    const POINT at = ClientPoint(window, screen);
    d.record.x = at.x;
    d.record.y = at.y;
}

void SendDrag(DragSourceList& d, HWND window, int step) {
    d.record.fields = d.ids.data();
    d.record.count = static_cast<uint32_t>(d.ids.size());
    SendMessageA(window, views::kMsgFieldDrag, static_cast<WPARAM>(step), reinterpret_cast<LPARAM>(&d.record));
}

void ShowDrop(DragSourceList& d, bool allowed) {
    if (allowed == d.dropShown) return;
    d.dropShown = allowed;
    SetCursor(allowed ? d.dropCursor : d.noDropCursor);
}

void EndCapture(DragSourceList& d) {
    d.pendingClick = -1;
    if (d.dragging) SetCursor(d.savedCursor);
    d.dragging = false;
    d.dropShown = false;
    d.lastTarget = nullptr;
    d.record.image = nullptr;
    if (GetCapture() == d.list) ReleaseCapture();
}

void OnButtonDown(DragSourceList& d, WPARAM keys, POINT at) {
    HWND list = d.list;
    const int item = ItemAt(list, at);
    if (item < 0) return;
    const bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
    if (shift && ctrl) {
        const bool on = d.anchor >= 0 ? Selected(list, d.anchor) : true;
        SelectRange(list, d.anchor >= 0 ? d.anchor : item, item, on);
        d.anchor = item;
    } else if (shift) {
        if (d.anchor < 0) SelectAlone(list, item);
        else {
            Select(list, -1, false);
            SelectRange(list, d.anchor, item, true);
        }
    } else if (ctrl) {
        Select(list, item, !Selected(list, item));
        d.anchor = item;
    } else if (Selected(list, item)) {
        d.pendingClick = item;
    } else {
        SelectAlone(list, item);
        d.anchor = item;
    }
    ListSend(list, LB_SETCARETINDEX, static_cast<WPARAM>(item));
    SetCapture(list);
    const int dx = 2 * GetSystemMetrics(SM_CXFRAME), dy = 2 * GetSystemMetrics(SM_CYFRAME);
    d.start = RECT{at.x - dx, at.y - dy, at.x + dx, at.y + dy};
    d.savedCursor = GetCursor();
}

void OnMove(DragSourceList& d, POINT at) {
    if (!d.dragging) {
        if (PtInRect(&d.start, at)) return;
        d.ids = DragListSelectedIds(d.list);
        if (d.ids.empty()) return;
        d.label = DragListLabel(d.list);
        d.dragging = true;
        d.pendingClick = -1;
        d.dropShown = false;
        d.lastTarget = nullptr;
        SetCursor(d.dropCursor);
    }
    POINT screen = at;
    ClientToScreen(d.list, &screen);
    HWND under = WindowFromPoint(screen);
    if (d.lastTarget && under != d.lastTarget && IsWindow(d.lastTarget)) {
        SetRecordPoint(d, screen, d.lastTarget);
        SendDrag(d, d.lastTarget, views::kFieldDragMoved);
    }
    d.lastTarget = under;
    if (!HearsDrag(d, under)) {
        if (d.dropShown) SetCursor(d.savedCursor);
        d.dropShown = false;
        return;
    }
    SetRecordPoint(d, screen, under);
    bool allowed = WithinOrIs(d.owner, under);
    if (!allowed) {
        d.record.fields = d.ids.data();
        d.record.count = static_cast<uint32_t>(d.ids.size());
        allowed = SendMessageA(under, views::kMsgFieldDrag, views::kFieldDragOver,
                               reinterpret_cast<LPARAM>(&d.record)) != 0;
    }
    ShowDrop(d, allowed);
}

void OnButtonUp(DragSourceList& d, POINT at) {
    HWND list = d.list;
    if (d.dragging) {
        POINT screen = at;
        ClientToScreen(list, &screen);
        HWND under = WindowFromPoint(screen);
        const bool dropped = under && !WithinOrIs(d.owner, under) && HearsDrag(d, under);
        if (dropped) {
            d.ids = DragListSelectedIds(list);
            SetRecordPoint(d, screen, under);
            d.record.image = nullptr;
            SendDrag(d, under, views::kFieldDragDrop);
            if (d.removeOnDrop) {
                const std::vector<int> items = SelectedItems(list);
                for (auto it = items.rbegin(); it != items.rend(); ++it)
                    ListSend(list, LB_DELETESTRING, static_cast<WPARAM>(*it));
                d.anchor = -1;
            }
            if (HWND main = app::App().mainWindow) SetFocus(main);
        }
        InvalidateRect(list, nullptr, TRUE);
        app::Trace("field drag ended at %ld %ld dropped %d", static_cast<long>(screen.x), static_cast<long>(screen.y),
                   dropped ? 1 : 0);
        HWND view = app::CurrentView().window;
        if (view && IsWindow(view)) SendDrag(d, view, views::kFieldDragLeave);
    } else if (d.pendingClick >= 0) {
        SelectAlone(list, d.pendingClick);
        d.anchor = d.pendingClick;
    }
    EndCapture(d);
    if (HWND parent = GetParent(list))
        PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

POINT PointOf(LPARAM l) {
    return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
}

LRESULT CALLBACK DragListProc(HWND list, UINT message, WPARAM w, LPARAM l) {
    DragSourceList* d = DragListOf(list);
    if (!d) return DefWindowProcA(list, message, w, l);
    const auto previous = reinterpret_cast<WNDPROC>(d->previousProc);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnButtonDown(*d, w, PointOf(l));
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == list) {
            OnMove(*d, PointOf(l));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (GetCapture() == list) {
            OnButtonUp(*d, PointOf(l));
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        if (d->dragging || d->pendingClick >= 0) {
            d->pendingClick = -1;
            d->dragging = false;
            d->dropShown = false;
        }
        break;
    case WM_NCDESTROY: {
        RemovePropA(list, kStateProp);
        SetWindowLongPtrA(list, GWLP_WNDPROC, d->previousProc);
        delete d;
        return CallWindowProcA(previous, list, message, w, l);
    }
    default: break;
    }
    return CallWindowProcA(previous, list, message, w, l);
}

}  // namespace

DragSourceList* DragListOf(HWND list) { return list ? static_cast<DragSourceList*>(GetPropA(list, kStateProp)) : nullptr; }

DragSourceList* DragListAttach(HWND list, HWND owner) {
    if (!list || !IsWindow(list)) return nullptr;
    if (DragSourceList* d = DragListOf(list)) return d;
    auto* d = new DragSourceList;
    d->list = list;
    d->owner = owner;
    d->dropCursor = LoadCursorA(app::App().resources, MAKEINTRESOURCE(kDropCursor));
    d->noDropCursor = LoadCursorA(app::App().resources, MAKEINTRESOURCE(IDC_TABBOX_NO_DROP));
    if (!d->dropCursor) d->dropCursor = LoadCursorA(nullptr, IDC_ARROW);
    if (!d->noDropCursor) d->noDropCursor = LoadCursorA(nullptr, IDC_NO);
    SetPropA(list, kStateProp, d);
    d->previousProc = SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DragListProc));
    return d;
}

std::vector<uint32_t> DragListSelectedIds(HWND list) {
    std::vector<uint32_t> ids;
    for (int item : SelectedItems(list))
        ids.push_back(static_cast<uint32_t>(ListSend(list, LB_GETITEMDATA, static_cast<WPARAM>(item))));
    return ids;
}

std::string DragListLabel(HWND list) {
    const std::vector<int> items = SelectedItems(list);
    if (items.empty()) return {};
    std::string label = ItemText(list, items.front());
    if (items.size() > 1) label += "..." + ItemText(list, items.back());
    return label;
}
