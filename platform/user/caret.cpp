// The caret: one per queue, drawn by inverting its rectangle in the owner's
// client area. It does not blink: a steady caret keeps images comparable.
#include "window_internal.h"

namespace platform::user {
namespace {
// Keeps the single caret and draws it by inverting pixels, so a second inversion at the same place
// erases it. Each change of position, visibility or owner therefore undraws first and redraws
// after, with `drawn` recording what is on screen. Painting code brackets its work with
// CaretBeforePaint and CaretAfterPaint.
struct Caret {
    HWND window = nullptr;
    int width = 0, height = 0;
    POINT pos{0, 0};
    int hidden = 1;  // a new caret starts hidden
    bool drawn = false;
};

Caret& C() {
    static Caret caret;
    return caret;
}

void Invert() {
    Caret& c = C();
    HDC dc = GetDC(c.window);
    // Without a DC nothing was inverted, so `drawn` must stay as it was.
    if (!dc) return;
    RECT r{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
    InvertRect(dc, &r);
    ReleaseDC(c.window, dc);
    c.drawn = !c.drawn;
}

void Undraw() {
    if (C().drawn) Invert();
}

void DrawIfShown() {
    Caret& c = C();
    if (c.window && c.hidden == 0 && !c.drawn && IsWindowVisible(c.window)) Invert();
}
}  // namespace

void CaretBeforePaint(Window* w) {
    // If the window painted over a drawn caret, the next inversion would leave a mark instead of
    // erasing it.
    if (C().window == w->handle) Undraw();
}

void CaretAfterPaint(Window* w) {
    if (C().window == w->handle) DrawIfShown();
}
}  // namespace platform::user

using namespace platform::user;

extern "C" {

PLATFORM_API BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height) {
    if (!Need(window)) return FALSE;
    DestroyCaret();
    Caret& c = C();
    c.window = window;
    BITMAP bm{};
    // The value 1 is the system's code for a grey caret, not a real bitmap. A real one supplies
    // just the size; its pixels are not used.
    if (bitmap && reinterpret_cast<uintptr_t>(bitmap) > 1 && GetObject(bitmap, sizeof bm, &bm)) {
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
    c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    c.hidden = 1;
    c.drawn = false;
    c.pos = POINT{0, 0};
    return TRUE;
}

PLATFORM_API BOOL DestroyCaret(void) {
    Caret& c = C();
    if (!c.window) return FALSE;
    if (IsWindow(c.window)) Undraw();
    c = Caret{};
    return TRUE;
}

PLATFORM_API BOOL ShowCaret(HWND window) {
    Caret& c = C();
    if (!c.window || (window && window != c.window) || c.hidden == 0) return FALSE;
    // Hides add up: a new caret hidden twice more stands at 3 and needs three ShowCaret calls to
    // appear.
    if (--c.hidden == 0) DrawIfShown();
    return TRUE;
}

PLATFORM_API BOOL HideCaret(HWND window) {
    Caret& c = C();
    if (!c.window || (window && window != c.window)) return FALSE;
    if (c.hidden++ == 0) Undraw();
    return TRUE;
}

PLATFORM_API BOOL SetCaretPos(int x, int y) {
    Caret& c = C();
    if (!c.window) return FALSE;
    // This must come before the move, since erasing inverts the rectangle at the current position.
    Undraw();
    c.pos = POINT{x, y};
    DrawIfShown();
    return TRUE;
}

PLATFORM_API BOOL GetCaretPos(LPPOINT point) {
    if (!point || !C().window) return FALSE;
    *point = C().pos;
    return TRUE;
}

}  // extern "C"

namespace platform::user {
// Drops the state without touching the screen, unlike DestroyCaret.
void ForgetCaret() { C() = Caret{}; }
}  // namespace platform::user
