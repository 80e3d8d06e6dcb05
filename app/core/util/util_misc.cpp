/*
 * Wraps Windows calls and small algorithms that dialogs and windows share: point conversion,
 * numbers in dialog fields, sorting, window placement and drawing. Numbers typed into a field go
 * through one strict parser that reports failure by a flag, since 0 is also a valid value. Window
 * moves can be collected in a deferral handle owned by the caller or carried out at once. The MDI
 * query and the menu refresh work on the shared App() state, while the drawing routines put back
 * the device context colours they change.
 */
#include "util_misc.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "own_classes.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "str_helpers.h"

namespace app {

// Rewrites the points in place, from the window's client coordinates to screen coordinates.
void UtilScreenToClient(HWND window, POINT* points, int count) {
    for (int i = 0; i < count; ++i) ClientToScreen(window, &points[i]);
}

void UtilClientFromScreen(HWND window, POINT* points, int count) {
    for (int i = 0; i < count; ++i) ScreenToClient(window, &points[i]);
}

// A null window on either side stands for the screen.
void UtilMapPoint(HWND from, HWND to, POINT* point) { MapWindowPoints(from, to, point, 1); }

size_t UtilCopyBytes(void* target, const void* source, size_t n) {
    std::memmove(target, source, n);
    return n;
}

// memcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
int UtilCompareBytes(const void* a, const void* b, size_t n) {
    const int r = std::memcmp(a, b, n);
    return r == 0 ? 0 : r < 0 ? -1 : 1;
}

void UtilIgnoreMessage(intptr_t, intptr_t, intptr_t, intptr_t) {}

long ParseItemInt(const char* text, int* ok, bool isSigned) {
    if (ok) *ok = 0;
    // The longest valid number, "-2147483648", has 11 characters and just fits the buffer with its
    // terminator. Blanks count towards this limit, as trimming comes later.
    if (!text || std::strlen(text) > 11) return 0;
    char buffer[12];
    std::strcpy(buffer, text);
    StrTrimBlanks(buffer);
    const char* p = buffer;
    bool negative = false;
    if (isSigned && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<unsigned>(*p - '0');
    if (*p) return 0;
    // Eleven digits cannot overflow the 64-bit value, so one range check at the end is enough. The
    // negative limit is one higher than the positive: "-2147483648" passes and "2147483648" does
    // not when signed.
    if (isSigned ? v > (negative ? 2147483648ull : 2147483647ull) : v > 4294967295ull) return 0;
    if (ok) *ok = 1;
    return negative ? -static_cast<long>(v) : static_cast<long>(v);
}

long DlgGetItemInt(HWND dialog, int item, int* ok, bool isSigned) {
    // Larger than the parser's limit on purpose of length checking: an overlong entry arrives
    // overlong and is rejected, not cut down to a valid number.
    char text[64] = {};
    GetDlgItemTextA(dialog, item, text, sizeof text);
    return ParseItemInt(text, ok, isSigned);
}

void DlgSetItemInt(HWND dialog, int item, long value, bool isSigned) {
    char text[24];
    // The value is reduced to 32 bits first, so -1 is written as "-1" when signed and as
    // "4294967295" when unsigned.
    if (isSigned) std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<int32_t>(value)));
    else std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    SetDlgItemTextA(dialog, item, text);
}

namespace {
void Swap(char* a, char* b, size_t size, char* temp) {
    // memcpy must not be given overlapping memory, and swapping an element with itself would do
    // just that.
    if (a == b) return;
    std::memcpy(temp, a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, temp, size);
}
}  // namespace

// Elements are moved as raw bytes, so they must be plain data. Equal elements may change their
// order.
void UtilQuickSort(void* array, size_t count, size_t elementSize, CompareFn compare) {
    if (count < 2 || !array || elementSize == 0) return;
    std::vector<char> temp(elementSize);
    char* base = static_cast<char*>(array);
    size_t n = count;
    // Recurse into the smaller part and loop on the larger, so the depth
    // stays logarithmic whatever the input.
    while (n >= 2) {
        // The middle element becomes the pivot and waits at the front, which keeps input that is
        // already sorted from splitting badly.
        Swap(base, base + (n / 2) * elementSize, elementSize, temp.data());
        size_t last = 0;
        for (size_t i = 1; i < n; ++i)
            if (compare(base + i * elementSize, base) < 0) Swap(base + ++last * elementSize, base + i * elementSize, elementSize, temp.data());
        // Elements 1 to last are smaller than the pivot, so this swap puts it in its final place.
        // With n = 10 and last = 3, three elements remain on the left and six on the right; the
        // three are sorted by recursion and the six by the loop.
        Swap(base, base + last * elementSize, elementSize, temp.data());
        const size_t left = last, right = n - last - 1;
        if (left < right) {
            UtilQuickSort(base, left, elementSize, compare);
            base += (last + 1) * elementSize;
            n = right;
        } else {
            UtilQuickSort(base + (last + 1) * elementSize, right, elementSize, compare);
            n = left;
        }
    }
}

// Tries up to 100 times and returns 0 if every attempt failed.
UINT UtilGetTempFileName(const char* folder, const char* prefix, UINT unique, char* name) {
    UINT r = 0;
    for (int i = 0; i < 100; ++i)
        if ((r = GetTempFileNameA(folder, prefix, unique, name)) != 0) break;
    return r;
}

// 777 is 3 * 256 + 9, so version 3.10 (778) passes and 3.9 (777) does not.
bool UtilIsNewShellFor(unsigned major, unsigned minor) { return major * 256 + minor > 777; }

bool UtilIsNewShell() {
    const DWORD v = GetVersion();
    return UtilIsNewShellFor(v & 0xFF, (v >> 8) & 0xFF);
}

bool MdiIsActiveChildMaximized() {
    if (!App().mdiClient) return false;
    BOOL maximized = FALSE;
    SendMessageA(App().mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
    return maximized != FALSE;
}

// Only raises the two flags, so repeated requests before they are handled cost nothing extra.
int AppQueueMenuRefresh(intptr_t, intptr_t) {
    App().idle.menuBar = true;
    App().idle.iconBarContext = true;
    return 0;
}

void WndMoveDeferred(HDWP* deferral, HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
    if (deferral && *deferral) {
        *deferral = DeferWindowPos(*deferral, window, after, x, y, width, height, flags);
        // DeferWindowPos may return a different handle, which is why it is stored back for the
        // caller. Null means that the whole batch is lost, so it ends in an exception.
        if (!*deferral) ThrowWindowsException();
    } else {
        SetWindowPos(window, after, x, y, width, height, flags);
    }
}

void WndMoveDeferredRect(HDWP* deferral, HWND window, HWND after, const RECT& r, UINT flags) {
    WndMoveDeferred(deferral, window, after, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

// Looks at direct children only and returns the first edit control, or null. A combo box keeps its
// edit field as such a child.
HWND WndFindChildEdit(HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[16] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "EDIT") == 0) return child;
    }
    return nullptr;
}

void DrawGrayText(HDC dc, COLORREF background, const char* text, int count, const RECT& rect) {
    if (count <= 0) count = static_cast<int>(std::strlen(text));
    HBRUSH fill = CreateSolidBrush(background);
    FillRect(dc, &rect, fill);
    DeleteObject(fill);
    COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    // A system grey of 0, or one equal to the background, would not show as grey text, so the
    // fallback below draws with a grey chosen to differ from the background.
    const bool system = grey != 0 && grey != background;
    if (system) {
        const COLORREF oldText = SetTextColor(dc, grey);
        const COLORREF oldBack = SetBkColor(dc, background);
        TextOutA(dc, rect.left + 1, rect.top, text, count);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBack);
        return;
    }
    grey = background == RGB(0xC0, 0xC0, 0xC0) ? RGB(0x80, 0x80, 0x80) : RGB(0xC0, 0xC0, 0xC0);
    HBRUSH brush = CreateSolidBrush(grey);
    GrayStringA(dc, brush, nullptr, reinterpret_cast<LPARAM>(text), count, rect.left + 1, rect.top,
                rect.right - rect.left - 1, rect.bottom - rect.top);
    DeleteObject(brush);
}

void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, COLORREF transparent,
                           int srcX, int srcY, int srcWidth, int srcHeight) {
    BITMAP info{};
    if (!dc || !bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
    const int bw = info.bmWidth, bh = info.bmHeight;
    // Saves the colours of the target, which are changed below for the mask and restored at the
    // end.
    const int saved = SaveDC(dc);
    HDC image = CreateCompatibleDC(dc);
    SetMapMode(image, GetMapMode(dc));
    HGDIOBJ oldImage = SelectObject(image, bitmap);
    // Monochrome mask: 1 where the bitmap has the transparent colour.
    HDC mask = CreateCompatibleDC(dc);
    HBITMAP maskBitmap = CreateBitmap(bw, bh, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
    // Copying from colour to monochrome turns pixels equal to the source's background colour into
    // 1 and all others into 0, so this colour decides what ends up transparent.
    SetBkColor(image, transparent);
    BitBlt(mask, 0, 0, bw, bh, image, 0, 0, SRCCOPY);
    // Black out the transparent pixels of the bitmap: mask bits of 1 become
    // the background colour (black), bits of 0 the text colour (white).
    SetBkColor(image, RGB(0, 0, 0));
    SetTextColor(image, RGB(255, 255, 255));
    BitBlt(image, 0, 0, bw, bh, mask, 0, 0, SRCAND);
    // The mask keeps the target where it is white; the bitmap paints the rest.
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    // Where the mask is 1, AND with white keeps the target and OR with black leaves it alone.
    // Where it is 0, AND clears the target to black and OR puts in the bitmap's colour. The order
    // of the two calls matters.
    StretchBlt(dc, x, y, width, height, mask, srcX, srcY, srcWidth, srcHeight, SRCAND);
    StretchBlt(dc, x, y, width, height, image, srcX, srcY, srcWidth, srcHeight, SRCPAINT);
    // Give the bitmap its transparent pixels back from the mask.
    SetBkColor(image, transparent);
    SetTextColor(image, RGB(0, 0, 0));
    BitBlt(image, 0, 0, bw, bh, mask, 0, 0, SRCPAINT);
    // A bitmap still selected into a device context cannot be deleted, so the old one is selected
    // back first.
    SelectObject(mask, oldMask);
    DeleteObject(maskBitmap);
    DeleteDC(mask);
    SelectObject(image, oldImage);
    DeleteDC(image);
    RestoreDC(dc, saved);
}

void UtilNoOp(HWND, HWND) {}

intptr_t UtilIdentity(intptr_t value) { return value; }

}  // namespace app
