/*
 * Keeps one shared record of the view, layout, document and device contexts of the window being
 * worked on. ViewMakeCurrent moves it to another window: ViewReleaseCurrent first undoes the old
 * window's locks and DC, then the new window's state is locked and filled in. The other functions
 * pick the owner window for dialogs, count nested wait cursors, bracket modal operations and
 * decide whether a layout's design may be changed. The record and the wait count are plain statics
 * without locking, which fits the single user-interface thread.
 */
#include "view_context.h"

#include <algorithm>
#include <cstring>

#include "app_services.h"
#include "app_state.h"
#include "document_records.h"
#include "handle_list.h"
#include "pending_services.h"
#include "screen_units.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "platform/win_text.h"
#include "VLMRES_ids.h"

namespace app {

namespace {
unsigned waitLevel = 0;
HWND waitOwner = nullptr;

constexpr int kViewPaneId = 666;

// Compares without regard to case. If the class name cannot be read the buffer stays empty, so the
// answer is false.
bool ClassIs(HWND window, const char* name) {
    char cls[80] = {};
    GetClassNameA(window, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

// While the main window carries this property, BeginWaitCursor and EndWaitCursor go on counting
// but leave the cursor's shape alone.
bool MainWindowHasMarker() {
    HWND main = App().mainWindow;
    return main && GetPropA(main, PropName(kAtomWaitCursorMarker)) != nullptr;
}

// Locks the first layout of the document's view list for its pointer only.
void* FirstLayoutOf(DocumentRecord* document) {
    auto* list = static_cast<AHandleList*>(Neighbour().views->DocumentViewList(document));
    if (!list) return nullptr;
    // The list keeps its own read position, so it is rewound before the read and again after it,
    // leaving the next walk to start at the first entry.
    HandleListRewind(list);
    const uint32_t first = HandleListNext(list);
    HandleListRewind(list);
    if (!first) return nullptr;
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(first));
    void* layout = GlobalLock(handle);
    GlobalUnlock(handle);
    return layout;
}

// The drawing cache depends on the reference DC, so it is dropped only when that DC differs from
// the one it was built for. For a TTY printer the window's own DC serves as the reference.
void RefreshReferenceDC(CurrentViewContext& c) {
    if (App().printerIsTty) c.referenceDC = c.drawDC;
    else c.referenceDC = PrintReferenceDC();
    if (c.referenceDC != c.cacheBuiltFor) {
        Neighbour().views->DrawResetGdiCache();
        c.cacheBuiltFor = c.referenceDC;
    }
}

}  // namespace

int& ScreenTwipsPerPixel() {
    static int twips = 15;  // 96 pixels an inch
    return twips;
}

CurrentViewContext& CurrentView() {
    static CurrentViewContext context;
    return context;
}

HWND WndFindViewPane(HWND window) {
    if (!window) return nullptr;
    if (HWND pane = GetDlgItem(window, kViewPaneId)) return pane;
    return nullptr;
}

int ViewMakeCurrent(HWND window) {
    CurrentViewContext& c = CurrentView();
    // Windows of these two classes are passed on to the grid service; the record is not changed
    // here.
    if (window && (ClassIs(window, "tvu") || ClassIs(window, "tvGrid")))
        return Neighbour().grids->ViewSetDrawWindow(window);
    if (window) {
        HWND parent = GetParent(window);
        const bool mdiChild = parent && App().mdiClient && parent == App().mdiClient;
        HWND pane = WndFindViewPane(window);
        // The pane stands for the window that holds it, so both compare as the same window in the
        // test below.
        if (mdiChild || pane) window = pane ? pane : window;
    }
    // Returns 0 when nothing changes, so locks are not taken twice; 1 means the record was
    // rebuilt.
    if (window == c.window) return 0;
    ViewReleaseCurrent();
    ViewsServices* views = Neighbour().views;
    if (window) {
        c.viewHandle = views->ViewGetWindowState(window);
        // A handle whose lock fails is cleared again. A handle left in the record therefore means
        // a lock that ViewReleaseCurrent has to undo.
        c.view = c.viewHandle ? GlobalLock(c.viewHandle) : nullptr;
        if (!c.view) c.viewHandle = nullptr;
        if (c.view) {
            c.layoutHandle = views->ViewLayoutHandle(c.view);
            c.layout = c.layoutHandle ? GlobalLock(c.layoutHandle) : nullptr;
            if (!c.layout) c.layoutHandle = nullptr;
            c.document = views->ViewDocument(c.view);
        }
        c.window = window;
        c.paintDC = c.drawDC = GetDC(window);
        // 1440 twips make an inch, so 96 dots an inch give 15 and 120 give 12. The lower bound
        // keeps the value from becoming 0 above 1440 dots an inch.
        if (const int dpi = c.drawDC ? GetDeviceCaps(c.drawDC, LOGPIXELSX) : 0; dpi > 0)
            ScreenTwipsPerPixel() = std::max(1, 1440 / dpi);
        if (c.layout && c.view) LayoutSelectPart(c.layout, c.view);
        RefreshReferenceDC(c);
    }
    // The release leaves the document in the record, so even a null window can end up with the
    // first layout of the document used last. Such a layout has no handle, hence no lock to undo.
    if (!c.layout && c.document) c.layout = FirstLayoutOf(c.document);
    return 1;
}

void ViewReleaseCurrent() {
    CurrentViewContext& c = CurrentView();
    if (c.viewHandle) {
        Neighbour().views->DrawResetGdiCache();
        GlobalUnlock(c.viewHandle);
        c.viewHandle = nullptr;
        c.view = nullptr;
        // ViewMakeCurrent sets the layout handle only after a view was locked, so testing it
        // inside this branch misses no lock.
        if (c.layoutHandle) {
            GlobalUnlock(c.layoutHandle);
            c.layoutHandle = nullptr;
        }
    }
    // A layout taken from the view list is only remembered by pointer.
    c.layout = nullptr;
    if (c.window) {
        // ReleaseDC needs the window the DC came from, so the window is cleared only afterwards.
        if (c.drawDC) ReleaseDC(c.window, c.drawDC);
        c.window = nullptr;
    }
    c.drawDC = nullptr;
}

// Asks about a window without making it current. Locks on a global handle are counted, so the
// unlock here does not undo one held by the current record.
bool ViewHasLayout(HWND window) {
    ViewsServices* views = Neighbour().views;
    HGLOBAL handle = views->ViewGetWindowState(window);
    void* view = handle ? GlobalLock(handle) : nullptr;
    if (!view) return false;
    const bool has = views->ViewDocument(view) && views->ViewLayoutHandle(view);
    GlobalUnlock(handle);
    return has;
}

// `kind` selects the default procedure: 1 an MDI frame, 2 an MDI child, 3 a subclassed window with
// its earlier procedure in `previous`, 4 a plain window. Any other kind, or 3 without a procedure,
// yields 0 and no default handling.
LRESULT AppDefWindowProc(int kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous) {
    if (message == WM_NCHITTEST) {
        const void* view = CurrentView().view;
        if (!(view && (Neighbour().views->ViewFlags(view) & 0x20))) Neighbour().views->EndMenuHelp();
    }
    switch (kind) {
        case 1: return DefFrameProcA(window, App().mdiClient, message, wParam, lParam);
        case 2: return DefMDIChildProcA(window, message, wParam, lParam);
        case 3: return previous ? CallWindowProcA(previous, window, message, wParam, lParam) : 0;
        case 4: return DefWindowProcA(window, message, wParam, lParam);
        default: return 0;
    }
}

// Prefers an active window such as an open dialog, so that a box raised from it is owned by it.
// Otherwise the active MDI child is used, and last the main window.
HWND AppGetOwnerWindow() {
    HWND active = GetActiveWindow();
    const AppState& a = App();
    if (active && active != a.mainWindow && active != a.splashWindow) return active;
    if (a.mdiClient) {
        HWND child = reinterpret_cast<HWND>(SendMessageA(a.mdiClient, WM_MDIGETACTIVE, 0, 0));
        if (child) return child;
    }
    return a.mainWindow;
}

HWND AppOwnerForThread(HWND window) {
    HWND active = GetActiveWindow();
    // One user-interface thread: the active window always shares it.
    return active ? active : window;
}

void BeginWaitCursor() {
    ++waitLevel;
    if (!MainWindowHasMarker()) SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void EndWaitCursor() {
    // The count is unsigned: without the test an unmatched call at 0 would wrap to a huge level
    // and the wait cursor would stay.
    if (waitLevel > 0) --waitLevel;
    if (!MainWindowHasMarker()) WaitCursorRefresh();
}

LRESULT WaitCursorRefresh() {
    HWND target = waitOwner ? waitOwner : App().mainWindow;
    if (!target) {
        // No main window yet: show what the level asks for directly.
        SetCursor(LoadCursorA(nullptr, waitLevel > 0 ? IDC_WAIT : IDC_ARROW));
        return 0;
    }
    // Has the window choose the cursor itself, as if the mouse had moved over its caption (hit
    // code 2).
    return SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(2, WM_MOUSEMOVE));
}

// Returns the old level so that a caller can suspend the nesting and put it back later.
unsigned WaitCursorSetLevel(unsigned level) {
    const unsigned previous = waitLevel;
    waitLevel = level;
    WaitCursorRefresh();
    return previous;
}

unsigned WaitCursorLevel() { return waitLevel; }
void WaitCursorSetOwner(HWND window) { waitOwner = window; }

void AppEnterModalState(ModalState* state, int templateId, HWND parent) {
    if (!state) return;
    Neighbour().script->ModalStateSave(state, templateId, parent);
    Neighbour().script->OleSetBusy(1);
}

// Undoes AppEnterModalState in reverse order and needs the same state object. Both skip a null
// state, so such a pair stays balanced.
void AppLeaveModalState(ModalState* state) {
    if (!state) return;
    Neighbour().script->OleSetBusy(0);
    Neighbour().script->ModalStateRestore(state);
}

// Returns 1 for access and 0 for refusal. The document's lock flags are checked first, then user
// rights; the design password counts only for a document without privileges.
int ViewCheckDesignAccess(const void* layout, unsigned flags) {
    DocumentRecord* doc = layout ? Neighbour().views->LayoutDocument(layout) : nullptr;
    if (!doc) return 1;  // nothing to protect
    const bool report = flags & 1u;
    // Flag 0x1000 lifts the lock of 0x200: flags 0x0200 are locked, 0x1200 are not.
    const bool locked = (doc->flags & 0x200u) && !(doc->flags & 0x1000u);
    if (!(flags & 2u) && locked) {
        if (report) ShowMessageId(IDS_MSG_DESIGN_LOCKED, MB_ICONHAND, {});
        return 0;
    }
    PrivilegeServices* priv = Neighbour().privileges;
    if (priv->HasPrivileges(doc)) {
        if (priv->UserHasDesignRight(doc, report)) return 1;
        if (report) ShowMessageId(IDS_MSG_NO_DESIGN_RIGHT, MB_ICONHAND, {});
        return 0;
    }
    if (priv->DesignUnlocked(doc) || !priv->HasDesignPassword(doc)) return 1;
    // Without the report bit no password dialog may appear, so a locked design is simply refused.
    if (!report) return 0;
    uint8_t* entered = Neighbour().files->PasswordDialogGetEncoded();
    if (entered) {
        if (Neighbour().dialogs->PasswordCheckDesign(doc, entered)) {
            priv->SetDesignUnlocked(doc);
            AppQueueMenuRefresh(0, 0);
        } else {
            ShowMessageId(IDS_MSG_DESIGN_PASSWORD_WRONG, MB_ICONHAND, {doc->name});
        }
        // The volatile pointer keeps the compiler from dropping these writes as useless just
        // before the memory is freed.
        volatile uint8_t* wipe = entered;
        for (int i = 0; i < 17; ++i) wipe[i] = 0;
        MemFree(entered);
    }
    // Asks the service again, so a cancelled dialog and a wrong password both end in 0.
    return priv->DesignUnlocked(doc) ? 1 : 0;
}

}  // namespace app
