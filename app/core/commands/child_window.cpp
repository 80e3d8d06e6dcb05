// The document child window, its view pane and the hidden window.
#include "child_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "child_rulers.h"
#include "command_enabling.h"
#include "document_records.h"
#include "frame_placement.h"
#include "main_frame.h"
#include "neighbours.h"
#include "outside_components.h"
#include "platform/vlmrsup.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "platform/win_memory.h"
#include "trace.h"
#include "view_context.h"

namespace app {

IMPLEMENT_DYNCREATE(CChild, CMDIChildWnd)
namespace {

constexpr char kDataProp[] = "VlmDocWindow";

// Lines the pane shows for a document until the views draw it: each table
// with its record count and its fields.
void PaintDocumentSummary(HDC dc, const DocumentRecord* doc) {
    int y = 4;
    auto line = [&](const std::string& text, int indent) {
        TextOutA(dc, 6 + indent, y, text.c_str(), static_cast<int>(text.size()));
        y += 16;
    };
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        if (!t) continue;
        char head[320];
        if (t->recordCount >= 0) std::snprintf(head, sizeof head, "%s: %d records", t->displayName, t->recordCount);
        else std::snprintf(head, sizeof head, "%s", t->displayName);
        line(head, 0);
        for (uint16_t f = 0; f < t->fieldCount && t->fields; ++f) line(t->fields[f].name, 16);
    }
}

LRESULT CALLBACK ViewPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(pane, &ps);
        const DocWindowData* data = DocWindowDataOf(reinterpret_cast<HWND>(GetPropA(pane, kPaneOwnerProp)));
        if (data && data->document) PaintDocumentSummary(dc, data->document);
        EndPaint(pane, &ps);
        return 0;
    }
    if (message == WM_NCDESTROY) RemovePropA(pane, kPaneOwnerProp);
    return DefWindowProcA(pane, message, wParam, lParam);
}

HWND CreatePane(HWND owner, bool visible) {
    const DWORD style = WS_CHILD | WS_VSCROLL | WS_HSCROLL | (visible ? WS_VISIBLE : 0);
    HWND pane = CreateWindowExA(0, kViewPaneClass, "", style, 0, 0, 10, 10, owner,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kViewPaneId)), nullptr, nullptr);
    if (pane) SetPropA(pane, kPaneOwnerProp, owner);
    return pane;
}

void WindowGone(DocWindowData& data, HWND window) {
    RemovePropA(window, kDataProp);
    if (data.closed) {
        auto closed = data.closed;
        data.closed = nullptr;
        closed(&data);
    }
    data.document = nullptr;
}

ChildViewServices* installedChildViews = nullptr;

}  // namespace

ChildViewServices& ChildViews() {
    static ChildViewServices fallback;
    return installedChildViews ? *installedChildViews : fallback;
}
void InstallChildViews(ChildViewServices* services) { installedChildViews = services; }

bool RegisterViewPaneClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kViewPaneClass, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ViewPaneProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kViewPaneClass;
    return RegisterClassA(&wc) != 0;
}

DocWindowData* DocWindowDataOf(HWND window) {
    return window ? static_cast<DocWindowData*>(GetPropA(window, kDataProp)) : nullptr;
}

std::string DocWindowTitle(HWND window) {
    const DocWindowData* data = DocWindowDataOf(window);
    if (!data) return {};
    std::string viewName;
    auto viewHandle = static_cast<HGLOBAL>(data->view);
    if (const void* view = viewHandle ? GlobalLock(viewHandle) : nullptr) {
        ViewsServices* views = Neighbour().views;
        HGLOBAL layoutHandle = views->ViewLayoutHandle(view);
        if (const void* layout = layoutHandle ? GlobalLock(layoutHandle) : nullptr) {
            viewName = views->LayoutName(layout);
            GlobalUnlock(layoutHandle);
        }
        GlobalUnlock(viewHandle);
    }
    return ViewWindowTitle(data->document, viewName.c_str());
}

void DocWindowInit(HWND window, DocumentRecord* doc, void* view, DocWindowData* block) {
    if (!block) return;
    block->document = doc;
    block->window = window;
    block->view = view;
    if (!window) return;
    SetPropA(window, kDataProp, block);
    // The caption bar hears of it while the document windows are maximised.
    const std::string title = DocWindowTitle(window);
    WndSetTextIfChanged(window, title.c_str());
    if (TraceEnabled()) Trace("document window %s", title.c_str());
}

bool CChild::CreateInFrame(CMDIFrameWnd* frame, bool visible) {
    if (!RegisterViewPaneClass()) return false;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0);
    // Beside other document windows the client keeps their state; the first
    // one opens as the last one closed, even in an earlier session.
    const bool alone = !::SendMessageA(frame->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0);
    if (visible && alone && DocumentWindowsMaximized()) style |= WS_MAXIMIZE;
    shown_ = visible;
    return Create(kChildClass, "Document", style, rectDefault, frame) != FALSE;
}

ChildTabBarHooks& ChildTabBar() {
    static ChildTabBarHooks hooks;
    return hooks;
}

void CChild::LayoutPane() {
    if (!pane) return;
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    // Below the view tab bar while it shows; the idle task lays the bar out.
    HWND bar = ::GetDlgItem(m_hWnd, kViewTabBarId);
    RECT barRect{};
    if (bar && ::IsWindowVisible(bar)) ::GetWindowRect(bar, &barRect);
    int top = std::min<int>(barRect.bottom - barRect.top, r.bottom - r.top);
    // The rulers (placed by the views) take the left and top edges while shown.
    const SIZE rulers = ChildRulersPlace(m_hWnd);
    top = std::min<int>(top + rulers.cy, r.bottom - r.top);
    const int left = std::min<int>(rulers.cx, r.right - r.left);
    ::MoveWindow(pane, left, top, r.right - r.left - left, r.bottom - r.top - top, TRUE);
    if (bar) App().idle.viewTabBar = true;
}

void CChild::OnUpdateFrameMenu(HMENU) {
    // Activating a child never swaps the menu bar.
    if (CMDIFrameWnd* frame = GetMDIFrame()) ::SendMessageA(frame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
}

bool CChild::HoldsView() const {
    return pane && Neighbour().views->ViewGetWindowState(pane) != nullptr;
}

LRESULT CChild::OnChildCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (!IsCommandEnabled(id)) {
        VlmrSupInternalError();
        return 0;
    }
    // The view commands are the views'. The class library would hand the
    // command back to the frame, which forwarded it here: never again.
    LRESULT result = 0;
    if (ChildViews().ViewWndHandleMessage(m_hWnd, WM_COMMAND, wParam, lParam, &result)) return result;
    return 0;
}

LRESULT CChild::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= 0x200 && message <= 0x209) return 0;  // the pane takes the mouse
    switch (message) {
    case WM_CREATE: {
        const LRESULT created = CMDIChildWnd::WindowProc(message, wParam, lParam);
        if (created == -1) return -1;
        pane = CreatePane(m_hWnd, true);
        if (pane && ChildTabBar().create) ChildTabBar().create(m_hWnd);
        if (pane) Neighbour().panels->PbxLoadLibrary();
        return pane ? 0 : -1;
    }
    case WM_SIZE: {
        LayoutPane();
        if (wParam == 0 && lParam == 0) return 0;
        break;
    }
    case WM_MDIACTIVATE: {
        const bool activated = reinterpret_cast<HWND>(lParam) == m_hWnd;
        // The tab bar is laid out for the current view only: a window that
        // becomes current gets its bar shown and placed at the next idle time.
        if (activated && ::GetDlgItem(m_hWnd, kViewTabBarId)) App().idle.viewTabBar = true;
        if (CWnd* frame = GetMDIFrame())
            ::SendMessageA(frame->m_hWnd, WM_USER + 1, 0, reinterpret_cast<LPARAM>(activated ? m_hWnd : nullptr));
        break;
    }
    case WM_CLOSE: {
        // The views ask and may keep the window; without them nothing needs
        // asking before a document window goes.
        LRESULT result = 0;
        if (ChildViews().ViewWndHandleMessage(m_hWnd, message, wParam, lParam, &result)) return result;
        MDIDestroy();
        return 0;
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_COMMAND: return OnChildCommand(wParam, lParam);
    case WM_USER + 1:
        if (wParam == IDOK && lParam == 1) {
            ShowWindow(SW_SHOW);
            return 1;
        }
        break;
    case kMsgInternetOpen:
        if (CWnd* frame = GetMDIFrame()) return ::SendMessageA(frame->m_hWnd, message, wParam, lParam);
        break;
    case WM_CONTEXTMENU:
        // Shift+F10 or the menu key with the keyboard on the document
        // window: the context menu is its view's. A request the pane passed
        // up unanswered goes no further.
        if (pane && !askingPane_ && reinterpret_cast<HWND>(wParam) != pane &&
            !::IsChild(pane, reinterpret_cast<HWND>(wParam))) {
            askingPane_ = true;
            ::SendMessageA(pane, message, wParam, lParam);
            askingPane_ = false;
            return 0;
        }
        break;
    case kMsgViewSetRedraw:
        if (pane) ::SendMessageA(pane, message, wParam, lParam);
        return 1;
    case WM_CHAR:
        if (wParam == VK_ESCAPE && HoldsView()) {
            if (CWnd* frame = GetMDIFrame()) ::SendMessageA(frame->m_hWnd, WM_COMMAND, kCmdViewEscape, 0);
            AppQueueBarRefresh();
            return 0;
        }
        break;
    case WM_DESTROY: {
        // Hidden by now, but zoomed as it was.
        if (shown_) StoreDocumentWindowsMaximized(IsZoomed() != FALSE);
        const LRESULT r = CMDIChildWnd::WindowProc(message, wParam, lParam);
        HWND next = static_cast<HWND>(GetPropA(m_hWnd, kNextFocusProp));
        for (const char* prop : {kNextFocusProp, kRoutingStepProp, kSneakPreviewProp, kScriptEditorProp})
            RemovePropA(m_hWnd, prop);
        if (next && ::IsWindow(next)) ::SetFocus(next);
        WindowGone(data, m_hWnd);
        return r;
    }
    default: break;
    }
    return CMDIChildWnd::WindowProc(message, wParam, lParam);
}

void CChild::PostNcDestroy() {
    WindowGone(data, m_hWnd);
    CMDIChildWnd::PostNcDestroy();
}

bool AHiddenWnd::CreateInClient(HWND client) {
    if (!RegisterViewPaneClass()) return false;
    if (!CreateEx(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, client, 0)) return false;
    pane = CreatePane(m_hWnd, false);
    return pane != nullptr;
}

LRESULT AHiddenWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The views close the view first: its instance and document go with it.
        if (ChildViews().CloseHiddenView(m_hWnd)) DestroyWindow();
        return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_DESTROY: WindowGone(data, m_hWnd); break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace app
