// CControlBar: creation, idle updates, painting and leaving the frame.
#include <algorithm>

#include "platform/afx/afxext.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMessage)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::~CControlBar() {
    if (m_pDockSite)
        if (POSITION p = m_pDockSite->m_listControlBars.Find(this)) m_pDockSite->m_listControlBars.RemoveAt(p);
    m_pDockSite = nullptr;
}

BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT id) {
    m_dwStyle = style & CBRS_ALL;
    const DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS;
    LPCSTR cls = AfxRegisterWndClass(0, LoadCursorA(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    if (!CWnd::CreateEx(0, cls, nullptr, windowStyle, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    // The frame that owns the bar for routing, layout and saved state.
    CFrameWnd* frame = parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(parent)
                                                                              : GetParentFrame();
    if (frame && !IsKindOf(RUNTIME_CLASS(CDockBar))) {
        m_pDockSite = frame;
        frame->m_listControlBars.AddTail(this);
    }
    return TRUE;
}

CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize size(m_cxLeftBorder + m_cxRightBorder, m_cyTopBorder + m_cyBottomBorder);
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
    if (!IsWindowVisible()) return 0;
    CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
    if (target) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    return 0;
}

void CControlBar::OnDestroy() {
    if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
    m_pDockBar = nullptr;
    CWnd::OnDestroy();
}
