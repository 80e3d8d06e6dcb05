// CWnd: handle maps, creation, subclassing and the window procedure.
#include <cstdio>
#include <set>
#include <string>

#include "tool_tip_state.h"
#include "window_state.h"

using afx_internal::State;

// Ties window handles to CWnd objects and feeds them their messages. CreateEx parks the object in
// State().creating, the first message to reach AfxWndProc binds it to the handle, and later
// messages find it in the permanent map. WindowProc tries the message map first, then
// DefWindowProc, which calls the replaced procedure of a subclassed window. WM_NCDESTROY undoes
// the binding and may delete the object, so nothing may touch it afterwards.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace afx_internal {
WindowState& State() {
    static WindowState state;
    return state;
}
}  // namespace afx_internal

namespace {
// When this object's window dies: forget the handle, then let the object
// dispose of itself. The main window's death ends the message loop.
void FinishDestroyed(CWnd* wnd) {
    // The tooltip state and the map are both keyed by the handle, so they are cleared before
    // m_hWnd is.
    afx_internal::ToolTipOwnerGone(wnd->m_hWnd);
    State().permanent.erase(wnd->m_hWnd);
    wnd->m_hWnd = nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == wnd) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

// Binds the object under construction to its handle at its first message.
CWnd* Bind(HWND window) {
    if (CWnd* known = CWnd::FromHandlePermanent(window)) return known;
    CWnd* pending = State().creating;
    if (!pending) return nullptr;
    // Cleared before Attach, so windows created from this object's own handlers can't bind to it,
    // and CreateEx can tell that binding took place.
    State().creating = nullptr;
    pending->Attach(window);
    return pending;
}
}  // namespace

// A friend-free hook to the protected PostNcDestroy.
struct AfxWndAccess : CWnd {
    // Naming the member through the derived class satisfies protected access, while the call stays
    // virtual and reaches the object's own override.
    static void PostNcDestroyOf(CWnd* w) { (w->*(&AfxWndAccess::PostNcDestroy))(); }
};

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = Bind(window);
    if (!wnd) return DefWindowProcA(window, message, wParam, lParam);
    const MSG msg{window, message, wParam, lParam, 0, {0, 0}};
    afx_internal::CurrentMessage current(msg);
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        CWinApp* app = AfxGetApp();
        // The exception stops here instead of unwinding through the system's callback. Without an
        // app, -1 for WM_CREATE makes the creation fail.
        result = app ? app->ProcessWndProcException(e, &msg) : (message == WM_CREATE ? -1 : 0);
        e->Delete();
    }
    if (message == WM_NCDESTROY && wnd->m_hWnd == window) {
        // Read before PostNcDestroy, because an override may delete the object.
        const bool deleteObject = wnd->m_bDeleteOnDestroy;
        FinishDestroyed(wnd);
        AfxWndAccess::PostNcDestroyOf(wnd);
        if (deleteObject) delete wnd;
    }
    return result;
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::set<std::string> names;
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    // The name encodes the four arguments, so equal arguments share one class; CS_DBLCLKS (8)
    // gives a name starting with Afx:8:. Set nodes never move, so the pointer stays valid as more
    // names are added.
    LPCSTR stored = names.insert(name).first->c_str();
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, stored, &existing)) return stored;
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = stored;
    return RegisterClassA(&wc) ? stored : nullptr;
}

CWnd::~CWnd() {
    // Only the permanent owner destroys the window; a temporary wrapper leaves it alone. Overrides
    // in derived classes no longer run here, as the derived part is already gone.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        ::DestroyWindow(m_hWnd);
        if (m_hWnd) Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    auto it = State().permanent.find(window);
    return it == State().permanent.end() ? nullptr : it->second;
}

// Makes a wrapper for an unknown window and reuses it until DeleteTempMap or an Attach of the same
// handle deletes it, so callers must not keep the pointer.
CWnd* CWnd::FromHandle(HWND window) {
    if (!window) return nullptr;
    if (CWnd* known = FromHandlePermanent(window)) return known;
    auto& slot = State().temporary[window];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = window;
    }
    return slot.get();
}

void CWnd::DeleteTempMap() {
    for (auto& [window, wnd] : State().temporary) wnd->m_hWnd = nullptr;
    State().temporary.clear();
}

BOOL CWnd::Attach(HWND window) {
    if (!window || m_hWnd || FromHandlePermanent(window)) return FALSE;
    m_hWnd = window;
    State().permanent[window] = this;
    State().temporary.erase(window);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND window = m_hWnd;
    if (window) State().permanent.erase(window);
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window) {
    if (!Attach(window)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // Attach came first, so the object is found as soon as the procedure is swapped. AfxWndProc is
    // not stored as its own super procedure, since DefWindowProc would then call back into it
    // without end.
    if (old != &AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND control = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // Needs m_hWnd, so it must come before Detach.
    if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
    return cs.lpszClass != nullptr;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    CREATESTRUCT cs{param, nullptr, idOrMenu, parent, height, width, y, x, static_cast<LONG>(style),
                    windowName, className, exStyle};
    if (!PreCreateWindow(cs)) return FALSE;
    CWnd* outer = State().creating;
    State().creating = this;
    HWND window = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x,
                                    cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Still parked means that AfxWndProc saw no message, as with the system class EDIT, whose own
    // procedure took the creation messages. Such a window is subclassed afterwards.
    const bool hooked = State().creating != this;
    State().creating = outer;
    if (!window) return FALSE;  // the object may already be gone (PostNcDestroy)
    if (!hooked) SubclassWindow(window);  // a class of its own procedure
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Resends the message as it arrived, so changes a handler made to its arguments don't get
    // through. CurrentMessage puts the outer message back after a nested one.
    const MSG& m = State().current;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}
