// ASmartButtBar: docking by its commands and menu, the remembered place,
// showing and hiding, the mode buttons and its own ways with the mouse.
#include "smart_butt_bar.h"

#include <algorithm>
#include <cstring>

#include "tool_tips.h"

#include "platform/win_commctrl.h"
#include "platform/win_menus.h"
#include "platform/win_resources.h"
#include "platform/win_system.h"
#include "neighbours.h"
#include "preferences.h"
#include "view_context.h"

namespace app {

// The class descends from COldToolBar in both maps, so a message without an entry here goes on to
// that class's map. The docking commands have no entry, because WindowProc takes them before the
// map is searched.
IMPLEMENT_DYNAMIC(ASmartButtBar, COldToolBar)

BEGIN_MESSAGE_MAP(ASmartButtBar, COldToolBar)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChangeMessage)
    ON_MESSAGE(WM_CLOSE, OnCloseMessage)
    ON_MESSAGE(WM_SIZE, OnSizeMessage)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// Keys of the two remembered strings: "1" or "0" for shown, and a name from kSides or "FLOAT" for
// the side. RestorePosition and SavePosition must agree on both.
constexpr int kPrefShown = 32710, kPrefSide = 32711;
constexpr UINT kDockingMenu = 26422;
constexpr int kDockingMenuHelpId = 2;
constexpr int kComboFontWeight = 700;
constexpr UINT kCmdFindRequest = 4401, kCmdFindRequestButton = 4435, kCmdFindAssistant = 4445,
               kCmdEscapeToChild = 3408;

struct SideCommand {
    const char* name;
    UINT command;
    DWORD align;
};
// In the order SavePosition tests the alignment bits.
constexpr SideCommand kSides[] = {
    {"LEFT", kCmdBarDockLeft, CBRS_ALIGN_LEFT},
    {"RIGHT", kCmdBarDockRight, CBRS_ALIGN_RIGHT},
    {"TOP", kCmdBarDockTop, CBRS_ALIGN_TOP},
    {"BOTTOM", kCmdBarDockBottom, CBRS_ALIGN_BOTTOM},
};

}  // namespace

ASmartButtBar::ASmartButtBar() { ToolBarFindCombo::ResetEditFlags(); }

// The tracker and the main tool bar setting hold plain pointers to this bar, so they are cleared
// first. The combo's window goes before its font, because WM_SETFONT does not hand the font over
// and the window could still draw with it.
ASmartButtBar::~ASmartButtBar() {
    ToolTipState& tips = ToolTipTracker();
    if (tips.lastBar == this) tips.lastBar = nullptr;
    if (MainToolBar() == this) SetMainToolBar(nullptr);
    if (m_pFindCombo && m_pFindCombo->m_hWnd) m_pFindCombo->DestroyWindow();
    m_pFindCombo.reset();
    if (m_pBubble) m_pBubble->Unregister();
    m_pBubble.reset();
    if (m_hLabelFont) ::DeleteObject(m_hLabelFont);
    if (m_hComboFont) ::DeleteObject(m_hComboFont);
}

BOOL ASmartButtBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!COldToolBar::Create(parent, style, id)) return FALSE;
    EnableToolTips(FALSE);
    return TRUE;
}

// Init runs once, with the handle the bar has at that moment, so the window must exist before the
// first call. Later calls return the same binding.
BubbleHelpBinding& ASmartButtBar::EnsureBubble() {
    if (!m_pBubble) {
        m_pBubble = std::make_unique<BubbleHelpBinding>();
        m_pBubble->Init(m_hWnd);
    }
    return *m_pBubble;
}

void ASmartButtBar::RefillFindCombo() {
    if (m_pFindCombo && m_pFindCombo->m_hWnd) m_pFindCombo->Refill();
}

// Returns true without a window, so a layout can be built before the bar is created. The
// rectangle's height is dropHeight rather than the slot's, since a combo box's height includes its
// drop-down list: a slot at top 3 with dropHeight 250 gives a window from 3 to 253.
bool ASmartButtBar::PlaceFindCombo(UINT id, const CRect& slot, int dropHeight, int imageHeight, bool reload) {
    if (!m_hWnd) return true;
    const CRect r(slot.left, slot.top, slot.right, slot.top + dropHeight);
    // A child kept from an earlier layout is reused. It has to be shown again, because BuildLayout
    // hides all children before it places a new layout.
    if (HWND existing = ::GetDlgItem(m_hWnd, static_cast<int>(id))) {
        if (reload) {
            ::MoveWindow(existing, r.left, r.top, r.Width(), r.Height(), TRUE);
        } else {
            ::SetWindowPos(existing, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        ::ShowWindow(existing, SW_SHOWNA);
        return true;
    }
    auto combo = std::make_unique<ToolBarFindCombo>();
    if (!combo->Create(this, r, id)) return false;
    // Made once and kept for later combos, so the first strip's height sets its size: a strip 16
    // high gives a font height of 13.
    if (!m_hComboFont) {
        char face[64] = {};
        ::LoadStringA(AfxGetResourceHandle(), kStrFontFace, face, sizeof face);
        m_hComboFont = ::CreateFontA(imageHeight - 3, 0, 0, 0, kComboFontWeight, 0, 0, 0, 0, 0, 0, 0,
                                     VARIABLE_PITCH | FF_SWISS, face);
    }
    combo->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hComboFont), TRUE);
    // The bar takes the combo only when it is complete. Messages the box sends during Create
    // therefore find m_pFindCombo still without it, which ComboMessage allows for.
    m_pFindCombo = std::move(combo);
    return true;
}

BOOL ASmartButtBar::PreTranslateMessage(MSG* msg) {
    if (m_dwStyle & (kBarStyleToolTips | kBarStyleFlyBy)) ToolTipTrack(*this, msg->message, msg->pt);
    return COldToolBar::PreTranslateMessage(msg);
}

// Only the tip timer goes further. The cursor is passed in screen coordinates, as msg->pt is in
// PreTranslateMessage, so ToolTipTrack gets one kind of point from both callers.
void ASmartButtBar::OnTimer(UINT_PTR id) {
    Default();
    if (id != kToolTipTimer) return;
    ToolTipTracker().tipsActive = true;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ToolTipTrack(*this, WM_TIMER, cursor);
}

// The find combo's notifications and item drawing.
LRESULT ASmartButtBar::ComboMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = false;
    ToolBarFindCombo* combo = m_pFindCombo.get();
    if (message == WM_COMMAND && LOWORD(wParam) == kFindComboId && combo) {
        *handled = true;
        if (HIWORD(wParam) == CBN_SELCHANGE) combo->OnSelChange();
        else if (HIWORD(wParam) == CBN_KILLFOCUS) combo->OnKillFocus();
        return 0;
    }
    if (message == WM_DRAWITEM && wParam == kFindComboId && combo) {
        *handled = true;
        combo->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (message == WM_MEASUREITEM && wParam == kFindComboId) {
        *handled = true;
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Asked while the box is being made, before it is the bar's.
        if (combo) combo->MeasureItem(item);
        else item->itemHeight = static_cast<UINT>(std::max(1, m_cyImage - 1));
        return TRUE;
    }
    return 0;
}

// The side starts as kCmdBarFloat and changes only on a match: "LEFT" becomes kCmdBarDockLeft,
// while "FLOAT" or an unknown name stays floating at (100, 100). The command is posted, so
// WindowProc carries it out when the queue is next read and not inside this call.
void ASmartButtBar::RestorePosition() {
    char shown[8] = {}, side[16] = {};
    PrefGetString(kPrefShown, "1", shown, sizeof shown);
    PrefGetString(kPrefSide, "TOP", side, sizeof side);
    UINT command = kCmdBarFloat;
    if (std::strcmp(shown, "1") != 0) {
        // This command flips the state instead of setting it, so it hides the bar only if the bar
        // is visible and a document is current when the message arrives.
        command = kCmdBarToggleVisible;
    } else {
        for (const SideCommand& s : kSides)
            if (std::strcmp(side, s.name) == 0) command = s.command;
        if (command == kCmdBarFloat) m_ptFloat = CPoint(100, 100);
    }
    PostMessage(WM_COMMAND, command, 0);
}

void ASmartButtBar::SavePosition() {
    PrefSetString(kPrefShown, IsWindowVisible() ? "1" : "0");
    // "FLOAT" matches no entry of kSides, and RestorePosition relies on that to float the bar
    // again. A docked bar saves the name of the first alignment bit found.
    const char* side = "FLOAT";
    if (!IsFloating())
        for (const SideCommand& s : kSides)
            if (m_dwStyle & s.align) {
                side = s.name;
                break;
            }
    PrefSetString(kPrefSide, side);
}

// The state is read before SetShown changes it, and the preference gets the opposite: a visible
// bar is hidden and "0" is kept. Without a current document neither the window nor the preference
// changes.
void ASmartButtBar::ToggleVisible() {
    if (!CurrentView().document) return;
    const bool visible = IsWindowVisible() != FALSE;
    SetShown(!visible);
    PrefSetString(kPrefShown, visible ? "0" : "1");
}

void ASmartButtBar::SetShown(bool shown) {
    const int show = shown ? SW_SHOWNA : SW_HIDE;
    // A floating bar sits in a small frame of its own, which must be shown or hidden with it or an
    // empty frame would stay on screen. A docked bar has the dock site lay itself out again, so
    // the space is given up or taken back.
    if (CWnd* floatingFrame = IsFloating() ? GetParentFrame() : nullptr) {
        floatingFrame->ShowWindow(show);
        ShowWindow(show);
    } else {
        ShowWindow(show);
        if (m_pDockSite) m_pDockSite->RecalcLayout();
    }
}

// Keeps the bar's screen corner before docking, so a later kCmdBarFloat puts it back there.
// Orientation is 1 for left and right and 0 for top and bottom; the float command turns 1 into
// CBRS_ALIGN_LEFT and 0 into CBRS_ALIGN_TOP, so the bar keeps its direction when it leaves the
// side.
void ASmartButtBar::Dock(UINT dockBar, int orientation) {
    CRect r;
    GetWindowRect(r);
    m_ptFloat = r.TopLeft();
    m_nOrientation = orientation;
    if (m_pDockSite) m_pDockSite->DockControlBar(this, dockBar);
}

// Turns each command into a mode and stops at the first that equals record->mode; 4401 and 4435
// both stand for mode 3. The rectangle is in the bar's client coordinates, so the bar's handle
// goes with it. When nothing matches, the record is left as it was.
int ASmartButtBar::GetModeButtonRect(ModeAnimation* record) const {
    for (int i = 0; i < GetCount(); ++i) {
        const Element& e = m_elements[static_cast<size_t>(i)];
        if (e.style & kToolSeparator) continue;
        int mode = -1;
        switch (e.id) {
        case 4321: mode = 1; break;
        case 4322: mode = 0; break;
        case 4401: case 4435: mode = 3; break;
        case 4403: mode = 4; break;
        case 4405: mode = 2; break;
        default: break;
        }
        // Commands without a mode keep -1, which differs from the modes 0 to 4 and so passes them
        // over.
        if (mode != record->mode) continue;
        CRect r;
        GetItemRect(i, r);
        record->rect = r;
        record->bar = m_hWnd;
        return 0;
    }
    return 4;
}

int ASmartButtBar::EntryLength(int index, bool horz) const {
    const Element& e = m_elements[static_cast<size_t>(index)];
    // For a control slot the image field holds a width in pixels, not a picture index; BuildLayout
    // stores it there.
    if (e.style & kToolControl) return horz ? e.image : m_cyButton;
    return COldToolBar::EntryLength(index, horz);
}

int ASmartButtBar::HitTest(CPoint point) const {
    const int i = COldToolBar::HitTest(point);
    return i >= 0 && (m_elements[static_cast<size_t>(i)].style & kToolControl) ? -1 : i;
}

// 4435 borrows the prompt of 4401, in step with SendButtonCommand, which sends it as 4401.
UINT ASmartButtBar::PromptFor(UINT id) const { return id == kCmdFindRequestButton ? kCmdFindRequest : id; }

void ASmartButtBar::SendButtonCommand(CWnd* owner, UINT id) {
    owner->PostMessage(WM_COMMAND, id == kCmdFindRequestButton ? kCmdFindRequest : id, 0);
    // The 4445 above is only posted, while this one is sent. The owner therefore handles 3408
    // first and meets 4445 when it next reads its queue.
    if (id == kCmdFindAssistant) owner->SendMessage(WM_COMMAND, kCmdEscapeToChild, 0);
}

// Moves the child windows to where their slots now lie, which changes with the bar's size and
// direction. A slot whose child does not exist is passed over. The child's height is the slot's
// stored width, the same value PlaceFindCombo gets as dropHeight.
void ASmartButtBar::PlaceControls() {
    if (!m_hWnd) return;
    for (int index : m_controlSlots) {
        const Element& e = m_elements[static_cast<size_t>(index)];
        HWND child = ::GetDlgItem(m_hWnd, static_cast<int>(e.id));
        if (!child) continue;
        CRect r;
        GetItemRect(index, r);
        ::MoveWindow(child, r.left, r.top, r.Width(), e.image, TRUE);
        ::ShowWindow(child, SW_SHOWNA);
    }
}

// Messages are offered in order to the tip text, the find combo and the docking commands, and what
// none of them takes goes to the base class.
LRESULT ASmartButtBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The tip text of a button: the string with the command's id.
    auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    // lParam is a notification structure only for WM_NOTIFY, so the message must be tested before
    // the pointer is followed.
    if (message == WM_NOTIFY && tip && tip->hdr.code == static_cast<UINT>(TTN_NEEDTEXTA)) {
        tip->szText[0] = '\0';
        // String ids have 16 bits; a larger idFrom would be cut to some other string's id, so it
        // gets an empty text instead.
        if (tip->hdr.idFrom <= 0xFFFF)
            ::LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(tip->hdr.idFrom), tip->szText, sizeof tip->szText);
        tip->lpszText = tip->szText;
        return 0;
    }
    bool handled = false;
    const LRESULT comboResult = ComboMessage(message, wParam, lParam, &handled);
    if (handled) return comboResult;
    // A high word of 0 marks a menu choice or a command posted by RestorePosition. Control
    // notifications with a code of their own are not docking commands.
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
        case kCmdBarToggleVisible: ToggleVisible(); return 0;
        case kCmdBarDockLeft: Dock(AFX_IDW_DOCKBAR_LEFT, 1); return 0;
        case kCmdBarDockRight: Dock(AFX_IDW_DOCKBAR_RIGHT, 1); return 0;
        case kCmdBarDockTop: Dock(AFX_IDW_DOCKBAR_TOP, 0); return 0;
        case kCmdBarDockBottom: Dock(AFX_IDW_DOCKBAR_BOTTOM, 0); return 0;
        case kCmdBarFloat:
            if (m_pDockSite)
                m_pDockSite->FloatControlBar(this, m_ptFloat, m_nOrientation == 1 ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP);
            return 0;
        default: break;
        }
    }
    return COldToolBar::WindowProc(message, wParam, lParam);
}

void ASmartButtBar::OnLButtonDown(UINT flags, CPoint point) {
    // The top-left corner of a floating bar belongs to its frame's caption.
    const int corner = ::GetSystemMetrics(SM_CYCAPTION) / 2;
    // With a caption 20 high the corner is 10, so presses with both x and y from 0 to 9 are
    // dropped on a floating bar. A docked bar takes them as usual.
    if (IsFloating() && point.x < corner && point.y < corner) return;
    COldToolBar::OnLButtonDown(flags, point);
}

void ASmartButtBar::OnMouseMove(UINT flags, CPoint point) {
    // Plain movement over the bar stops here; the base class sees the mouse only while a button is
    // held down or the bar is being dragged.
    if (m_iButtonCapture < 0 && !IsDragging()) return;
    COldToolBar::OnMouseMove(flags, point);
}

void ASmartButtBar::OnRButtonDown(UINT, CPoint point) {
    // The rectangles are tested directly because HitTest answers -1 for a control slot, and the
    // menu would then open over the combo. Separators are skipped, so a press on a gap does open
    // it.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_elements[static_cast<size_t>(i)].style & kToolSeparator) continue;
        CRect r;
        GetItemRect(i, r);
        if (r.PtInRect(point)) return;  // a button: no menu
    }
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCE(kDockingMenu));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu) ::DestroyMenu(menu);
        return;
    }
    // A side is checked only while the bar is docked, so a floating bar shows just the float entry
    // checked, whatever alignment bits its style still has.
    for (const SideCommand& s : kSides)
        ::CheckMenuItem(popup, s.command, MF_BYCOMMAND | ((m_dwStyle & s.align) && !IsFloating() ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(popup, kCmdBarFloat, MF_BYCOMMAND | (IsFloating() ? MF_CHECKED : MF_UNCHECKED));
    Neighbour().dialogs->StatusShowCommandHelp(kDockingMenuHelpId, "Action Bar Docking Menu");
    // The menu wants screen coordinates. Its choice comes back to this window as WM_COMMAND and is
    // carried out in WindowProc. The popup belongs to the loaded menu and is destroyed with it.
    ClientToScreen(&point);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

LRESULT ASmartButtBar::OnSysColorChangeMessage(WPARAM wParam, LPARAM lParam) {
    COldToolBar::OnSysColorChangeMessage(wParam, lParam);
    // No layout has this number, so even when there is no image well to rebuild now, the next
    // SelectForMode does not take the layout as current.
    m_nCurrentLayout = -666;
    if (m_hbmImageWell) ReloadLayout(static_cast<int>(ToolBarLayoutForMode(m_viewMode)));
    return 0;
}

// Closing hides the bar as the toggle command does. The message is not passed on, because the
// default handling would destroy the window.
LRESULT ASmartButtBar::OnCloseMessage(WPARAM, LPARAM) {
    ToggleVisible();
    return 0;
}

LRESULT ASmartButtBar::OnSizeMessage(WPARAM, LPARAM) {
    PlaceControls();
    return 0;
}

}  // namespace app
