// CWnd: message-map dispatch, commands, reflected notifications, the
// pre-translation walk and the default message handlers.
#include <vector>

#include "platform/win_commctrl.h"
#include "window_state.h"

// Finds the handler for a message and supplies the fallbacks. OnWndMsg passes WM_COMMAND and
// WM_NOTIFY to OnCommand and OnNotify, which offer them to the sending control's object before
// OnCmdMsg; other messages go straight to a message-map entry. FALSE on the way back means
// unhandled and lets WindowProc run the default procedure. Routing uses permanent objects only,
// whereas lookups such as GetParent may return a temporary wrapper.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {
// Records the enable state an update handler sets, to refuse disabled commands.
class EnableProbe : public CCmdUI {
public:
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        enabled = on;
    }
    void SetCheck(int) override {}
    void SetText(LPCSTR) override {}
    // Starts TRUE, so a command counts as enabled unless something calls Enable with FALSE.
    BOOL enabled = TRUE;
};
}  // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT notifyResult = 0;
        if (!OnNotify(wParam, lParam, &notifyResult)) return FALSE;
        *result = notifyResult;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
    if (!entry) return FALSE;
    AfxCall call{message, wParam, lParam, 0, nullptr, 0};
    // The handler leaves its answer in call.result, and its BOOL return is not looked at, so a
    // found entry always counts as handled.
    entry->pfn(this, call);
    *result = call.result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    if (control) {
        CWnd* child = FromHandlePermanent(control);
        LRESULT ignored = 0;
        if (child && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
    } else {
        // A menu or accelerator command: refused while its update handler disables it.
        code = CN_COMMAND;
        EnableProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(this, FALSE);
        // TRUE swallows the disabled command: neither OnCmdMsg nor the default procedure sees it.
        if (!probe.enabled) return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    if (CWnd* child = FromHandlePermanent(header->hwndFrom);
        child && child->OnChildNotify(WM_NOTIFY, 0, lParam, result))
        return TRUE;
    AFX_NOTIFY notify{result, header};
    // The high word keeps notifications apart from the 16-bit codes of WM_COMMAND. NM_CLICK is -2,
    // so its low word 0xFFFE under WM_NOTIFY (0x4E) gives 0x004EFFFE.
    const int code = static_cast<int>(MAKELONG(static_cast<WORD>(header->code), WM_NOTIFY));
    return OnCmdMsg(static_cast<UINT>(header->idFrom), code, &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks in the control's own map under WM_REFLECT_BASE plus the message, so a control can handle
// what it sent to its parent. FALSE, from a missing entry or from the handler, lets the parent
// carry on.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        const AFX_MSGMAP_ENTRY* entry =
            FindMessageEntry(WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(header->code), 0);
        if (!entry) return FALSE;
        LRESULT ignored = 0;
        // Lives on this stack frame, so the handler must not keep the pointer it gets.
        AFX_NOTIFY notify{result ? result : &ignored, header};
        AfxCall call{WM_REFLECT_BASE + WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&notify), 0, nullptr, 0};
        return entry->pfn(this, call);
    }
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_REFLECT_BASE + message, code, 0);
    if (!entry) return FALSE;
    AfxCall call{WM_REFLECT_BASE + message, wParam, lParam, 0, nullptr, 0};
    BOOL handled = entry->pfn(this, call);
    if (result) *result = call.result;
    return handled;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    // Goes from the target window outwards and includes stop; with a null stop it runs until no
    // parent is left.
    for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
        CWnd* wnd = FromHandlePermanent(window);
        if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        if (window == stop) break;
    }
    return FALSE;
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd* CWnd::GetTopLevelParent() const {
    // Climbs only while the window is a child, so a popup ends the climb and its owner isn't
    // reached.
    HWND top = m_hWnd;
    while (top && (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
    return FromHandle(top);
}

CFrameWnd* CWnd::GetParentFrame() const {
    // Starts at the parent, so a frame never finds itself. The type test needs permanent objects,
    // as a temporary wrapper is a plain CWnd.
    for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window)) {
        CWnd* wnd = FromHandlePermanent(window);
        if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(wnd);
    }
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const {
    // Searches breadth-first, so a direct child wins over a deeper window with the same id. With
    // onlyPermanent, a match without an object is skipped but its children are still searched.
    std::vector<HWND> level{m_hWnd};
    while (!level.empty()) {
        std::vector<HWND> next;
        for (HWND parent : level)
            for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (::GetDlgCtrlID(child) == id) {
                    CWnd* wnd = onlyPermanent ? FromHandlePermanent(child) : FromHandle(child);
                    if (wnd) return wnd;
                }
                next.push_back(child);
            }
        level = std::move(next);
    }
    return nullptr;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
    DWORD style = GetStyle();
    // A bit in both masks ends up set: style 5, remove 4, add 6 gives 7. FALSE means there was
    // nothing to change.
    DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    return TRUE;
}

void CWnd::GetWindowText(CString& text) const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    ::GetWindowTextA(m_hWnd, text.GetBufferSetLength(length), length + 1);
    text.ReleaseBuffer();
}

void CWnd::SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep, BOOL onlyPermanent) {
    // Collected first, because a handler may destroy or reorder siblings during the walk.
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (HWND child : children) {
        if (!::IsWindow(child)) continue;
        CWnd* wnd = FromHandlePermanent(child);
        if (wnd) wnd->SendMessage(m, w, l);
        else if (!onlyPermanent) ::SendMessageA(child, m, w, l);
        // onlyPermanent limits who receives the message, not how deep it goes: FromHandle wraps
        // plain windows so that their children are reached too.
        if (deep && ::IsWindow(child)) FromHandle(child)->SendMessageToDescendants(m, w, l, deep, onlyPermanent);
    }
}

// These handlers ignore their arguments, because Default takes the message from State().current. A
// result of -1 from OnCreate makes the creation fail.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
