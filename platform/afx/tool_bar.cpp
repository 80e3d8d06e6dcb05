// CToolBar: buttons by command id, their layout, clicks and update states.
#include "platform/afx/afxext.h"

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {
// Applies an update handler's answer to one button's style bits.
class ToolCmdUI : public CCmdUI {
public:
    explicit ToolCmdUI(CToolBar* bar) : m_bar(bar) {}
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        Apply(on ? 0 : TBBS_DISABLED, TBBS_DISABLED);
    }
    void SetCheck(int check) override {
        Apply(check == 1 ? TBBS_CHECKED : check == 2 ? TBBS_INDETERMINATE : 0, TBBS_CHECKED | TBBS_INDETERMINATE);
    }
    void SetText(LPCSTR) override {}

private:
    void Apply(UINT bits, UINT mask) {
        UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex));
        UINT changed = (style & ~mask) | bits;
        if (changed != style) m_bar->SetButtonStyle(static_cast<int>(m_nIndex), changed);
    }
    CToolBar* m_bar;
};
}  // namespace

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateBar(parent, style, id); }

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    m_elements.clear();
    for (int i = 0; i < count; ++i) {
        UINT id = ids ? ids[i] : 0;
        m_elements.push_back({id, id == ID_SEPARATOR ? static_cast<UINT>(TBBS_SEPARATOR) : TBBS_BUTTON});
    }
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    m_sizeButton = button;
    m_sizeImage = image;
}

UINT CToolBar::GetItemID(int index) const { return m_elements.at(static_cast<size_t>(index)).id; }

int CToolBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].id == id && !(m_elements[i].style & TBBS_SEPARATOR)) return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetButtonStyle(int index) const { return m_elements.at(static_cast<size_t>(index)).style; }

void CToolBar::SetButtonStyle(int index, UINT style) {
    m_elements.at(static_cast<size_t>(index)).style = style;
    if (m_hWnd) {
        CRect r;
        GetItemRect(index, r);
        ::InvalidateRect(m_hWnd, r, TRUE);
    }
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
    const bool horz = IsHorizontal() || IsFloating();
    int along = horz ? m_cxLeftBorder : m_cyTopBorder;
    for (int i = 0; i < index; ++i)
        along += (m_elements.at(static_cast<size_t>(i)).style & TBBS_SEPARATOR)
                     ? kSeparatorWidth
                     : (horz ? m_sizeButton.cx : m_sizeButton.cy);
    const bool separator = GetButtonStyle(index) & TBBS_SEPARATOR;
    const int length = separator ? kSeparatorWidth : (horz ? m_sizeButton.cx : m_sizeButton.cy);
    *rect = horz ? CRect(along, m_cyTopBorder, along + length, m_cyTopBorder + m_sizeButton.cy)
                 : CRect(m_cxLeftBorder, along, m_cxLeftBorder + m_sizeButton.cx, along + length);
}

CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    int length = 0;
    for (const Element& e : m_elements)
        length += (e.style & TBBS_SEPARATOR) ? kSeparatorWidth : (horz ? m_sizeButton.cx : m_sizeButton.cy);
    CSize size = horz ? CSize(m_cxLeftBorder + length + m_cxRightBorder,
                              m_cyTopBorder + m_sizeButton.cy + m_cyBottomBorder)
                      : CSize(m_cxLeftBorder + m_sizeButton.cx + m_cxRightBorder,
                              m_cyTopBorder + length + m_cyBottomBorder);
    if (stretch) (horz ? size.cx : size.cy) = 32767;
    return size;
}

CSize CToolBar::CalcDynamicLayout(int, DWORD mode) {
    const BOOL horz = (mode & LM_VERTDOCK) ? FALSE : (mode & LM_HORZDOCK) ? TRUE : (mode & LM_HORZ) != 0;
    return CalcFixedLayout((mode & LM_STRETCH) != 0, horz);
}

void CToolBar::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    const COLORREF light = afxData.clrBtnHilite, dark = afxData.clrBtnShadow;
    for (int i = 0; i < GetCount(); ++i) {
        const UINT style = GetButtonStyle(i);
        if (style & TBBS_SEPARATOR) continue;
        CRect r;
        GetItemRect(i, r);
        const bool down = style & (TBBS_CHECKED | TBBS_PRESSED);
        dc->Draw3dRect(&r, down ? dark : light, down ? light : dark);
        if (style & TBBS_DISABLED) {
            r.DeflateRect(4, 4);
            dc->Draw3dRect(&r, dark, dark);
        }
    }
}

int CToolBar::HitTest(CPoint point) const {
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, r);
        if (r.PtInRect(point)) return (GetButtonStyle(i) & (TBBS_SEPARATOR | TBBS_DISABLED)) ? -1 : i;
    }
    return -1;
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
    m_iButtonCapture = HitTest(point);
    if (m_iButtonCapture < 0) return;
    SetButtonStyle(m_iButtonCapture, GetButtonStyle(m_iButtonCapture) | TBBS_PRESSED);
    ::SetCapture(m_hWnd);
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
    const int pressed = m_iButtonCapture;
    m_iButtonCapture = -1;
    if (pressed < 0) return;
    ::ReleaseCapture();
    SetButtonStyle(pressed, GetButtonStyle(pressed) & ~TBBS_PRESSED);
    if (HitTest(point) != pressed) return;  // released elsewhere: no command
    CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
    if (target) target->SendMessage(WM_COMMAND, GetItemID(pressed), 0);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    ToolCmdUI ui(this);
    ui.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        if (GetButtonStyle(i) & TBBS_SEPARATOR) continue;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nID = GetItemID(i);
        ui.DoUpdate(target, disableIfNoHandler);
    }
}
