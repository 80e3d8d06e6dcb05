// System colours with their brushes, and rectangle arithmetic.
#include <algorithm>
#include <mutex>

#include "gdi_objects.h"

namespace {
// COLOR_INFOBK, 24, is the highest index served, which makes 25 entries.
constexpr int kColorCount = COLOR_INFOBK + 1;

// A plain classic scheme: grey faces, navy captions, white windows.
const COLORREF kDefaults[kColorCount] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
};

// Both arrays go by the same index, and brushes[i] has the colour colors[i]; a change to one must
// be made to the other, as SetSysColors does.
struct SysColors {
    COLORREF colors[kColorCount];
    HBRUSH brushes[kColorCount];
};

SysColors& Sys() {
    // Built at the first call, and only once even if several threads arrive together, as the
    // language guarantees for a local static.
    static SysColors sys = [] {
        SysColors s;
        for (int i = 0; i < kColorCount; ++i) {
            s.colors[i] = kDefaults[i];
            auto brush = std::make_shared<platform::gdi::Brush>();
            brush->color = kDefaults[i];
            brush->stock = true;
            s.brushes[i] = reinterpret_cast<HBRUSH>(platform::gdi::AddObject(brush));
        }
        return s;
    }();
    return sys;
}
}  // namespace

extern "C" {

PLATFORM_API DWORD GetSysColor(int index) {
    // The answer for an index out of range is also the value of black, so a caller cannot tell the
    // two apart.
    if (index < 0 || index >= kColorCount) return 0;
    return Sys().colors[index];
}

PLATFORM_API HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= kColorCount) return nullptr;
    return Sys().brushes[index];
}

PLATFORM_API BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colors) {
    if (!indexes || !colors) return FALSE;
    // Held over the whole loop, so that other holders of this lock do not see half of the changes.
    std::lock_guard guard(platform::gdi::GdiLock());
    for (int i = 0; i < count; ++i) {
        int index = indexes[i];
        // A bad index is skipped and the remaining colours still apply.
        if (index < 0 || index >= kColorCount) continue;
        Sys().colors[index] = colors[i];
        // The brush is changed in place, so a handle obtained earlier from GetSysColorBrush stays
        // valid and has the new colour.
        if (auto brush = platform::gdi::FindBrush(Sys().brushes[index])) brush->color = colors[i];
    }
    return TRUE;
}

PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

PLATFORM_API BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

PLATFORM_API BOOL CopyRect(LPRECT dest, const RECT* src) {
    if (!dest || !src) return FALSE;
    *dest = *src;
    return TRUE;
}

PLATFORM_API BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

PLATFORM_API BOOL PtInRect(const RECT* r, POINT p) {
    // The left and top edges are inside, the right and bottom ones outside: from 0 to 10, x = 9 is
    // in and x = 10 is not.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

PLATFORM_API BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

// Negative amounts shrink the rectangle, and the edges may cross: 0 to 10 with dx = -6 becomes
// left 6, right 4, which IsRectEmpty reports as empty.
PLATFORM_API BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

PLATFORM_API BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // Worked out in a local, so dest may be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that only touch do not intersect: 0 to 10 and 10 to 20 give left 10, right 10.
    if (r.right <= r.left || r.bottom <= r.top) {
        *dest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

PLATFORM_API BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // An empty rectangle is left out, as its coordinates would otherwise stretch the union.
    if (IsRectEmpty(a)) {
        *dest = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *dest = *a;
    } else {
        *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                     std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dest);
}

// The result is `a` less `b` only when `b` covers a whole side of `a`.
PLATFORM_API BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    RECT r = *a, inter;
    if (IntersectRect(&inter, a, b)) {
        // If a is 10 by 10 at the origin and b covers its rows 0 to 3, the overlap has the full
        // width and touches the top, so r.top becomes 4. An overlap in a corner or across the
        // middle leaves a whole.
        bool fullWidth = inter.left == a->left && inter.right == a->right;
        bool fullHeight = inter.top == a->top && inter.bottom == a->bottom;
        // When b covers all of a, this first branch moves the top down to the bottom, and the
        // empty result returns FALSE.
        if (fullWidth && inter.top == a->top) r.top = inter.bottom;
        else if (fullWidth && inter.bottom == a->bottom) r.bottom = inter.top;
        else if (fullHeight && inter.left == a->left) r.left = inter.right;
        else if (fullHeight && inter.right == a->right) r.right = inter.left;
    }
    *dest = r;
    return !IsRectEmpty(&r);
}

PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

}  // extern "C"
