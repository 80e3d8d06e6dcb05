// Window records: creation and destruction with their message sequences,
// the window tree, window words, properties and text.
#include <atomic>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>

#include "clipboard_internal.h"
#include "platform/display.h"
#include "platform/text_edge.h"
#include "platform/win_clipboard.h"
#include "platform/win_menus.h"
#include "platform/win_error.h"
#include "platform/win_hook_types.h"
#include "window.h"
#include "window_internal.h"

namespace platform::user {

namespace {
// Keeps the records behind window handles. A map from handle value to record owns the live
// windows, while raw pointers between records form the tree of parents and children, with
// parentless windows in a list of their own. Creation registers and links a record before the
// first message goes out, so hooks and procedures can already use the handle; destruction unlinks
// it and moves it to a graveyard. Hooks and window procedures may destroy windows themselves, so
// creation and destruction look the handle up again at many steps. The other calls read or change
// the record, or pass the request to the window's procedure as a message.
struct WindowTable {
    // Holding records by unique_ptr keeps their addresses fixed when the map rehashes, which the
    // raw parent, child and top-level pointers depend on.
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;  // freed when no call is in progress
    // Z-order, topmost first.
    std::vector<Window*> topLevels;
    // Handles go up by 4 (0x200000, 0x200004, ...) and the counter is not reset when the table is
    // cleared, so a stale handle fails its lookup instead of naming a newer window.
    uintptr_t next = 0x200000;
};

WindowTable& Windows() {
    static WindowTable table;
    return table;
}
}  // namespace

// Number of window procedure calls now on the stack through Send or CallWindowProcA. It is a plain
// int, so these calls must stay on one thread.
int& SendDepth() {
    static int depth = 0;
    return depth;
}

namespace {
// Zero until the first CreateWindowExA call stores its thread id here.
std::atomic<pid_t> windowThread{0};
}

// Before any thread has claimed the windows, every thread passes.
bool OnWindowThread() {
    const pid_t owner = windowThread.load(std::memory_order_relaxed);
    return owner == 0 || owner == gettid();
}

// Leaves the last error alone, so it suits rechecks after a message; Need is the variant that
// reports a bad handle to the caller.
Window* Find(HWND handle) {
    auto& windows = Windows().windows;
    auto it = windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == windows.end() ? nullptr : it->second.get();
}

Window* Need(HWND handle) {
    Window* w = Find(handle);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

std::vector<Window*>& TopLevels() { return Windows().topLevels; }

// Follows the map's order, not z-order. Handles are returned rather than pointers, so a caller can
// detect windows destroyed in the meantime.
std::vector<HWND> AllWindows() {
    std::vector<HWND> out;
    for (auto& [id, w] : Windows().windows) out.push_back(w->handle);
    return out;
}

Window* TopLevelOf(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

// A window counts as its own ancestor; SetParent relies on this to refuse making a window its own
// parent.
bool IsAncestor(const Window* ancestor, const Window* w) {
    for (; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// The whole parent chain must have WS_VISIBLE: a child with the bit set inside a hidden parent
// gives false.
bool Visible(const Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// Callers further up the stack may still hold a Window pointer to a destroyed record, so records
// are released only once the outermost procedure call has returned.
void FreeGraveyard() {
    if (SendDepth() == 0) Windows().graveyard.clear();
}

// The raised depth keeps w's record in memory if the procedure destroys its own window, so the
// caller can still hold w, though it must use Find to learn whether the window lives.
LRESULT Send(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!w || !w->proc) return 0;
    ++SendDepth();
    LRESULT result = w->proc(w->handle, message, wParam, lParam);
    --SendDepth();
    return result;
}

LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) { return Send(Find(handle), message, wParam, lParam); }

namespace {
void Unlink(Window* w) {
    auto& siblings = w->parent ? w->parent->children : TopLevels();
    std::erase(siblings, w);
}

// The window must not be in a sibling list already, or it would appear twice; SetParent calls
// Unlink first.
void LinkAt(Window* w, Window* parent, bool top) {
    w->parent = parent;
    auto& siblings = parent ? parent->children : TopLevels();
    if (top)
        siblings.insert(siblings.begin(), w);
    else
        siblings.push_back(w);
}

// Steps 24 pixels down and right and starts over after eight windows: the first opens at 40,40,
// the second at 64,64, the eighth at 208,208 and the ninth at 40,40 again.
POINT DefaultPosition() {
    static int cascade = 0;
    int step = (cascade++ % 8) * 24;
    return POINT{40 + step, 40 + step};
}

// Tells the parent, then climbs on for as long as the window just told is itself a child without
// WS_EX_NOPARENTNOTIFY. The first top-level window reached is therefore the last one told.
void SendParentNotify(Window* w, UINT event) {
    if ((w->exStyle & WS_EX_NOPARENTNOTIFY) || !(w->style & WS_CHILD)) return;
    HWND handle = w->handle;
    for (Window* p = w->parent; p; p = p->parent) {
        // The event sits in the low word and the child's id in the high word: WM_CREATE (1) for id
        // 5 gives 0x00050001.
        Send(p, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(handle));
        if ((p->exStyle & WS_EX_NOPARENTNOTIFY) || !(p->style & WS_CHILD)) break;
    }
}

// WM_DESTROY goes to a parent before its children, the reverse of WM_NCDESTROY in Free. The child
// list is read after the parent's handler has run, and copied as handles because the children's
// handlers can change it.
void SendDestroy(HWND handle) {
    Window* w = Find(handle);
    if (!w) return;
    Send(w, WM_DESTROY, 0, 0);
    w = Find(handle);
    if (!w) return;
    std::vector<HWND> children;
    for (Window* c : w->children) children.push_back(c->handle);
    for (HWND c : children) SendDestroy(c);
}

// Children go first, while their parent record is still there for Unlink. The list is copied
// because each freed child removes itself from w->children.
void Free(Window* w) {
    std::vector<Window*> children = w->children;
    for (Window* c : children) Free(c);
    // Sent while the handle is still in the table, so the procedure can make its last calls with
    // it.
    Send(w, WM_NCDESTROY, 0, 0);
    KillWindowTimers(w->handle);
    RemoveQueuedMessages(w->handle);
    if (w->ownDc) DeleteDC(w->ownDc);
    if (w->displayId) display::CurrentBackend().CloseWindow(w->displayId);
    if (w->surface) DeleteObject(w->surface);
    // Gives back the atom reference SetPropA took for a property set by name. Integer atoms lie
    // below 0xC000 and hold no reference.
    for (auto& [atom, data] : w->props)
        if (atom >= 0xC000) DeleteAtom(atom);
    // Balances the increment in CreateWindowExA.
    w->cls->windows--;
    Unlink(w);
    auto& table = Windows();
    // Ownership moves to the graveyard: the handle stops resolving at once, but w stays readable,
    // which DestroyWindow needs after this call.
    auto it = table.windows.find(reinterpret_cast<uintptr_t>(w->handle));
    if (it != table.windows.end()) {
        table.graveyard.push_back(std::move(it->second));
        table.windows.erase(it);
    }
}
}  // namespace

// Destroys through the normal path first so that windows get their messages, then drops whatever
// is left, such as a window whose destruction a hook refused. The graveyard is cleared whatever
// the send depth, so this must not run from inside a window procedure.
void ForgetAllWindows() {
    std::vector<HWND> tops;
    for (Window* w : TopLevels()) tops.push_back(w->handle);
    for (HWND h : tops) DestroyWindow(h);
    auto& table = Windows();
    table.windows.clear();
    table.topLevels.clear();
    table.graveyard.clear();
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

// Runs in a fixed order: record and links, CBT hook, WM_GETMINMAXINFO, WM_NCCREATE, client area,
// display window, WM_CREATE, size and parent notices, then showing. Any of the calls out may
// destroy the window, in which case the result is null.
PLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance,
                                  LPVOID param) {
    pid_t none = 0;
    // Succeeds only while the value is still zero, so the first thread to create a window stays
    // the window thread.
    windowThread.compare_exchange_strong(none, gettid(), std::memory_order_relaxed);
    auto cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = nullptr;
    HWND owner = nullptr;
    if (style & WS_CHILD) {
        parent = Find(parentHandle);
        if (!parent) {
            // Tells a stale parent handle apart from a child created with no parent at all.
            SetLastError(parentHandle ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
    } else if (parentHandle) {
        Window* o = Need(parentHandle);
        if (!o) return nullptr;
        // A child passed as owner is replaced by its top-level window, so owner links made here
        // join top-level windows only.
        owner = TopLevelOf(o)->handle;
    }
    // Neither child nor popup means an overlapped window, which gets a caption even if the caller
    // did not ask for one.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CLIPSIBLINGS | WS_CAPTION;
    // A default x replaces y as well, so a y given with it is ignored; a default width does the
    // same to the height below.
    if (x == CW_USEDEFAULT) {
        POINT p = parent ? POINT{0, 0} : DefaultPosition();
        x = p.x;
        y = p.y;
    }
    if (width == CW_USEDEFAULT) {
        width = parent ? 0 : 640;
        height = parent ? 0 : 480;
    }

    auto& table = Windows();
    auto record = std::make_unique<Window>();
    Window* w = record.get();
    w->handle = reinterpret_cast<HWND>(table.next);
    table.next += 4;
    w->cls = cls;
    w->proc = cls->proc;
    // The record starts hidden even if WS_VISIBLE was requested. The local style keeps the bit,
    // and ShowWindow acts on it at the end, once WM_CREATE has succeeded.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->owner = owner;
    // One parameter with two meanings: a child's numeric id, or the menu handle of a top-level
    // window. GetDlgCtrlID and DestroyWindow check WS_CHILD to tell them apart.
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
    // A value that fits in 16 bits is a resource number, not a string pointer, and must not be
    // read as text.
    if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;
    w->rect = RECT{x, y, x + width, y + height};
    cls->windows++;
    table.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), std::move(record));
    // New top-level windows go to the front of the z-order; children go to the back, so siblings
    // stay in creation order.
    LinkAt(w, parent, parent == nullptr);
    HWND handle = w->handle;

    // The same structure serves the hook, WM_NCCREATE and WM_CREATE, so it has to live until
    // creation ends.
    CREATESTRUCTA cs{param, instance, menu, parentHandle, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    CBT_CREATEWNDA cbt{&cs, HWND_TOP};
    // A nonzero answer vetoes the window. The hook may also have destroyed it already, hence the
    // check before Free.
    if (platform::CallHookChain(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(handle),
                                reinterpret_cast<LPARAM>(&cbt))) {
        if (Find(handle)) Free(w);
        FreeGraveyard();
        return nullptr;
    }
    if (!(w = Find(handle))) return nullptr;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so a popup with just a border
    // gets this message too.
    if (!parent && (style & (WS_CAPTION | WS_THICKFRAME))) {
        MINMAXINFO info{};
        FillMinMaxInfo(w, info);
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    }
    // Refusal here leads straight to Free: the window gets WM_NCDESTROY but no WM_DESTROY, since
    // WM_CREATE was never sent.
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Find(handle)) Free(w);
        FreeGraveyard();
        // Set after the cleanup, whose calls could otherwise overwrite the error.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!(w = Find(handle))) return nullptr;
    RecalcClient(w);
    // Only a window without a parent gets a surface and a display window of its own.
    if (!parent) {
        ResizeSurface(w);
        std::string title = platform::AnsiToUtf8(w->text);
        w->displayId = platform::display::CurrentBackend().OpenWindow(
            w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, title);
        if (w->displayId && (w->exStyle & WS_EX_TOPMOST))
            platform::display::CurrentBackend().SetTopmost(w->displayId, true);
    }
    // By now the window is fully set up, so failure takes the full DestroyWindow path, WM_DESTROY
    // included.
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!(w = Find(handle))) return nullptr;
    if (parent) {
        SendSizeMove(w);
        SendParentNotify(w, WM_CREATE);
    }
    if ((w = Find(handle)) && (style & WS_VISIBLE)) ShowWindow(handle, SW_SHOW);
    return Find(handle) ? handle : nullptr;
}

}  // extern "C"

namespace {
// A clipboard owner about to go (itself or as a child of `handle`) puts in
// the formats it promised, so they outlive it.
void RenderClipboardBeforeDestroy(HWND handle) {
    HWND owner = GetClipboardOwner();
    if (owner && (owner == handle || IsChild(handle, owner)) && platform::user::ClipboardAwaitsRendering(owner))
        SendMessageA(owner, WM_RENDERALLFORMATS, 0, 0);
}
}  // namespace

extern "C" {

// Owned windows go first, then promised clipboard data is rendered, the parent is told, the window
// is hidden, and WM_DESTROY and WM_NCDESTROY follow. FALSE means an unknown handle or a hook's
// refusal; a window that vanishes on the way counts as success.
PLATFORM_API BOOL DestroyWindow(HWND handle) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    // A handler that calls DestroyWindow on a window already being destroyed returns here, which
    // stops endless recursion.
    if (w->destroying) return TRUE;
    // Asked before the destroying flag is set, so a refused window can still be destroyed later.
    if (platform::CallHookChain(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(handle), 0)) return FALSE;
    if (!(w = Find(handle)) || w->destroying) return TRUE;
    w->destroying = true;
    // Collected as handles first, because each destruction changes the top-level list.
    std::vector<HWND> owned;
    for (Window* t : TopLevels())
        if (t->owner == handle) owned.push_back(t->handle);
    for (HWND o : owned) DestroyWindow(o);
    RenderClipboardBeforeDestroy(handle);
    if (!(w = Find(handle))) return TRUE;
    SendParentNotify(w, WM_DESTROY);
    if ((w = Find(handle)) && (w->style & WS_VISIBLE))
        SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(w = Find(handle))) return TRUE;
    ForgetWindowInput(w);
    SendDestroy(handle);
    // The menu a top-level window shows when it is gone (after
    // WM_NCDESTROY; the record lasts until the graveyard is emptied) goes
    // with it; one replaced earlier by SetMenu belongs to whoever replaced it.
    HMENU menu = nullptr;
    if ((w = Find(handle))) {
        Free(w);
        if (!(w->style & WS_CHILD)) menu = reinterpret_cast<HMENU>(w->id);
    }
    // A handler may have destroyed the menu itself, so the handle is tested first.
    if (menu && IsMenu(menu)) DestroyMenu(menu);
    FreeGraveyard();
    return TRUE;
}

PLATFORM_API BOOL IsWindow(HWND handle) { return Find(handle) != nullptr; }

// A window is not its own child. The climb passes through WS_CHILD ancestors and ends at the first
// other one: for a button in a panel in a frame, IsChild(frame, button) tests the panel, then
// matches the frame.
PLATFORM_API BOOL IsChild(HWND parent, HWND handle) {
    Window *p = Find(parent), *w = Find(handle);
    if (!p || !w) return FALSE;
    for (Window* a = w->parent; a && (a->style & WS_CHILD || a == p); a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

// A child's parent; a popup's owner; nothing for an overlapped window.
PLATFORM_API HWND GetParent(HWND handle) {
    Window* w = Need(handle);
    if (!w) return nullptr;
    if (w->parent) return w->parent->handle;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Returns the former parent, or the desktop handle for a window that had none; null means failure.
// The style bits and the owner are left as they were.
PLATFORM_API HWND SetParent(HWND handle, HWND parentHandle) {
    Window* w = Need(handle);
    if (!w) return nullptr;
    Window* parent = parentHandle ? Need(parentHandle) : nullptr;
    // Refusing a descendant, or the window itself, as the new parent keeps the tree free of
    // cycles, which would make the parent walks endless.
    if (parentHandle && (!parent || IsAncestor(w, parent))) return nullptr;
    HWND old = w->parent ? w->parent->handle : GetDesktopWindow();
    bool visible = w->style & WS_VISIBLE;
    if (visible) ShowWindow(handle, SW_HIDE);
    Unlink(w);
    LinkAt(w, parent, true);
    // A window that becomes top-level needs its own surface and display window; one that becomes a
    // child gives them up below, and the cleared fields keep Free from releasing them twice.
    if (!parent && !w->surface) {
        ResizeSurface(w);
        w->displayId = platform::display::CurrentBackend().OpenWindow(
            w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top,
            platform::AnsiToUtf8(w->text));
        if (w->displayId && (w->exStyle & WS_EX_TOPMOST))
            platform::display::CurrentBackend().SetTopmost(w->displayId, true);
    } else if (parent && w->surface) {
        platform::display::CurrentBackend().CloseWindow(w->displayId);
        DeleteObject(w->surface);
        w->surface = nullptr;
        w->displayId = 0;
    }
    if (visible) ShowWindow(handle, SW_SHOW);
    return old;
}

// The desktop is not a window of ours; its handle only names the screen.
PLATFORM_API HWND GetDesktopWindow(void) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

PLATFORM_API HWND GetAncestor(HWND handle, UINT flags) {
    Window* w = Need(handle);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->handle : GetDesktopWindow();
    case GA_ROOT: return TopLevelOf(w)->handle;
    // Climbs to the top-level window, then from owner to owner, stopping where the owner is null
    // or no longer exists.
    case GA_ROOTOWNER: {
        Window* top = TopLevelOf(w);
        while (Window* o = Find(top->owner)) top = o;
        return top->handle;
    }
    default: return nullptr;
    }
}

PLATFORM_API HWND GetWindow(HWND handle, UINT relation) {
    Window* w = Need(handle);
    if (!w) return nullptr;
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (relation == GW_OWNER) return w->owner;
    auto& siblings = w->parent ? w->parent->children : TopLevels();
    // The window is in its own sibling list, so front and back are valid for it below.
    auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (relation) {
    case GW_HWNDFIRST: return siblings.front()->handle;
    case GW_HWNDLAST: return siblings.back()->handle;
    case GW_HWNDNEXT: return it + 1 == siblings.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : (*(it - 1))->handle;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

PLATFORM_API HWND GetTopWindow(HWND handle) {
    if (!handle) return TopLevels().empty() ? nullptr : TopLevels().front()->handle;
    return GetWindow(handle, GW_CHILD);
}

PLATFORM_API HWND GetNextWindow(HWND handle, UINT relation) { return GetWindow(handle, relation); }

// Searches direct children only; if ids repeat, the one highest in z-order wins.
PLATFORM_API HWND GetDlgItem(HWND parent, int id) {
    Window* p = Need(parent);
    if (!p) return nullptr;
    for (Window* c : p->children)
        if (static_cast<int>(c->id) == id) return c->handle;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

PLATFORM_API int GetDlgCtrlID(HWND handle) {
    Window* w = Need(handle);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// The search starts just behind `after`: with siblings A, B, C and `after` = A, B is tested first.
// If `after` is not in the list, nothing is found. A null class or name matches anything; names
// must match exactly, including case.
PLATFORM_API HWND FindWindowExA(HWND parentHandle, HWND after, LPCSTR className, LPCSTR windowName) {
    std::vector<Window*>* list = &TopLevels();
    if (parentHandle) {
        Window* p = Need(parentHandle);
        if (!p) return nullptr;
        list = &p->children;
    }
    auto cls = className ? FindClass(className, nullptr) : nullptr;
    if (className && !cls) return nullptr;
    bool started = after == nullptr;
    for (Window* w : *list) {
        if (!started) {
            started = w->handle == after;
            continue;
        }
        if (cls && w->cls != cls) continue;
        if (windowName && w->text != windowName) continue;
        return w->handle;
    }
    return nullptr;
}

PLATFORM_API HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    return FindWindowExA(nullptr, nullptr, className, windowName);
}

PLATFORM_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM data) {
    if (!proc) return FALSE;
    // The callback may create or destroy windows, so it runs over a copied list and each handle is
    // checked just before its turn.
    std::vector<HWND> list;
    for (Window* w : TopLevels()) list.push_back(w->handle);
    for (HWND h : list)
        if (Find(h) && !proc(h, data)) return FALSE;
    return TRUE;
}

// Every descendant, depth first in z-order; a window destroyed meanwhile is skipped.
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
    Window* p = parent ? Need(parent) : nullptr;
    if (!proc || (parent && !p)) return FALSE;
    std::vector<HWND> list;
    // The tree is walked in full before the first callback. With children A (holding A1) and B,
    // the order is A, A1, B. A null parent covers all top-level windows and their descendants.
    std::function<void(Window*)> collect = [&](Window* w) {
        for (Window* c : w->children) {
            list.push_back(c->handle);
            collect(c);
        }
    };
    if (p)
        collect(p);
    else
        for (Window* t : TopLevels()) {
            list.push_back(t->handle);
            collect(t);
        }
    for (HWND h : list)
        if (Find(h) && !proc(h, data)) return FALSE;
    return TRUE;
}

PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    Window* w = Need(handle);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_USERDATA: return w->userData;
    case GWL_ID: return w->id;
    default:
        // The whole value must fit: with 8 extra bytes and an 8-byte LONG_PTR, index 0 is valid
        // and index 4 is not. memcpy is used since the offset need not be aligned.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Returns the previous value, so 0 can mean either failure or an old value of 0.
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    Window* w = Need(handle);
    if (!w) return 0;
    if (index >= 0) {
        if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG_PTR old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    LONG_PTR old = GetWindowLongPtrA(handle, index);
    switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    // Changes only the owner of a parentless window; for a child the value is ignored, as moving
    // it in the tree is SetParent's work.
    case GWL_HWNDPARENT:
        if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
        break;
    case GWL_STYLE: case GWL_EXSTYLE: {
        STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        // The procedure may edit styleNew, and the edited value is what gets stored.
        Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        if (!(w = Find(handle))) return old;
        // WS_VISIBLE keeps its current state whatever the caller or handler passes, so a style
        // change cannot show or hide the window.
        if (index == GWL_STYLE)
            w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        else
            w->exStyle = ss.styleNew;
        Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        break;
    }
    case GWL_USERDATA: w->userData = value; break;
    case GWL_ID: w->id = value; break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
    return old;
}

// Window words at non-negative offsets are 4 bytes here (memory handles are
// 32-bit ids); the negative indexes give whole pointers.
PLATFORM_API LONG_PTR GetWindowLongA(HWND handle, int index) {
    if (index < 0) return GetWindowLongPtrA(handle, index);
    Window* w = Need(handle);
    if (!w) return 0;
    if (static_cast<size_t>(index) + 4 > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The signed type extends the sign: stored bytes FF FF FF FF come back as -1.
    int32_t v;
    std::memcpy(&v, w->extra.data() + index, 4);
    return v;
}

PLATFORM_API LONG_PTR SetWindowLongA(HWND handle, int index, LONG_PTR value) {
    if (index < 0) return SetWindowLongPtrA(handle, index, value);
    Window* w = Need(handle);
    if (!w) return 0;
    if (static_cast<size_t>(index) + 4 > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // Only the low 32 bits are stored, so a write at offset 0 leaves the word at offset 4
    // untouched.
    int32_t old, v = static_cast<int32_t>(value);
    std::memcpy(&old, w->extra.data() + index, 4);
    std::memcpy(w->extra.data() + index, &v, 4);
    return old;
}

PLATFORM_API WORD GetWindowWord(HWND handle, int index) {
    Window* w = Need(handle);
    if (!w) return 0;
    // GWL_ID is the one negative index accepted, and gives the low 16 bits of the id.
    if (index == GWL_ID) return static_cast<WORD>(w->id);
    if (index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    WORD v;
    std::memcpy(&v, w->extra.data() + index, 2);
    return v;
}

PLATFORM_API WORD SetWindowWord(HWND handle, int index, WORD value) {
    Window* w = Need(handle);
    if (!w) return 0;
    if (index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    WORD old;
    std::memcpy(&old, w->extra.data() + index, 2);
    std::memcpy(w->extra.data() + index, &value, 2);
    return old;
}

// Counted like Send, so a record destroyed inside the procedure is not freed under it. The handle
// goes through unchecked.
PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    ++SendDepth();
    LRESULT result = proc(window, message, wParam, lParam);
    --SendDepth();
    return result;
}

PLATFORM_API BOOL SetPropA(HWND handle, LPCSTR name, HANDLE data) {
    Window* w = Need(handle);
    if (!w || !name) return FALSE;
    ATOM atom = IS_INTRESOURCE(name) ? static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)) : FindAtomName(name);
    // A named property holds one atom reference per window. Setting the same name twice adds the
    // atom once, which matches the single DeleteAtom in RemovePropA or Free.
    if (!IS_INTRESOURCE(name) && (!atom || !w->props.count(atom))) atom = AddAtomName(name);
    if (!atom) return FALSE;
    w->props[atom] = data;
    return TRUE;
}

PLATFORM_API HANDLE GetPropA(HWND handle, LPCSTR name) {
    Window* w = Find(handle);
    if (!w || !name) return nullptr;
    ATOM atom = IS_INTRESOURCE(name) ? static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)) : FindAtomName(name);
    // An unknown name gives atom 0, which SetPropA never stores, so the lookup fails as it should.
    auto it = w->props.find(atom);
    return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored value back without freeing it; only the atom reference is released, and only
// for a property removed by name.
PLATFORM_API HANDLE RemovePropA(HWND handle, LPCSTR name) {
    Window* w = Need(handle);
    if (!w || !name) return nullptr;
    ATOM atom = IS_INTRESOURCE(name) ? static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)) : FindAtomName(name);
    auto it = w->props.find(atom);
    if (it == w->props.end()) return nullptr;
    HANDLE data = it->second;
    w->props.erase(it);
    if (!IS_INTRESOURCE(name)) DeleteAtom(atom);
    return data;
}

// Goes through the window's procedure instead of writing the record, so a control can handle or
// refuse the text. Null is sent as an empty string.
PLATFORM_API BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    if (!Need(handle)) return FALSE;
    return Send(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

PLATFORM_API int GetWindowTextA(HWND handle, LPSTR text, int size) {
    if (!text || size <= 0) return 0;
    // Leaves the caller with a valid empty string even if the handle is bad or the procedure
    // writes nothing.
    text[0] = 0;
    if (!Need(handle)) return 0;
    return static_cast<int>(Send(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

PLATFORM_API int GetWindowTextLengthA(HWND handle) {
    if (!Need(handle)) return 0;
    return static_cast<int>(Send(handle, WM_GETTEXTLENGTH, 0, 0));
}

}  // extern "C"
