/*
 * Runs a progress bar window that is driven by WM_COMMAND messages and keeps its whole state in
 * the window's extra bytes. Command changes range, position or colours and invalidates the window;
 * Paint then draws the frame, the two parts of the bar and a text over them. With the
 * indeterminate range the position is no progress but a counter for moving dots, which each
 * repaint takes one step further. The extra bytes must be reserved when the class is registered,
 * before a gauge is created.
 */
#include "gas_gauge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "control_drawing.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"

namespace {

// The window's extra storage, in order.
constexpr int kOffRange = 0, kOffPosition = 4, kOffSize = 8, kOffEmpty = 12, kOffFilled = 16;
// Five values of 4 bytes each; a further value needs both a new offset and a larger total.
constexpr int kGaugeExtraBytes = 20;
constexpr int kStrWaiting = 38017;
// The exclusive-or turns this into red on a white part and into white on a red one, the two
// default bar colours.
constexpr COLORREF kTextColor = RGB(0, 255, 255);             // 0xFFFF00 as the window system writes it
constexpr COLORREF kWaitingTextColor = RGB(255, 255, 0);      // 0x00FFFF

int Get(HWND w, int offset) { return static_cast<int>(GetWindowLongA(w, offset)); }
void Set(HWND w, int offset, int value) { SetWindowLongA(w, offset, value); }

// The size is packed with the width in the low word and the height in the high word; the result is
// the last pixel column, so 201 wide gives 200.
int Right(HWND w) { return (Get(w, kOffSize) & 0xFFFF) - 1; }
int Bottom(HWND w) { return ((Get(w, kOffSize) >> 16) & 0xFFFF) - 1; }

// The product is formed in 64 bits so that large positions can't overflow. With right = 200, range
// 100 and position 50 the result is 100. Range 0 avoids the division: position 0 gives an empty
// bar, a positive one a full bar.
int FilledWidth(HWND w) {
    const int range = Get(w, kOffRange), position = Get(w, kOffPosition), right = Right(w);
    const long long f = range == 0 ? static_cast<long long>(right) * position
                                   : static_cast<long long>(right) * position / range;
    return static_cast<int>(std::min<long long>(f, right));
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    if (r <= l || b <= t) return;
    HBRUSH brush = CreateSolidBrush(c);
    RECT rect{l, t, r, b};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The text drawn on a black memory bitmap and laid over the bar by an
// exclusive-or copy, so it shows on both the filled and the empty part.
void DrawCentredText(HDC dc, HWND w, const char* text, COLORREF color) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(GetParent(w), WM_GETFONT, 0, 0));
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ oldFont = font ? SelectObject(memory, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(memory, text, static_cast<int>(std::strlen(text)), &size);
    if (size.cx > 0 && size.cy > 0) {
        HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        // Black leaves the bar unchanged under the exclusive-or copy, so only the letters alter
        // it.
        Fill(memory, 0, 0, size.cx, size.cy, RGB(0, 0, 0));
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, color);
        TextOutA(memory, 0, 0, text, static_cast<int>(std::strlen(text)));
        const int x = (Right(w) + 1 - size.cx) / 2, y = (Bottom(w) + 1 - size.cy) / 2;
        BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCINVERT);
        // The bitmap must be out of the memory context before it is deleted.
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
    }
    if (oldFont) SelectObject(memory, oldFont);
    DeleteDC(memory);
}

void Paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    const int right = Right(w), bottom = Bottom(w);
    // The sunken frame.
    dlgctl::PenLine(dc, RGB(128, 128, 128), 0, bottom, 0, 0);
    // PenLine leaves out the end point, so the line runs to right + 1 to reach the last column.
    dlgctl::PenLine(dc, RGB(128, 128, 128), 0, 0, right + 1, 0);
    dlgctl::PenLine(dc, RGB(255, 255, 255), 0, bottom, right, bottom);
    dlgctl::PenLine(dc, RGB(255, 255, 255), right, bottom, right, -1);
    dlgctl::PenLine(dc, RGB(0, 0, 0), 1, bottom - 1, 1, 1);
    dlgctl::PenLine(dc, RGB(0, 0, 0), 1, 1, right, 1);
    dlgctl::PenLine(dc, RGB(192, 192, 192), 1, bottom - 1, right - 1, bottom - 1);
    dlgctl::PenLine(dc, RGB(192, 192, 192), right - 1, bottom - 1, right - 1, 0);
    char text[96];
    if (Get(w, kOffRange) == kGaugeIndeterminate) {
        Fill(dc, 2, 2, right - 1, bottom - 1, static_cast<COLORREF>(Get(w, kOffEmpty)));
        // The counter moves before the text is built: from 0 it goes to -1, -2, -3, and the text
        // shows two dots, one, then three.
        Set(w, kOffPosition, Get(w, kOffPosition) - 1);
        GasGaugeText(w, text, sizeof text);
        DrawCentredText(dc, w, text, kWaitingTextColor);
    } else {
        const int f = FilledWidth(w);
        Fill(dc, 2, 2, f, bottom - 1, static_cast<COLORREF>(Get(w, kOffFilled)));
        // The empty part starts at 2 at the earliest, so a bar near zero doesn't paint over the
        // frame.
        if (f < right) Fill(dc, std::max(f, 2), 2, right - 1, bottom - 1, static_cast<COLORREF>(Get(w, kOffEmpty)));
        GasGaugeText(w, text, sizeof text);
        DrawCentredText(dc, w, text, kTextColor);
    }
    EndPaint(w, &ps);
}

LRESULT Command(HWND w, WPARAM command, LPARAM lParam) {
    const int value = static_cast<int>(lParam);
    switch (command) {
    case kGaugeFilledColor: Set(w, kOffFilled, value); break;
    case kGaugeEmptyColor: Set(w, kOffEmpty, value); break;
    case kGaugeRange:
        Set(w, kOffRange, value);
        // Lowering the range pulls the position down with it, so that the bar never stands beyond
        // its end.
        if (value != kGaugeIndeterminate && value < Get(w, kOffPosition)) Set(w, kOffPosition, value);
        break;
    case kGaugePosition:
        // In indeterminate mode 0 restarts the dots, -1 moves them a step and other values only
        // cause a repaint. Otherwise the position is held within the range, 150 of 100 becoming
        // 100; the inner max keeps the upper bound from falling below 0.
        if (Get(w, kOffRange) == kGaugeIndeterminate) Set(w, kOffPosition, value == 0 ? 0 : Get(w, kOffPosition) + (value == -1 ? -1 : 0));
        else Set(w, kOffPosition, std::clamp(value, 0, std::max(0, Get(w, kOffRange))));
        break;
    // Unknown commands return here without a repaint.
    default: return 0;
    }
    InvalidateRect(w, nullptr, FALSE);
    return 0;
}

LRESULT CALLBACK GaugeProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        Set(w, kOffRange, 100);
        Set(w, kOffPosition, 0);
        Set(w, kOffEmpty, static_cast<int>(RGB(255, 255, 255)));
        Set(w, kOffFilled, static_cast<int>(RGB(255, 0, 0)));  // 0x0000FF as the window system writes it
        RECT r;
        GetClientRect(w, &r);
        // Packed the way WM_SIZE delivers it, so that handler can store its lParam directly: 200 x
        // 20 becomes 0x001400C8.
        Set(w, kOffSize, static_cast<int>((r.right & 0xFFFF) | ((r.bottom & 0xFFFF) << 16)));
        return 0;
    }
    case WM_SIZE: Set(w, kOffSize, static_cast<int>(lParam)); return 0;
    case WM_COMMAND: return Command(w, wParam, lParam);
    case WM_PAINT: Paint(w); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace

ATOM GasGaugeRegisterClass(HINSTANCE instance) {
    WNDCLASSA existing{};
    // The 1 only says that the class exists and is no real atom, so callers can test the result
    // for zero but not use it as a class.
    if (GetClassInfoA(instance, kGasGaugeClass, &existing)) return 1;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = GaugeProc;
    wc.cbWndExtra = kGaugeExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kGasGaugeClass;
    return RegisterClassA(&wc);
}

int GasGaugeRange(HWND gauge) { return Get(gauge, kOffRange); }
int GasGaugePosition(HWND gauge) { return Get(gauge, kOffPosition); }

void GasGaugeText(HWND w, char* buffer, int size) {
    if (size <= 0) return;
    if (Get(w, kOffRange) == kGaugeIndeterminate) {
        char waiting[64] = {};
        if (app::App().resources) LoadStringA(app::App().resources, kStrWaiting, waiting, sizeof waiting);
        static const char* const kDots[] = {". . .", ". .", "."};
        // The absolute value is needed because the counter runs below zero, where the remainder
        // would be negative and index outside the table.
        std::snprintf(buffer, static_cast<size_t>(size), "%s%s", waiting, kDots[std::abs(Get(w, kOffPosition)) % 3]);
        return;
    }
    const int right = Right(w);
    // No room is left inside the frame, and the division below would be by zero or less.
    if (right <= 2) {
        std::snprintf(buffer, static_cast<size_t>(size), "100%%");
        return;
    }
    // The percentage follows the pixels drawn inside the frame, not the position itself: with
    // right = 201 and position 50 of 100, 100 pixels are filled and 98 * 100 / 199 shows 49%.
    const int percent = std::clamp((std::max(FilledWidth(w), 2) - 2) * 100 / (right - 2), 0, 100);
    std::snprintf(buffer, static_cast<size_t>(size), "%d%%", percent);
}
