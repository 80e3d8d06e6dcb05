// CControlBar: creation, idle updates, painting and leaving the frame.
#include <algorithm>

#include "platform/afx/afxext.h"
#include "platform/afx/afxres.h"
#include "platform/win_commctrl.h"

// Gives bars their window, their place in a frame and their answers to idle, mouse and help
// messages. CreateBar enters the bar in the list of its frame, m_pDockSite, which later serves its
// command updates, tip texts and status prompts. m_pDockBar is the dock bar holding it at the
// moment and decides whether it floats. The two links end at different times: OnDestroy leaves the
// dock bar, while the frame's list is left only in the destructor.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMessage)
    ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    AFX_WINDOW_MESSAGE(WM_CANCELMODE, OnCancelMode)
END_MESSAGE_MAP()

CControlBar::~CControlBar() {
    // The list holds plain pointers, so a bar that stayed in it would be used after it is gone.
    // Find gives null if the bar was already taken out.
    if (m_pDockSite)
        if (POSITION p = m_pDockSite->m_listControlBars.Find(this)) m_pDockSite->m_listControlBars.RemoveAt(p);
    m_pDockSite = nullptr;
}

BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT id) {
    // The CBRS_ bits stay with the bar and are masked out of the window style, where they would be
    // read as other styles.
    SetBarStyle(style & CBRS_ALL);
    const DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS;
    LPCSTR cls = AfxRegisterWndClass(0, LoadCursorA(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    // Created with no size; layout sets it later. A child window passes its id in the menu
    // argument.
    if (!CWnd::CreateEx(0, cls, nullptr, windowStyle, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    // The frame that owns the bar for routing, layout and saved state.
    CFrameWnd* frame = parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(parent)
                                                                              : GetParentFrame();
    // Dock bars are containers for other bars, so they get no dock site and stay out of the
    // frame's list.
    if (frame && !IsKindOf(RUNTIME_CLASS(CDockBar))) {
        m_pDockSite = frame;
        frame->m_listControlBars.AddTail(this);
    }
    return TRUE;
}

CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize size(m_cxLeftBorder + m_cxRightBorder, m_cyTopBorder + m_cyBottomBorder);
    // The conditional picks one member to assign: a stretched horizontal bar gets cx 32767 and
    // keeps its two borders as cy, a vertical one the reverse.
    if (stretch) (horz ? size.cx : size.cy) = 32767;
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

BOOL CControlBar::IsFloating() const { return m_pDockBar && m_pDockBar->m_bFloating; }

void CControlBar::DoPaint(CDC* dc) {
    CRect r;
    GetClientRect(r);
    dc->FillSolidRect(&r, afxData.clrBtnFace);
}

void CControlBar::OnPaint() {
    CPaintDC dc(m_hWnd);
    DoPaint(&dc);
}

LRESULT CControlBar::OnIdleUpdateCmdUIMessage(WPARAM wParam, LPARAM) {
    // A hidden bar skips the work; its states are brought up to date at the first idle after it is
    // shown.
    if (!IsWindowVisible()) return 0;
    CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
    if (target) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    return 0;
}

BOOL CControlBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Tip texts come from the frame's command strings.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The frame's window may already be gone while the bar still points to it, so both are tested
    // before forwarding.
    if (header && header->code == TTN_NEEDTEXTA && m_pDockSite && m_pDockSite->m_hWnd)
        return m_pDockSite->OnNotify(wParam, lParam, result);
    return CWnd::OnNotify(wParam, lParam, result);
}

LRESULT CControlBar::OnHelpHitTest(WPARAM, LPARAM lParam) {
    const int i = HitTestElement(CPoint(lParam));
    // 0 means no element was hit; otherwise the command's id is offset by HID_BASE_COMMAND.
    return i < 0 ? 0 : static_cast<LRESULT>(HID_BASE_COMMAND + m_elements[static_cast<size_t>(i)].id);
}

void CControlBar::OnMouseMove(UINT flags, CPoint point) {
    // During a drag the point goes on in screen coordinates, and neither prompts nor the base
    // class see the move.
    if (m_bDragging) {
        ClientToScreen(&point);
        TrackDrag(point);
        return;
    }
    if ((m_dwStyle & CBRS_FLYBY) && m_pDockSite) {
        // The status bar shows the prompt of the button under the mouse.
        const int i = HitTestElement(point);
        const INT_PTR id = i < 0 ? -1 : static_cast<INT_PTR>(m_elements[static_cast<size_t>(i)].id);
        // The prompt changes only when the mouse reaches another element, not at every move; -1
        // stands for none.
        if (id != m_nFlyByLast) {
            m_nFlyByLast = id;
            m_pDockSite->SetMessageText(id < 0 ? static_cast<UINT>(AFX_IDS_IDLEMESSAGE) : static_cast<UINT>(id));
            // The bar hears no more moves once the mouse is elsewhere: it
            // asks to be told, to take the prompt back.
            if (id >= 0) {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
                ::TrackMouseEvent(&track);
            }
        }
    }
    CWnd::OnMouseMove(flags, point);
}

LRESULT CControlBar::OnMouseLeaveMessage(WPARAM, LPARAM) {
    // Acts only if this bar's prompt is showing, so another message is not wiped. Resetting to -1
    // also lets the same button show its prompt again on return.
    if (m_nFlyByLast >= 0 && m_pDockSite && m_pDockSite->m_hWnd) {
        m_nFlyByLast = -1;
        m_pDockSite->SetMessageText(static_cast<UINT>(AFX_IDS_IDLEMESSAGE));
    }
    return 0;
}

void CControlBar::OnDestroy() {
    CancelDrag();  // takes the outline off the frame
    // Done while the bar still has its window. The pointer is then cleared, so IsFloating cannot
    // look into a dock bar that has gone.
    if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
    m_pDockBar = nullptr;
    CWnd::OnDestroy();
}
