// COldToolBar: buttons, their places along the bar, hit testing, the click
// state machine and the command-update routing.
#include "old_tool_bar.h"

#include <algorithm>

#include "platform/afx/afxres.h"
#include "platform/win_commctrl.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"

namespace app {

IMPLEMENT_DYNAMIC(COldToolBar, CControlBar)

BEGIN_MESSAGE_MAP(COldToolBar, CControlBar)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_MESSAGE(WM_CANCELMODE, OnCancelModeMessage)
    ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChangeMessage)
END_MESSAGE_MAP()

namespace {

// The bar's standard id, and the bar style that hides it while an OLE
// object is active in place.
constexpr UINT kStandardToolBarId = 0xE800;
constexpr DWORD kHideInPlace = 0x0008;

// Applies an update handler's answer to one button's style word.
class ToolCmdUI : public CCmdUI {
public:
    explicit ToolCmdUI(COldToolBar* bar) : bar_(bar) {}
    // Setting m_bEnableChanged tells the class library's update routing that a handler has decided
    // the state, so its automatic disabling of commands without a handler does not override the
    // answer.
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        const int i = static_cast<int>(m_nIndex);
        const UINT style = bar_->GetButtonStyle(i) & ~kToolDisabled;
        bar_->SetButtonStyle(i, on ? style : style | kToolDisabled);
    }
    // Any SetCheck call also turns the button into a check box, which is what later makes
    // OnLButtonUp toggle it. Both state bits are cleared first, so checked and indeterminate are
    // not set together here: 1 sets checked, 2 sets indeterminate, and other values leave both
    // off.
    void SetCheck(int check) override {
        const int i = static_cast<int>(m_nIndex);
        UINT style = (bar_->GetButtonStyle(i) | kToolCheckBox) & ~(kToolChecked | kToolIndeterminate);
        if (check == 1) style |= kToolChecked;
        else if (check == 2) style |= kToolIndeterminate;
        bar_->SetButtonStyle(i, style);
    }
    // Buttons show only an image, so text from an update handler is dropped.
    void SetText(LPCSTR) override {}

private:
    COldToolBar* bar_;
};

}  // namespace

// A shared border of 1 makes neighbours overlap by one pixel, so that their frame lines coincide.
// Three buttons then take 24 * 3 - 2 = 70 pixels, against 23 * 3 = 69 without overlap on the win4
// look.
COldToolBar::COldToolBar() {
    const bool win4 = afxData.bWin4 != FALSE;
    m_cxButton = win4 ? 23 : 24;
    m_cyButton = 22;
    m_cxSharedBorder = m_cySharedBorder = win4 ? 0 : 1;
    m_cxDefaultGap = win4 ? 8 : 6;
    m_cyTopBorder = m_cyBottomBorder = 3;
}

COldToolBar::~COldToolBar() {
    if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
}

BOOL COldToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (id == kStandardToolBarId) style |= kHideInPlace;
    return CreateBar(parent, style, id);
}

void COldToolBar::SetSizes(SIZE button, SIZE image) {
    m_cxButton = button.cx;
    m_cyButton = button.cy;
    m_cxImage = image.cx;
    m_cyImage = image.cy;
    if (m_hWnd) Invalidate(TRUE);
}

BOOL COldToolBar::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }

// The old image well goes first, so a failed load leaves the bar without images. The module and
// resource handles are kept because OnSysColorChangeMessage builds the well again from them.
BOOL COldToolBar::LoadBitmap(LPCSTR name) {
    if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
    m_hbmImageWell = nullptr;
    m_hInstImageWell = AfxGetResourceHandle();
    m_hRsrcImageWell = m_hInstImageWell ? ::FindResourceA(m_hInstImageWell, name, RT_BITMAP) : nullptr;
    if (!m_hRsrcImageWell) return FALSE;
    m_hbmImageWell = LoadSysColorBitmap(m_hInstImageWell, m_hRsrcImageWell);
    return m_hbmImageWell != nullptr;
}

// Replaces the whole set of buttons; null entries give an empty bar. This may run while a command
// is being handled, which is why OnLButtonUp checks its index again afterwards.
void COldToolBar::SetButtons(const ToolButtonEntry* entries, int count) {
    m_elements.clear();
    for (int i = 0; entries && i < count; ++i) m_elements.push_back({entries[i].id, entries[i].style, entries[i].image});
    if (m_hWnd) Invalidate(TRUE);
}

UINT COldToolBar::GetButtonStyle(int index) const { return m_elements.at(static_cast<size_t>(index)).style; }

void COldToolBar::SetButtonStyle(int index, UINT style) {
    Element& e = m_elements.at(static_cast<size_t>(index));
    // The old style is kept for comparison because the new one is stored even when no repaint
    // follows. DrawButton returns early for a pressed button, so changes to its other state bits
    // would not show while it is held.
    const UINT old = e.style;
    if (old == style) return;
    e.style = style;
    // A button held down needs no repaint while it stays down.
    if ((old & kToolPressed) && (style & kToolPressed)) return;
    InvalidateButton(index);
}

void COldToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    const Element& e = m_elements.at(static_cast<size_t>(index));
    id = e.id;
    style = e.style;
    image = e.image;
}

void COldToolBar::InvalidateButton(int index) {
    if (!m_hWnd) return;
    CRect r;
    GetItemRect(index, r);
    ::InvalidateRect(m_hWnd, r, FALSE);
}

CWnd* COldToolBar::Owner() const {
    if (m_pDockSite) return m_pDockSite;
    return GetParentFrame();
}

// Runs the command-update routing for a single button at once, without waiting for the next pass
// over the whole bar. The answer comes back through ToolCmdUI, which writes the button's style
// word before DoUpdate returns.
void COldToolBar::UpdateButton(int index) {
    CWnd* owner = Owner();
    // The cast needs a real frame window, so a dock site of another class is passed over in favour
    // of the parent frame.
    auto* target = owner && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(owner) : GetParentFrame();
    if (!target) return;
    ToolCmdUI ui(this);
    ui.m_nIndex = static_cast<UINT>(index);
    ui.m_nIndexMax = static_cast<UINT>(GetCount());
    ui.m_nID = m_elements.at(static_cast<size_t>(index)).id;
    ui.DoUpdate(target, target->m_bAutoMenuEnable);
}

// --- layout -----------------------------------------------------------------

CRect COldToolBar::InsideRect() const {
    CRect r;
    if (m_hWnd) GetClientRect(r);
    r.left += m_cxLeftBorder;
    r.top += m_cyTopBorder;
    r.right -= m_cxRightBorder;
    r.bottom -= m_cyBottomBorder;
    return r;
}

// Every place along the bar is derived from this length, so an override changes drawing, hit
// testing and the bar's size together.
int COldToolBar::EntryLength(int index, bool horz) const {
    const Element& e = m_elements[static_cast<size_t>(index)];
    if (e.style & kToolSeparator) return e.image;
    return horz ? m_cxButton : m_cyButton;
}

// Sent, not posted, so the command has been handled by the time this returns and OnLButtonUp can
// then ask for the button's new state. A zero high word and a zero lParam give it the form of a
// menu command.
void COldToolBar::SendButtonCommand(CWnd* owner, UINT id) { owner->SendMessage(WM_COMMAND, id, 0); }

void COldToolBar::GetItemRect(int index, LPRECT rect) const {
    const CRect inside = InsideRect();
    const bool horz = Horizontal();
    const int shared = horz ? m_cxSharedBorder : m_cySharedBorder;
    int at = horz ? inside.left : inside.top;
    // Each earlier entry advances the position by its length less the shared border. After a
    // 24-pixel button and an 8-pixel separator with a shared border of 1, the third entry starts
    // at 23 + 7 = 30 pixels from the inside edge. HitTest must step in the same way.
    for (int i = 0; i < index; ++i) at += EntryLength(i, horz) - shared;
    const int length = EntryLength(index, horz);
    if (horz) *rect = CRect(at, inside.top, at + length, inside.top + m_cyButton);
    else *rect = CRect(inside.left, at, inside.left + m_cxButton, at + length);
}

int COldToolBar::HitTest(CPoint point) const {
    const CRect inside = InsideRect();
    const bool horz = Horizontal();
    const int across = horz ? point.y - inside.top : point.x - inside.left;
    if (across < 0 || across >= (horz ? m_cyButton : m_cxButton)) return -1;
    const int along = horz ? point.x : point.y;
    const int shared = horz ? m_cxSharedBorder : m_cySharedBorder;
    int at = horz ? inside.left : inside.top;
    for (int i = 0; i < GetCount() && at <= along; ++i) {
        const int length = EntryLength(i, horz);
        // The pixel that two buttons share belongs to the earlier one: with 24-pixel buttons from
        // 0 and a shared border of 1, the second starts at 23, but a point at 23 still hits the
        // first since 0 + 24 > 23. Separators are stepped over, so a point on one normally ends as
        // -1.
        if (!(m_elements[static_cast<size_t>(i)].style & kToolSeparator) && at + length > along) return i;
        at += length - shared;
    }
    return -1;
}

CSize COldToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // The base class supplies the length of a stretched bar; only the thickness is replaced in
    // that case.
    CSize size = CControlBar::CalcFixedLayout(stretch, horz);
    const CSize borders(m_cxLeftBorder + m_cxRightBorder, m_cyTopBorder + m_cyBottomBorder);
    if (!stretch) {
        const int shared = horz ? m_cxSharedBorder : m_cySharedBorder;
        // Starting with one shared border makes up for the last entry, which has no neighbour to
        // overlap: three 24-pixel buttons with a border of 1 give 1 + 3 * 23 = 70.
        int length = shared;
        for (int i = 0; i < GetCount(); ++i) length += EntryLength(i, horz != FALSE) - shared;
        (horz ? size.cx : size.cy) = length + (horz ? borders.cx : borders.cy);
    }
    (horz ? size.cy : size.cx) = (horz ? m_cyButton + borders.cy : m_cxButton + borders.cx);
    return size;
}

INT_PTR COldToolBar::OnToolHitTest(CPoint point, TOOLINFOA* info) const {
    // Child windows on the bar take precedence over the drawn buttons beneath them.
    const INT_PTR child = CControlBar::OnToolHitTest(point, info);
    if (child != -1) return child;
    const int i = HitTest(point);
    if (i < 0) return -1;
    const UINT id = m_elements[static_cast<size_t>(i)].id;
    if (info) {
        CRect r;
        GetItemRect(i, r);
        info->hwnd = m_hWnd;
        info->uId = id;
        info->rect = r;
        // The callback value makes the tooltip control ask for its text when it is about to show,
        // so no string has to be kept here.
        info->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return id;
}

void COldToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    ToolCmdUI ui(this);
    ui.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        if (m_elements[static_cast<size_t>(i)].style & kToolSeparator) continue;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nID = m_elements[static_cast<size_t>(i)].id;
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

// --- mouse ------------------------------------------------------------------

void COldToolBar::OnLButtonDown(UINT flags, CPoint point) {
    // m_iButtonCapture carries the press through the move, release and cancel handlers; while it
    // is negative, mouse messages go to the base class.
    m_iButtonCapture = HitTest(point);
    if (m_iButtonCapture < 0) {
        CControlBar::OnLButtonDown(flags, point);  // a separator or the border: drag the bar
        return;
    }
    // The stored state may date from the last update pass, so the frame is asked again before the
    // disabled bit decides whether the press counts.
    UpdateButton(m_iButtonCapture);
    const Element& e = m_elements[static_cast<size_t>(m_iButtonCapture)];
    if (e.style & kToolDisabled) {
        // Forgetting the button here makes the following move and release go to the base class, as
        // no press was started.
        m_iButtonCapture = -1;
        return;
    }
    SetButtonStyle(m_iButtonCapture, e.style | kToolPressed);
    UpdateWindow();
    ::SetCapture(m_hWnd);
    if (CWnd* owner = Owner()) owner->SendMessage(kMsgSetMessageString, PromptFor(e.id));
}

void COldToolBar::OnMouseMove(UINT flags, CPoint point) {
    if (m_iButtonCapture < 0) {
        CControlBar::OnMouseMove(flags, point);
        return;
    }
    const int captured = m_iButtonCapture;
    UINT style = GetButtonStyle(captured);
    // The mouse capture has gone to another window, so the press ends without a command: the
    // button is raised and the idle prompt comes back.
    if (::GetCapture() != m_hWnd) {
        m_iButtonCapture = -1;
        style &= ~kToolPressed;
        if (CWnd* owner = Owner()) owner->SendMessage(kMsgSetMessageString, kIdlePromptString);
    } else if (HitTest(point) == captured) {
        style |= kToolPressed;
    } else {
        // Off the button it is only shown raised. m_iButtonCapture stays set, so moving back over
        // it presses it again.
        style &= ~kToolPressed;
    }
    SetButtonStyle(captured, style);
    UpdateWindow();
}

void COldToolBar::OnLButtonUp(UINT flags, CPoint point) {
    if (m_iButtonCapture < 0) {
        CControlBar::OnLButtonUp(flags, point);
        return;
    }
    const int captured = m_iButtonCapture;
    UINT style = GetButtonStyle(captured) & ~kToolPressed;
    // Zero means that no command is sent, which is the result when the capture was lost, the
    // release was elsewhere or the button is disabled.
    UINT command = 0;
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        if (HitTest(point) == captured) {
            m_elements[static_cast<size_t>(captured)].style = style;
            UpdateButton(captured);
            // Read again because the update handler may just have changed the enabled or check
            // bits.
            style = GetButtonStyle(captured) & ~kToolPressed;
            if (!(style & kToolDisabled)) {
                command = m_elements[static_cast<size_t>(captured)].id;
                if (style & kToolCheckBox) {
                    // An indeterminate box set by SetCheck has no checked bit, so clearing
                    // indeterminate and then flipping checked makes a click turn it on.
                    if (style & kToolIndeterminate) style &= ~(kToolIndeterminate | kToolPressed);
                    style ^= kToolChecked;
                }
            }
        }
    }
    CWnd* owner = Owner();
    if (owner) owner->SendMessage(kMsgSetMessageString, kIdlePromptString);
    // The press ends before the command goes out, because a handler may run its own message loop,
    // for instance for a dialog, and mouse messages arriving there must not find a button still
    // held.
    m_iButtonCapture = -1;
    if (command && owner) SendButtonCommand(owner, command);
    // The command may have called SetButtons with fewer entries, so the index is checked again
    // before use.
    if (captured < GetCount()) {
        SetButtonStyle(captured, style);
        // The flipped check bit is only provisional; the frame's handler now has the last word on
        // it.
        UpdateButton(captured);
    }
    UpdateWindow();
}

LRESULT COldToolBar::OnCancelModeMessage(WPARAM, LPARAM) {
    CControlBar::OnCancelMode();
    if (m_iButtonCapture >= 0) {
        SetButtonStyle(m_iButtonCapture, GetButtonStyle(m_iButtonCapture) & ~kToolPressed);
        // Only the bar's own capture is released; one that another window has taken since is left
        // alone.
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        m_iButtonCapture = -1;
    }
    return 0;
}

}  // namespace app
