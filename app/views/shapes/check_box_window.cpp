// The "DERoz" window: stands over a check box or radio button while its
// record is edited, draws the mark, toggles it by mouse and space, and hands
// Tab, Enter and Escape to the view.
#include <cstring>

#include "pane/view_pane.h"
#include "shapes/check_box.h"
#include "shapes/check_box_internal.h"
#include "view_context.h"

namespace views {

namespace {

constexpr UINT kCmdCheckChanged = 3404;
constexpr int kEventMouseDown = 103;
constexpr int kEventClick = 100;

// The rectangle sits in four consecutive window words, and the signed cast brings negative
// coordinates back: -5 is stored as 0xFFFB and must not read as 65531.
RECT Box(HWND w) {
    return RECT{static_cast<int16_t>(GetWindowWord(w, kWordBoxLeft)), static_cast<int16_t>(GetWindowWord(w, kWordBoxLeft + 2)),
                static_cast<int16_t>(GetWindowWord(w, kWordBoxLeft + 4)), static_cast<int16_t>(GetWindowWord(w, kWordBoxLeft + 6))};
}

// The buffer starts zeroed, so a failed lookup compares as an empty name. The comparison is
// case-sensitive.
bool IsClass(HWND w, const char* name) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    return std::strcmp(cls, name) == 0;
}

// Read, change and write back, because the pressed and changed bits share one word and setting one
// must not disturb the other.
void SetFlag(HWND w, WORD bit, bool on) {
    const WORD v = GetWindowWord(w, kWordPressed);
    SetWindowWord(w, kWordPressed, static_cast<WORD>(on ? (v | bit) : (v & ~bit)));
}

// A check box toggles, a radio button is set.
void Toggle(HWND w) {
    const bool box = GetWindowWord(w, kWordIsBox) != 0;
    // The negation turns a nonzero mark into 0 and 0 into 1. A radio button that is already marked
    // stays at 1, but is flagged as changed and redrawn all the same.
    SetWindowWord(w, kWordMarked, static_cast<WORD>(box ? !GetWindowWord(w, kWordMarked) : 1));
    SetFlag(w, kEditorChanged, true);
    InvalidateRect(w, nullptr, TRUE);
}

// Climbs from the parent and stops at the nearest view pane; with no such ancestor the current
// view is left as it was.
void MakeViewCurrent(HWND w) {
    for (HWND p = GetParent(w); p; p = GetParent(p))
        if (IsClass(p, kViewPaneClassName)) {
            app::ViewMakeCurrent(p);
            return;
        }
}

void PaintCheckBoxWindow(HWND w) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(w, &ps);
    MakeViewCurrent(w);
    const bool pressed = GetWindowWord(w, kWordPressed) & kEditorPressed;
    // The pen is one unit thicker while pressed, so a width of 2 draws as 3 on the grey
    // background.
    const int pen = static_cast<int16_t>(GetWindowWord(w, kWordPenWidth)) + (pressed ? 1 : 0);
    const RECT box = Box(w);
    HBRUSH background = CreateSolidBrush(pressed ? 0x00C0C0C0 : 0x00FFFFFF);
    FillRect(dc, &box, background);
    DeleteObject(background);
    // Device pixels here: one logical unit each.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    DrawMarkShapes(dc, box, GetWindowWord(w, kWordMarked) != 0, GetWindowWord(w, kWordIsBox) == 0, pen,
                   static_cast<COLORREF>(GetWindowLongA(w, kLongMarkColour)));
    RestoreDC(dc, saved);
    EndPaint(w, &ps);
}

// Does nothing without an installed callback. The object index comes from a window property, and a
// window lacking it reports index 0. Mouse-down and click go out in that order with the same point
// and keys.
void RaiseEvents(HWND w, LPARAM point, WPARAM keys) {
    const PaneServices& services = InstalledPaneServices();
    if (!services.raiseObjectEvent) return;
    const auto index = static_cast<uint16_t>(reinterpret_cast<intptr_t>(GetPropA(w, kIsFsObjectProp)));
    const int32_t x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
    for (int event : {kEventMouseDown, kEventClick})
        services.raiseObjectEvent(index, event, x, y, static_cast<uint32_t>(keys));
}

// Unlike MakeViewCurrent this does not stop at the first match: each ancestor that takes keys gets
// the command, and each send returns before the next begins.
void NotifyAncestors(HWND w) {
    for (HWND p = GetParent(w); p; p = GetParent(p))
        if (ViewTakesKeys(p)) SendMessageA(p, WM_COMMAND, kCmdCheckChanged, reinterpret_cast<LPARAM>(w));
}

}  // namespace

// The editor's state lives in the window's extra bytes, so there is no separate block to free when
// the window goes.
LRESULT CALLBACK CheckBoxWndProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            const auto* c = cs ? static_cast<const CheckEditorCreate*>(cs->lpCreateParams) : nullptr;
            // The parameters are copied here because the pointer is only good during creation.
            // Without them the extra bytes keep the zeros Windows gives a new window.
            if (c) {
                SetWindowWord(w, kWordBoxLeft, static_cast<WORD>(c->box.left));
                SetWindowWord(w, kWordBoxLeft + 2, static_cast<WORD>(c->box.top));
                SetWindowWord(w, kWordBoxLeft + 4, static_cast<WORD>(c->box.right));
                SetWindowWord(w, kWordBoxLeft + 6, static_cast<WORD>(c->box.bottom));
                SetWindowWord(w, kWordPenWidth, static_cast<WORD>(c->penWidth));
                SetWindowWord(w, kWordMarked, static_cast<WORD>(c->marked));
                SetWindowWord(w, kWordIsBox, static_cast<WORD>(c->isBox));
                SetWindowLongA(w, kLongMarkColour, static_cast<LONG>(c->markColour));
            }
            SetWindowWord(w, kWordPressed, 0);
            SetWindowLongA(w, kLongScript, 0);
            // Focus is taken at once so that space, Tab, Enter and Escape arrive here as WM_CHAR.
            SetFocus(w);
            return 0;
        }
        // Claims the background as erased, so invalidating does not flash; painting fills the box
        // itself.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintCheckBoxWindow(w);
            return 0;
        case WM_CHAR:
            // For a check box space ends here. A radio button is set first and then the key is
            // passed on as a Tab.
            if (wparam == ' ') {
                Toggle(w);
                if (GetWindowWord(w, kWordIsBox)) return 0;
                wparam = '\t';   // a radio button goes on to the next field
            }
            // 0x1B is Escape. Other characters are swallowed.
            if (wparam == '\t' || wparam == '\r' || wparam == 0x1B) {
                if (HWND target = ViewKeyTarget(w)) SendMessageA(target, WM_CHAR, wparam, lparam);
            }
            return 0;
        case WM_LBUTTONDOWN:
            MakeViewCurrent(w);
            // The paint message is handled later, so the redraw already finds the pressed flag set
            // below.
            InvalidateRect(w, nullptr, TRUE);
            // Capture brings the button release here even when the mouse has left the window.
            SetCapture(w);
            SetFlag(w, kEditorPressed, true);
            return 0;
        case WM_MOUSEMOVE:
            if ((wparam & MK_LBUTTON) && GetCapture() == w) {
                const RECT box = Box(w);
                const POINT p{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
                // Right and bottom are exclusive: in a box from 0 to 10, x = 10 is outside.
                const bool inside = p.x >= box.left && p.x < box.right && p.y >= box.top && p.y < box.bottom;
                // Redraws only when the mouse crosses the edge of the box, not on every move.
                if (inside != ((GetWindowWord(w, kWordPressed) & kEditorPressed) != 0)) {
                    SetFlag(w, kEditorPressed, inside);
                    InvalidateRect(w, nullptr, TRUE);
                }
            }
            return 0;
        case WM_LBUTTONUP: {
            if (GetCapture() == w) ReleaseCapture();
            // The flag is read before it is cleared, since it decides whether the release toggles;
            // dragging out of the box first cancels the toggle.
            const bool pressed = GetWindowWord(w, kWordPressed) & kEditorPressed;
            SetFlag(w, kEditorPressed, false);
            if (pressed) Toggle(w);
            // Comes after the toggle, so whoever receives the events or the command finds the new
            // mark in the window words.
            RaiseEvents(w, lparam, wparam);
            NotifyAncestors(w);
            return 0;
        }
        default:
            return DefWindowProcA(w, message, wparam, lparam);
    }
}

// A class the lookup finds counts as success; otherwise the result is that of the registration.
bool RegisterCheckBoxClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kCheckBoxClassName, &existing)) return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = CheckBoxWndProc;
    // The kWord and kLong offsets used above must all fit within these bytes.
    wc.cbWndExtra = kEditorExtraBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kCheckBoxClassName;
    return RegisterClassA(&wc) != 0;
}

}  // namespace views
