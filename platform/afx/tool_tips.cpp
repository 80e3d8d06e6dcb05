// Tool tips for windows that ask for them: one shared tooltip control, fed
// the tool under the mouse by OnToolHitTest as the mouse moves.
#include <memory>

#include "platform/afx/afxcmn.h"
#include "tool_tip_state.h"

namespace {
// Feeds one shared tooltip control from the stream of mouse messages. FilterToolTipMessage climbs
// from the message's window to the nearest one with tips on, asks its OnToolHitTest what lies
// under the point, and swaps the registered tool when the hit or the window has changed. The
// control, its owner and the last tool live in the single TipState behind Tips(). A lastHit of -1
// stands for no current tool. The control belongs to one top-level window and is rebuilt when the
// mouse turns up under another.
struct TipState {
    std::unique_ptr<CToolTipCtrl> control;
    HWND owner = nullptr;
    HWND lastWindow = nullptr;
    INT_PTR lastHit = -1;
    TOOLINFOA lastTool{};
};

TipState& Tips() {
    static TipState state;
    return state;
}

bool IsMouseMessage(UINT message) {
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
           message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MBUTTONDOWN ||
           message == WM_MBUTTONUP;
}

// The tooltip control for windows under `top`, made on first use.
CToolTipCtrl* ControlFor(HWND top) {
    TipState& tips = Tips();
    if (tips.control && tips.control->m_hWnd && tips.owner == top) return tips.control.get();
    afx_internal::DestroyToolTips();
    auto control = std::make_unique<CToolTipCtrl>();
    if (!control->Create(CWnd::FromHandle(top), TTS_ALWAYSTIP)) return nullptr;
    tips.control = std::move(control);
    tips.owner = top;
    return tips.control.get();
}

void ForgetLastTool(TipState& tips) {
    if (tips.control && tips.control->m_hWnd && tips.lastHit != -1) {
        tips.control->Pop();
        ::SendMessageA(tips.control->m_hWnd, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tips.lastTool));
    }
    tips.lastHit = -1;
    tips.lastWindow = nullptr;
}

// The nearest window from `window` up whose tips are on.
CWnd* TipWindowFor(HWND window) {
    // The climb ends at the first window without WS_CHILD: for a popup GetParent returns the
    // owner, whose tips should not spread to it.
    for (HWND w = window; w; w = (::GetWindowLongA(w, GWL_STYLE) & WS_CHILD) ? ::GetParent(w) : nullptr) {
        CWnd* wnd = CWnd::FromHandlePermanent(w);
        if (wnd && wnd->m_bToolTipsEnabled) return wnd;
    }
    return nullptr;
}
}  // namespace

namespace afx_internal {
void DestroyToolTips() {
    TipState& tips = Tips();
    if (tips.control && tips.control->m_hWnd) tips.control->DestroyWindow();
    tips.control.reset();
    tips.owner = nullptr;
    tips.lastWindow = nullptr;
    tips.lastHit = -1;
}

void ToolTipOwnerGone(HWND window) {
    if (Tips().owner == window) DestroyToolTips();
    else if (Tips().lastWindow == window) Tips().lastHit = -1;
}
}  // namespace afx_internal

BOOL CWnd::EnableToolTips(BOOL enable) {
    const BOOL was = m_bToolTipsEnabled;
    m_bToolTipsEnabled = enable;
    if (!enable && Tips().lastWindow == m_hWnd) ForgetLastTool(Tips());
    return was;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOA* info) const {
    HWND child = ::ChildWindowFromPoint(m_hWnd, point);
    // ChildWindowFromPoint returns the window itself where no child lies, and it does not skip
    // hidden children.
    if (!child || child == m_hWnd || !::IsWindowVisible(child)) return -1;
    const int id = ::GetDlgCtrlID(child);
    // An ID of -1 would read as a miss to the caller.
    if (id == 0 || id == -1) return -1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = reinterpret_cast<UINT_PTR>(child);
        info->uFlags |= TTF_IDISHWND;
        info->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return id;
}

void CWnd::FilterToolTipMessage(MSG* msg) {
    if (!msg || !IsMouseMessage(msg->message)) return;
    TipState& tips = Tips();
    CWnd* wnd = TipWindowFor(msg->hwnd);
    if (!wnd) {
        ForgetLastTool(tips);
        return;
    }
    // The casts keep the sign: with the mouse captured, x may be -5, which LOWORD alone would turn
    // into 65531.
    POINT at{static_cast<SHORT>(LOWORD(msg->lParam)), static_cast<SHORT>(HIWORD(msg->lParam))};
    if (msg->hwnd != wnd->m_hWnd) ::MapWindowPoints(msg->hwnd, wnd->m_hWnd, &at, 1);
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    const INT_PTR hit = wnd->OnToolHitTest(CPoint(at), &info);
    CWnd* top = wnd->GetTopLevelParent();
    // This has to come before the comparison below: a rebuilt control is empty, and the rebuild
    // resets lastHit, so the tool is added again.
    CToolTipCtrl* control = top ? ControlFor(top->m_hWnd) : nullptr;
    if (!control) return;
    // Two windows may use the same ID, so the hit alone does not identify a tool.
    if (hit != tips.lastHit || wnd->m_hWnd != tips.lastWindow) {
        ForgetLastTool(tips);
        if (hit != -1) {
            if (!(info.uFlags & TTF_IDISHWND)) {
                // Tools are kept in the coordinates of the window they name.
                POINT corners[2] = {{info.rect.left, info.rect.top}, {info.rect.right, info.rect.bottom}};
                if (info.hwnd != wnd->m_hWnd) ::MapWindowPoints(wnd->m_hWnd, info.hwnd, corners, 2);
                info.rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            }
            ::SendMessageA(control->m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
            tips.lastTool = info;
            tips.lastHit = hit;
            tips.lastWindow = wnd->m_hWnd;
        }
    }
    // Relayed last, so that the control judges the move against the tool just registered.
    control->RelayEvent(msg);
}

// Null until a mouse message first reaches a window with tips on, and again after DestroyToolTips.
CToolTipCtrl* AfxGetToolTipCtrl() { return Tips().control.get(); }
