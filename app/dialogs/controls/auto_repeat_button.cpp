/*
 * Runs a button whose two diagonal halves repeat its command while held down. A press chooses the
 * half from the mouse position, repaints and starts a timer; each tick sends WM_COMMAND to the
 * parent and shortens the interval until the fastest rate, and the release stops the timer and
 * shows the idle state. The parent can learn which half is meant from SpinButtonGetState, which
 * reads the glyph id kept from the last press. Painting depends on the shown glyph id, so the
 * handlers set that id before they repaint.
 */
#include "auto_repeat_button.h"

#include "control_drawing.h"
#include "platform/win_gdi.h"

BEGIN_MESSAGE_MAP(AAutoRepeatButton, CButton)
    ON_MESSAGE(WM_LBUTTONDOWN, OnPress)
    ON_MESSAGE(WM_LBUTTONUP, OnRelease)
    ON_MESSAGE(WM_TIMER, OnTick)
    ON_MESSAGE(WM_PAINT, OnPaintButton)
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kRepeatTimer = 1;
// In milliseconds. The waits run 300, 250, 200, 150, 100 and then 50 for as long as the button is
// held.
constexpr UINT kFirstInterval = 300, kStep = 50, kFastest = 50;
const COLORREF kFace = RGB(192, 192, 192);

// With no callback given, the ticks arrive as WM_TIMER messages, which OnTick handles.
UINT_PTR SystemSetTimer(HWND w, UINT_PTR id, UINT elapse) { return ::SetTimer(w, id, elapse, nullptr); }
BOOL SystemKillTimer(HWND w, UINT_PTR id) { return ::KillTimer(w, id); }

// A missing bitmap reports 0 by 0, which makes the paint code skip it.
SIZE CBitmapSize(const CBitmap& bitmap) {
    BITMAP info{};
    if (!bitmap.m_hObject || !bitmap.GetBitmap(&info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

void Blit(HDC dc, const CBitmap& bitmap, int x, int y, SIZE size) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(bitmap));
    BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}
}  // namespace

RepeatTimerCalls& AutoRepeatTimerCalls() {
    // Callers get the table itself, so a replaced entry takes effect for every button's next timer
    // call.
    static RepeatTimerCalls calls{&SystemSetTimer, &SystemKillTimer};
    return calls;
}

// PostNcDestroy does nothing, so the object outlives its window and its holder must delete it.
// Deleting it also stops a running timer and destroys the window.
AAutoRepeatButton::~AAutoRepeatButton() {
    if (m_nTimer && m_hWnd) AutoRepeatTimerCalls().kill(m_hWnd, m_nTimer);
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL AAutoRepeatButton::SetBitmaps(UINT idle, UINT first, UINT second) {
    m_nIdleBitmap = idle;
    m_nFirstBitmap = first;
    m_nSecondBitmap = second;
    m_nShownBitmap = idle;
    // A CBitmap must be empty before it loads again, so the old glyphs go first and the method can
    // be called repeatedly.
    m_bmIdle.DeleteObject();
    m_bmFirst.DeleteObject();
    m_bmSecond.DeleteObject();
    BOOL ok = m_bmIdle.LoadBitmap(idle);
    // Id 0 means the half has no glyph. The load stands before `&& ok` so that it is tried even
    // after an earlier failure.
    if (first) ok = m_bmFirst.LoadBitmap(first) && ok;
    if (second) ok = m_bmSecond.LoadBitmap(second) && ok;
    return ok;
}

void AAutoRepeatButton::RepaintNow() {
    Invalidate(TRUE);
    UpdateWindow();
}

LRESULT AAutoRepeatButton::OnPress(WPARAM, LPARAM lParam) {
    RECT client{};
    GetClientRect(&client);
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    // Splits along the diagonal from bottom left to top right. In a 20 by 20 button, (5, 5) sums
    // to 10 and hits the first half, (15, 12) sums to 27 and hits the second; a sum of exactly 20
    // is still the first.
    const UINT half = x + y > client.right ? m_nSecondBitmap : m_nFirstBitmap;
    m_nPressedBitmap = half;
    m_nShownBitmap = half;
    // The ids are set before the standard handling, so a paint it causes already shows the half
    // sunken.
    const LRESULT result = Default();
    RepaintNow();
    if (!m_nTimer) {
        m_nInterval = kFirstInterval;
        m_nTimer = AutoRepeatTimerCalls().set(m_hWnd, kRepeatTimer, m_nInterval);
    }
    return result;
}

LRESULT AAutoRepeatButton::OnRelease(WPARAM, LPARAM) {
    if (m_nTimer && AutoRepeatTimerCalls().kill(m_hWnd, m_nTimer)) m_nTimer = 0;
    m_nShownBitmap = m_nIdleBitmap;
    const LRESULT result = Default();
    // The standard release handling can send the parent a click, and the parent may destroy the
    // window in response.
    if (m_hWnd) RepaintNow();
    return result;
}

LRESULT AAutoRepeatButton::OnTick(WPARAM wParam, LPARAM) {
    if (!m_nTimer || wParam != m_nTimer) return Default();
    // The handle is copied because the parent's command handler may destroy or delete the button;
    // after that no member may be read.
    HWND self = m_hWnd;
    ::SendMessageA(::GetParent(self), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(self));
    if (!::IsWindow(self)) return 0;  // the parent removed the button
    // The timer is tested again, since the button may have been released while the command ran.
    // Setting a timer with the same id replaces the running one, so only the interval changes.
    if (m_nTimer && m_nInterval > kFastest) {
        m_nInterval -= kStep;
        m_nTimer = AutoRepeatTimerCalls().set(m_hWnd, kRepeatTimer, m_nInterval);
    }
    return 0;
}

LRESULT AAutoRepeatButton::OnPaintButton(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT r{};
    GetClientRect(&r);
    const int w = r.right, h = r.bottom;
    HBRUSH face = CreateSolidBrush(kFace);
    FillRect(dc, &r, face);
    DeleteObject(face);
    FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // A half is sunken while its glyph id is the shown one; the idle id never counts as pressed,
    // even if a half uses the same glyph.
    const bool firstDown = m_nShownBitmap == m_nFirstBitmap && m_nShownBitmap != m_nIdleBitmap;
    const bool secondDown = m_nShownBitmap == m_nSecondBitmap && m_nShownBitmap != m_nIdleBitmap;
    const SIZE first = CBitmapSize(m_bmFirst), second = CBitmapSize(m_bmSecond);
    // A glyph is drawn only if its width and height together are less than the button's width, so
    // that it stays in its triangle: in a button 16 wide, 6 by 6 fits and 8 by 8 does not. A
    // pressed glyph moves one pixel right and down.
    if (first.cx + first.cy < w && first.cx > 0) Blit(dc, m_bmFirst, firstDown ? 1 : 0, firstDown ? 1 : 0, first);
    if (second.cx + second.cy < w && second.cx > 0)
        Blit(dc, m_bmSecond, w - second.cx + (secondDown ? 1 : 0), h - second.cy + (secondDown ? 1 : 0), second);

    const COLORREF white = RGB(255, 255, 255), shadow = GetSysColor(COLOR_BTNSHADOW), btnFace = GetSysColor(COLOR_BTNFACE);
    // Inside a 1-pixel inset: the first half's top and left edges and the
    // diagonal beside it, then the second half's bottom and right edges.
    dlgctl::PenLine(dc, firstDown ? shadow : white, 1, h - 3, 1, 1);
    dlgctl::PenLine(dc, firstDown ? shadow : white, 1, 1, w - 2, 1);
    dlgctl::PenLine(dc, firstDown ? btnFace : shadow, 2, h - 3, w - 3, 2);
    dlgctl::PenLine(dc, secondDown ? btnFace : shadow, 2, h - 2, w - 2, h - 2);
    dlgctl::PenLine(dc, secondDown ? btnFace : shadow, w - 2, h - 2, w - 2, 2);
    dlgctl::PenLine(dc, secondDown ? shadow : white, 3, h - 2, w - 2, 3);
    dlgctl::PenLine(dc, RGB(0, 0, 0), 0, h - 1, w - 1, 0);
    FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

AAutoRepeatButton* AutoRepeatButtonCreate(const RECT& rect, HWND parent, UINT id, UINT idle, UINT first, UINT second) {
    auto* button = new AAutoRepeatButton;
    const BOOL made = button->CreateEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect.left, rect.top,
                                       rect.right - rect.left, rect.bottom - rect.top, parent,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
    if (!made || !button->SetBitmaps(idle, first, second)) {
        // The destructor also destroys the window if it was made but a glyph failed to load.
        delete button;
        return nullptr;
    }
    return button;
}

AAutoRepeatButton* AutoRepeatButtonSubclass(UINT id, HWND parent, UINT idle, UINT first, UINT second) {
    HWND control = parent ? ::GetDlgItem(parent, static_cast<int>(id)) : nullptr;
    auto* button = new AAutoRepeatButton;
    if (!control || !button->SubclassWindow(control) || !button->SetBitmaps(idle, first, second)) {
        // The control belongs to the dialog. It is detached first, because the destructor would
        // otherwise destroy it.
        if (button->m_hWnd) button->UnsubclassWindow();
        delete button;
        return nullptr;
    }
    return button;
}

UINT SpinButtonGetState(const AAutoRepeatButton* button) { return button ? button->m_nPressedBitmap : 0; }
