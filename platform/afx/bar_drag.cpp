// Dragging a control bar with the mouse: where a drop docks it, or floats it.
#include <algorithm>

#include "platform/afx/afxext.h"

namespace {
struct Zone {
    UINT dockBarId;
    DWORD align;
};
constexpr Zone kZones[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
                           {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM},
                           {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
                           {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT}};
// How far into the frame's client area a drop still docks on that side.
constexpr int kDockReach = 24;

// The strip along one side of `client` (screen coordinates) where a drop
// docks, at least as deep as the dock bar already is.
CRect ZoneRect(const CRect& client, DWORD align, HWND dockBar) {
    CRect bar;
    if (dockBar) ::GetWindowRect(dockBar, bar);
    const int deepH = std::max<int>(kDockReach, dockBar ? bar.Height() : 0);
    const int deepW = std::max<int>(kDockReach, dockBar ? bar.Width() : 0);
    switch (align) {
    case CBRS_ALIGN_TOP: return CRect(client.left, client.top, client.right, client.top + deepH);
    case CBRS_ALIGN_BOTTOM: return CRect(client.left, client.bottom - deepH, client.right, client.bottom);
    case CBRS_ALIGN_LEFT: return CRect(client.left, client.top, client.left + deepW, client.bottom);
    default: return CRect(client.right - deepW, client.top, client.right, client.bottom);
    }
}
}  // namespace

UINT CControlBar::DropTarget(CPoint screenPoint) const {
    if (!m_pDockSite || !m_pDockSite->m_hWnd) return AFX_IDW_DOCKBAR_FLOAT;
    CRect client;
    m_pDockSite->GetClientRect(client);
    POINT origin{0, 0};
    ::ClientToScreen(m_pDockSite->m_hWnd, &origin);
    client.OffsetRect(origin.x, origin.y);
    for (const Zone& zone : kZones) {
        if (!(m_dwDockStyle & zone.align)) continue;
        HWND dockBar = ::GetDlgItem(m_pDockSite->m_hWnd, static_cast<int>(zone.dockBarId));
        if (!dockBar) continue;  // the frame does not dock on this side
        if (ZoneRect(client, zone.align, dockBar).PtInRect(screenPoint)) return zone.dockBarId;
    }
    return AFX_IDW_DOCKBAR_FLOAT;
}

void CControlBar::OnLButtonDown(UINT, CPoint point) {
    if (!m_dwDockStyle || !m_pDockSite) return;
    m_bDragging = TRUE;
    m_ptDragStart = point;
    ::SetCapture(m_hWnd);
}

void CControlBar::OnLButtonUp(UINT, CPoint point) {
    if (!m_bDragging) return;
    ClientToScreen(&point);
    EndDrag(point, TRUE);
}

void CControlBar::OnCancelMode() {
    if (m_bDragging) EndDrag(CPoint(), FALSE);
    Default();
}

void CControlBar::EndDrag(CPoint screenPoint, BOOL drop) {
    m_bDragging = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (!drop || !m_pDockSite) return;
    const UINT target = DropTarget(screenPoint);
    if (target == AFX_IDW_DOCKBAR_FLOAT) {
        // The bar keeps its place under the mouse.
        m_pDockSite->FloatControlBar(this, screenPoint - CSize(m_ptDragStart.x, m_ptDragStart.y));
        return;
    }
    if (!IsFloating() && m_pDockBar && static_cast<UINT>(m_pDockBar->GetDlgCtrlID()) == target) return;
    m_pDockSite->DockControlBar(this, target);
}
