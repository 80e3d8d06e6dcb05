// Dragging a control bar with the mouse: an outline follows the mouse (thick
// where a drop would float the bar, thin where it would dock it); a drop
// docks or floats the bar, Escape cancels.
#include <algorithm>

#include "platform/afx/afxext.h"
#include "platform/win_gdi.h"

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
constexpr int kThinOutline = 1;
constexpr int kThickOutline = 3;

// Inverts a frame `thickness` wide just inside `r`; a second call restores it.
void InvertFrame(HDC dc, const CRect& r, int thickness) {
    const int sideHeight = r.Height() - 2 * thickness;
    ::PatBlt(dc, r.left, r.top, r.Width(), thickness, DSTINVERT);
    ::PatBlt(dc, r.left, r.bottom - thickness, r.Width(), thickness, DSTINVERT);
    if (sideHeight <= 0) return;
    ::PatBlt(dc, r.left, r.top + thickness, thickness, sideHeight, DSTINVERT);
    ::PatBlt(dc, r.right - thickness, r.top + thickness, thickness, sideHeight, DSTINVERT);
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

// The outline of the bar after a drop at `screenPoint`: its size on the side
// it would dock on, or afloat, kept where the mouse holds it.
CRect CControlBar::DragRect(CPoint screenPoint, UINT target) {
    CSize size;
    if (target == AFX_IDW_DOCKBAR_FLOAT) {
        size = CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH) + CSize(2 * kThickOutline, 2 * kThickOutline);
    } else {
        const bool horz = target == AFX_IDW_DOCKBAR_TOP || target == AFX_IDW_DOCKBAR_BOTTOM;
        size = CalcDynamicLayout(-1, horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
    }
    // The grab point stays inside the outline when its shape changes.
    const CPoint grab(std::clamp<int>(m_ptDragStart.x, 0, std::max<int>(size.cx - 1, 0)),
                      std::clamp<int>(m_ptDragStart.y, 0, std::max<int>(size.cy - 1, 0)));
    const CPoint topLeft = screenPoint - CSize(grab.x, grab.y);
    return CRect(topLeft, size);
}

// Moves the outline to `screenRect` (empty: removes it). It is drawn over
// the dock site's whole window, inverted, so drawing it again erases it.
void CControlBar::ShowDragRect(const CRect& screenRect, int thickness) {
    if (!m_pDockSite || !m_pDockSite->m_hWnd) return;
    HWND host = m_pDockSite->m_hWnd;
    HDC dc = ::GetWindowDC(host);
    if (!dc) return;
    CRect window;
    ::GetWindowRect(host, window);
    const CSize toWindow(-window.left, -window.top);
    if (m_nDragOutline) InvertFrame(dc, m_rectDragShown + toWindow, m_nDragOutline);
    m_rectDragShown = screenRect;
    m_nDragOutline = screenRect.IsRectEmpty() ? 0 : thickness;
    if (m_nDragOutline) InvertFrame(dc, m_rectDragShown + toWindow, m_nDragOutline);
    ::ReleaseDC(host, dc);
}

void CControlBar::TrackDrag(CPoint screenPoint) {
    const UINT target = DropTarget(screenPoint);
    ShowDragRect(DragRect(screenPoint, target), target == AFX_IDW_DOCKBAR_FLOAT ? kThickOutline : kThinOutline);
}

void CControlBar::OnLButtonDown(UINT, CPoint point) {
    if (!m_dwDockStyle || !m_pDockSite) return;
    m_bDragging = TRUE;
    m_ptDragStart = point;
    ::SetCapture(m_hWnd);
    ClientToScreen(&point);
    TrackDrag(point);
}

void CControlBar::OnLButtonUp(UINT, CPoint point) {
    if (!m_bDragging) return;
    ClientToScreen(&point);
    EndDrag(point, TRUE);
}

void CControlBar::OnCancelMode() {
    CancelDrag();
    Default();
}

void CControlBar::CancelDrag() {
    if (m_bDragging) EndDrag(CPoint(), FALSE);
}

BOOL CControlBar::PreTranslateDragKey(const MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(::GetCapture()));
    if (!bar || !bar->m_bDragging) return FALSE;
    if (msg->wParam == VK_ESCAPE) bar->CancelDrag();
    return TRUE;  // keys do nothing else while a bar is dragged
}

void CControlBar::EndDrag(CPoint screenPoint, BOOL drop) {
    ShowDragRect(CRect(), 0);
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
