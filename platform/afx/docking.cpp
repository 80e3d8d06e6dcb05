// Docking: dock bars on a frame's sides, floating frames, the layout of bars
// around the pane, and the saved bar arrangement.
#include <algorithm>
#include <cstdio>

#include "platform/afx/afxext.h"
#include "platform/win_menus.h"

// Docks control bars on the sides of a frame or floats them in small popup frames, and saves and
// restores that arrangement. A CDockBar holds the bars of one side, or of one floating frame, and
// lines them up in a single row or column. CFrameWnd moves bars between dock bars, and
// PlaceDockBars cuts each side's strip from the client area before the pane gets the rest. A bar's
// m_pDockBar and the dock's m_arrBars describe the same link, so both change together in
// DockControlBar and RemoveControlBar.
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNAMIC(CMiniDockFrameWnd, CFrameWnd)

namespace {
struct Side {
    UINT id;
    DWORD align;
};
// The order matters. Top and bottom are placed first and take the full width, so left and right
// get only the height between them. It is also the order in which a bar without a given dock looks
// for a side.
constexpr Side kSides[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
                           {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM},
                           {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
                           {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT}};

// Returns null if the side has no dock bar or if the id belongs to a window of another class.
CDockBar* DockBarOf(const CFrameWnd* frame, UINT id) {
    CWnd* wnd = CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, static_cast<int>(id)));
    return wnd && wnd->IsKindOf(RUNTIME_CLASS(CDockBar)) ? static_cast<CDockBar*>(wnd) : nullptr;
}

bool Horizontal(DWORD align) { return (align & CBRS_ORIENT_HORZ) != 0; }
}  // namespace

// --- CDockBar ---------------------------------------------------------------

BOOL CDockBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateBar(parent, style | WS_VISIBLE, id); }

CSize CDockBar::BarSize(CControlBar* bar, bool horz) const {
    // A floating bar keeps the row width it was last given.
    if (m_bFloating) return bar->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH);
    return bar->CalcFixedLayout(FALSE, horz);
}

int CDockBar::VisibleBarCount() const {
    return static_cast<int>(std::count_if(m_arrBars.begin(), m_arrBars.end(),
                                          [](CControlBar* b) { return b->m_hWnd && b->IsWindowVisible(); }));
}

// Adds up lengths along the row and takes the largest thickness across it: visible bars of 100 by
// 26 and 80 by 30 in a row need 180 by 30. Hidden bars take no space.
CSize CDockBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize size(0, 0);
    for (CControlBar* bar : m_arrBars) {
        if (!bar->m_hWnd || !bar->IsWindowVisible()) continue;
        CSize s = BarSize(bar, horz);
        if (horz || m_bFloating) {
            size.cx += s.cx;
            size.cy = std::max<LONG>(size.cy, s.cy);
        } else {
            size.cy += s.cy;
            size.cx = std::max<LONG>(size.cx, s.cx);
        }
    }
    // PlaceDockBars uses only the thickness, so the stretched length just has to be large. With no
    // visible bar the size stays zero and the side disappears.
    if (stretch && !m_bFloating && VisibleBarCount() > 0) (horz ? size.cx : size.cy) = 32767;
    return size;
}

void CDockBar::DockControlBar(CControlBar* bar) {
    // Leaves the old dock first, so a bar is never in two lists. Docking again on the same dock
    // moves the bar to the end of the row.
    if (bar->m_pDockBar) bar->m_pDockBar->RemoveControlBar(bar);
    m_arrBars.push_back(bar);
    bar->m_pDockBar = this;
    // The bar takes over the side's alignment; a floating dock counts as top, which keeps its bars
    // horizontal.
    const DWORD align = m_bFloating ? CBRS_ALIGN_TOP : (m_dwStyle & CBRS_ALIGN_ANY);
    bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | align;
    ::SetParent(bar->m_hWnd, m_hWnd);
    LayoutBars();
}

void CDockBar::RemoveControlBar(CControlBar* bar) {
    m_arrBars.erase(std::remove(m_arrBars.begin(), m_arrBars.end(), bar), m_arrBars.end());
    // Cleared only if it points here, so a bar that belongs to another dock keeps its link.
    if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
}

// Places the visible bars end to end without wrapping: after a bar 100 wide, the next one starts
// at 100.
void CDockBar::LayoutBars() {
    const bool horz = m_bFloating || Horizontal(m_dwStyle);
    int along = 0;
    for (CControlBar* bar : m_arrBars) {
        if (!bar->m_hWnd || !bar->IsWindowVisible()) continue;
        CSize s = BarSize(bar, horz);
        if (horz) bar->MoveWindow(along, 0, s.cx, s.cy);
        else bar->MoveWindow(0, along, s.cx, s.cy);
        along += horz ? s.cx : s.cy;
    }
}

// --- CMiniDockFrameWnd ------------------------------------------------------

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
    ON_MESSAGE(WM_ENTERSIZEMOVE, OnEnterSizeMove)
    ON_MESSAGE(WM_EXITSIZEMOVE, OnExitSizeMove)
END_MESSAGE_MAP()

BOOL CMiniDockFrameWnd::Create(CFrameWnd* owner, CPoint topLeft) {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
    // The 10 by 10 size is provisional; FitToBar sets the real one once a bar is docked.
    if (!CreateEx(WS_EX_TOOLWINDOW, nullptr, "", style, topLeft.x, topLeft.y, 10, 10, owner->m_hWnd, nullptr))
        return FALSE;
    m_pDockBar = new CDockBar(TRUE);
    if (!m_pDockBar->Create(this, 0, AFX_IDW_DOCKBAR_FLOAT)) {
        delete m_pDockBar;
        m_pDockBar = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CMiniDockFrameWnd::FitToBar() {
    if (!m_pDockBar) return;
    // Works from the inside out: the bars give the client size, and AdjustWindowRectEx adds
    // caption and borders. The top left corner stays where it is.
    CSize size = m_pDockBar->CalcFixedLayout(FALSE, TRUE);
    CRect r(0, 0, size.cx, size.cy);
    ::AdjustWindowRectEx(r, GetStyle(), FALSE, GetExStyle());
    CRect now;
    GetWindowRect(now);
    ::SetWindowPos(m_hWnd, nullptr, now.left, now.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    // Called directly because SetWindowPos sends no WM_SIZE when the size has not changed.
    RecalcLayout();
}

void CMiniDockFrameWnd::RecalcLayout(BOOL) {
    // There is nothing to arrange until Create has made the dock bar and its window.
    if (!m_pDockBar || !m_pDockBar->m_hWnd) return;
    CRect client;
    GetClientRect(client);
    // Only while the user drags the border does the client width become the bars' new row width.
    // At other times the bars decide the size of the frame.
    if (m_bSizing)
        for (CControlBar* bar : m_pDockBar->m_arrBars) bar->CalcDynamicLayout(client.Width(), LM_HORZ | LM_COMMIT);
    m_pDockBar->MoveWindow(client);
    m_pDockBar->LayoutBars();
}

LRESULT CMiniDockFrameWnd::OnEnterSizeMove(WPARAM, LPARAM) {
    m_bSizing = TRUE;
    return Default();
}

LRESULT CMiniDockFrameWnd::OnExitSizeMove(WPARAM, LPARAM) {
    // Cleared before FitToBar, whose RecalcLayout would otherwise commit the client width once
    // more.
    m_bSizing = FALSE;
    FitToBar();
    return Default();
}

// --- the frame's side -------------------------------------------------------

CFrameWnd::~CFrameWnd() {
    // The window system leaves a window's menu alone when the window goes.
    if (m_hMenuDefault && ::IsMenu(m_hMenuDefault)) ::DestroyMenu(m_hMenuDefault);
    // A bar that outlives the frame must not keep a pointer to it.
    for (POSITION p = m_listControlBars.GetHeadPosition(); p;)
        static_cast<CControlBar*>(m_listControlBars.GetNext(p))->m_pDockSite = nullptr;
}

void CFrameWnd::EnableDocking(DWORD dockStyle) {
    for (const Side& side : kSides) {
        // Sides that already have a dock bar are skipped, so a later call can add further sides.
        if (!(dockStyle & side.align) || DockBarOf(this, side.id)) continue;
        auto* dock = new CDockBar;
        if (!dock->Create(this, side.align, side.id)) delete dock;
    }
    RecalcLayout();
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT) {
    CDockBar* dock = nullptr;
    if (dockBarId) {
        dock = DockBarOf(this, dockBarId);
    } else {
        // With no id given, the first side that the bar allows and that has a dock bar is used.
        for (const Side& side : kSides)
            if ((bar->m_dwDockStyle & side.align) && (dock = DockBarOf(this, side.id))) break;
    }
    if (!dock) return;
    // Looked up now because docking overwrites m_pDockBar.
    CWnd* oldFrame = bar->m_pDockBar && bar->m_pDockBar->m_bFloating ? bar->m_pDockBar->GetParent() : nullptr;
    // Has to come before the floating frame is destroyed: it moves the bar's window out, which
    // would otherwise be destroyed along with its parent.
    dock->DockControlBar(bar);
    if (oldFrame) oldFrame->DestroyWindow();  // the emptied floating frame
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point, DWORD) {
    // A bar that already floats only has its frame moved; a second frame would leave the first one
    // empty.
    if (bar->IsFloating()) {
        ::SetWindowPos(bar->m_pDockBar->GetParent()->m_hWnd, nullptr, point.x, point.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    auto* mini = new CMiniDockFrameWnd;
    if (!mini->Create(this, point)) return;  // a failed frame deletes itself
    CString title;
    bar->GetWindowText(title);
    mini->SetWindowText(title);
    // Dock first, then fit, since the frame's size is computed from the bar it holds.
    mini->m_pDockBar->DockControlBar(bar);
    mini->FitToBar();
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    // The popup frame follows its bar, or hiding the bar would leave an empty frame on screen.
    if (bar->IsFloating()) {
        bar->m_pDockBar->GetParent()->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    }
    if (!delay) RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
    for (POSITION p = m_listControlBars.GetHeadPosition(); p;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(p));
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id) return bar;
    }
    return nullptr;
}

// Takes the free area in client and leaves in it what the dock bars did not use.
void CFrameWnd::PlaceDockBars(CRect& client) {
    for (const Side& side : kSides) {
        CDockBar* dock = DockBarOf(this, side.id);
        if (!dock) continue;
        const bool horz = Horizontal(side.align);
        CSize size = dock->CalcFixedLayout(TRUE, horz);
        CRect r = client;
        switch (side.align) {
        // Moves the edge of the free area and ends the strip there: with client.top at 0 and a
        // dock 30 high, both r.bottom and client.top become 30. The other cases do the same for
        // their edges.
        case CBRS_ALIGN_TOP: r.bottom = client.top += size.cy; break;
        case CBRS_ALIGN_BOTTOM: r.top = client.bottom -= size.cy; break;
        case CBRS_ALIGN_LEFT: r.right = client.left += size.cx; break;
        default: r.left = client.right -= size.cx; break;
        }
        dock->MoveWindow(r);
        dock->LayoutBars();
    }
}

// Floating bars sit in popup frames, not among this frame's child windows, so the update message
// is passed on to them here.
void CFrameWnd::UpdateFloatingBars() {
    for (POSITION p = m_listControlBars.GetHeadPosition(); p;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(p));
        if (bar->m_hWnd && bar->IsFloating()) bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    }
}

// --- saved arrangement ------------------------------------------------------

namespace {
// Builds the section name for one bar: "Main" and 2 give "Main-Bar2".
CString BarSection(LPCSTR profileName, int index) {
    CString section;
    section.Format("%s-Bar%d", profileName, index);
    return section;
}
}  // namespace

void CFrameWnd::SaveBarState(LPCSTR profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    int index = 0;
    // The index is only the bar's place in the list. The bar itself is recognised by the stored
    // BarID, so the list order may differ when loading.
    for (POSITION p = m_listControlBars.GetHeadPosition(); p; ++index) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(p));
        const CString section = BarSection(profileName, index);
        app->WriteProfileInt(section, "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(section, "Visible", bar->IsWindowVisible() ? 1 : 0);
        app->WriteProfileInt(section, "Floating", bar->IsFloating() ? 1 : 0);
        if (bar->IsFloating()) {
            CRect r;
            bar->m_pDockBar->GetParent()->GetWindowRect(r);
            app->WriteProfileInt(section, "XPos", r.left);
            app->WriteProfileInt(section, "YPos", r.top);
        } else {
            // A bar outside any dock bar stores 0, which LoadBarState takes as "leave it where it
            // is".
            app->WriteProfileInt(section, "DockingBarID", bar->m_pDockBar ? bar->m_pDockBar->GetDlgCtrlID() : 0);
        }
    }
    CString summary;
    summary.Format("%s-Summary", profileName);
    app->WriteProfileInt(summary, "Bars", index);
}

void CFrameWnd::LoadBarState(LPCSTR profileName) {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    CString summary;
    summary.Format("%s-Summary", profileName);
    // Without a saved summary the count is 0 and the present arrangement stays.
    const int count = static_cast<int>(app->GetProfileInt(summary, "Bars", 0));
    for (int index = 0; index < count; ++index) {
        const CString section = BarSection(profileName, index);
        CControlBar* bar = GetControlBar(app->GetProfileInt(section, "BarID", 0));
        if (!bar) continue;  // a bar the program no longer makes
        if (app->GetProfileInt(section, "Floating", 0)) {
            FloatControlBar(bar, CPoint(static_cast<int>(app->GetProfileInt(section, "XPos", 0)),
                                        static_cast<int>(app->GetProfileInt(section, "YPos", 0))));
        } else if (UINT dockId = app->GetProfileInt(section, "DockingBarID", 0)) {
            DockControlBar(bar, dockId);
        }
        // Delayed, because the single RecalcLayout after the loop covers the bars restored here.
        ShowControlBar(bar, app->GetProfileInt(section, "Visible", 1) != 0, TRUE);
    }
    RecalcLayout();
}
