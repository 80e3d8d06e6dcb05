// The caption bar: a bitmap (or a short text) drawn into the frame's
// caption after the platform has painted it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/qrcapn20.h"

namespace {

// Subclasses a frame window and, once the earlier window procedure has painted the caption, draws
// a bitmap or a text at its right end, left of the buttons. Bars() holds the state of each frame
// with a bar, and FrameProc looks it up by handle on every message. QrCapFrameCreated stores that
// state before it installs FrameProc; Release undoes both when the frame is closed or destroyed.
// Drawing and the rectangle query share BarRect, so both agree on where the bar is and whether it
// fits.
constexpr int kButtonSlots = 3;  // minimise, maximise, close
constexpr int kGap = 6;

// A successful registration hands the bitmap to the bar, and Release deletes it. The text is drawn
// only when there is no bitmap.
struct Bar {
    WNDPROC oldProc = nullptr;
    HBITMAP bitmap = nullptr;
    std::string text;
};

std::map<HWND, Bar>& Bars() {
    static std::map<HWND, Bar> bars;
    return bars;
}

// Frames whose procedure could not be given back because another subclass
// came after ours: FrameProc keeps passing their messages on.
std::map<HWND, WNDPROC>& Passed() {
    static std::map<HWND, WNDPROC> passed;
    return passed;
}

// The pointer stays good while other frames come and go, but not after Release has erased this
// frame's entry.
Bar* Find(HWND frame) {
    auto it = Bars().find(frame);
    return it == Bars().end() ? nullptr : &it->second;
}

// A null or unreadable bitmap gives 0 by 0, which BarRect turns into a width of 0 and so into no
// bar.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The caption strip in window coordinates, as the platform lays it out.
RECT CaptionStrip(HWND frame) {
    RECT w{};
    GetWindowRect(frame, &w);
    const LONG style = GetWindowLongA(frame, GWL_STYLE);
    const int edge = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : 1;
    return RECT{edge, edge, (w.right - w.left) - edge, edge + GetSystemMetrics(SM_CYCAPTION)};
}

// Leaves one pixel free above and below. With a caption 20 high, the height is 18 and a 40 by 16
// bitmap becomes 40 * 18 / 16 = 45 wide. When it returns false, the output rectangle is left
// untouched.
bool BarRect(HWND frame, const Bar& bar, RECT* out) {
    const RECT caption = CaptionStrip(frame);
    const int height = caption.bottom - caption.top - 2;
    const SIZE size = BitmapSize(bar.bitmap);
    // Scaled to the caption's height, keeping its proportions.
    int width = size.cy > 0 ? static_cast<int>(static_cast<long long>(size.cx) * height / size.cy) : 0;
    // Text is not measured but allowed 7 pixels a character, so 8 characters get 56.
    if (!bar.bitmap) width = static_cast<int>(bar.text.size()) * 7;
    const int right = caption.right - kButtonSlots * GetSystemMetrics(SM_CXSIZE) - kGap;
    // At least 48 pixels must stay free at the caption's left end, otherwise there is no bar.
    if (width <= 0 || height <= 0 || right - width < caption.left + kGap * 8) return false;
    *out = RECT{right - width, caption.top + 1, right, caption.top + 1 + height};
    return true;
}

// The bitmap's pixels, top row first, as 0x00RRGGBB; empty when unreadable.
std::vector<uint32_t> BitmapPixels(HDC dc, HBITMAP bitmap, SIZE size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height asks for the top row first; DrawMark relies on this to find the top left
    // corner at index 0.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // GetDIBits returns the number of rows it copied, so a partial read counts as a failure too.
    if (pixels.empty() || GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.cy), pixels.data(), &info, DIB_RGB_COLORS) !=
                              size.cy)
        pixels.clear();
    return pixels;
}

// The mark scaled into its place; pixels of the colour in its top left
// corner are its background and leave the caption showing, so the mark
// sits on the active and the inactive caption alike.
void DrawMark(HDC dc, HBITMAP bitmap, const RECT& place) {
    const SIZE size = BitmapSize(bitmap);
    const std::vector<uint32_t> pixels = BitmapPixels(dc, bitmap, size);
    if (pixels.empty()) return;
    const int width = place.right - place.left, height = place.bottom - place.top;
    const uint32_t background = pixels[0];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Takes the nearest source pixel, rounding down. From 16 rows to 18, the last row 17
            // reads 17 * 16 / 18 = 15, so the index stays inside the bitmap.
            const uint32_t p = pixels[static_cast<size_t>(y * size.cy / height) * static_cast<size_t>(size.cx) +
                                      static_cast<size_t>(x * size.cx / width)];
            if (p == background) continue;
            // The pixels hold red in the high byte while a COLORREF holds it in the low one, so
            // the channels are taken apart and put together again.
            SetPixel(dc, place.left + x, place.top + y, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
}

void Draw(HWND frame, const Bar& bar) {
    RECT place{};
    if (!(GetWindowLongA(frame, GWL_STYLE) & WS_CAPTION) || !BarRect(frame, bar, &place)) return;
    // The window DC covers the caption and has its origin at the window's corner, which matches
    // the coordinates from CaptionStrip.
    HDC dc = GetWindowDC(frame);
    if (!dc) return;
    if (bar.bitmap) {
        DrawMark(dc, bar.bitmap, place);
    } else {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        DrawTextA(dc, bar.text.c_str(), -1, &place, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    ReleaseDC(frame, dc);
}

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// The old procedure is put back only while ours is still the outermost; otherwise that would cut
// off the subclass installed after it. Erasing the entry ends the life of any Bar pointer for this
// frame.
void Release(HWND frame) {
    Bar* bar = Find(frame);
    if (!bar) return;
    if (GetWindowLongPtrA(frame, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FrameProc))
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bar->oldProc));
    else
        Passed()[frame] = bar->oldProc;
    if (bar->bitmap) DeleteObject(bar->bitmap);
    Bars().erase(frame);
}

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    Bar* bar = Find(frame);
    if (!bar) {
        auto it = Passed().find(frame);
        if (it == Passed().end()) return DefWindowProcA(frame, message, wParam, lParam);
        const WNDPROC old = it->second;
        if (message == WM_NCDESTROY) Passed().erase(it);
        return CallWindowProcA(old, frame, message, wParam, lParam);
    }
    // Copied out first, because the entry may be erased before or during the call to the old
    // procedure.
    const WNDPROC old = bar->oldProc;
    if (message == WM_NCDESTROY) {
        Release(frame);
        return CallWindowProcA(old, frame, message, wParam, lParam);
    }
    const LRESULT result = CallWindowProcA(old, frame, message, wParam, lParam);
    if (message == WM_NCPAINT || message == WM_NCACTIVATE || message == WM_SETTEXT) {
        // Looked up again, since the old procedure may have closed the bar while handling the
        // message.
        if (Bar* still = Find(frame)) Draw(frame, *still);
    }
    return result;
}

}  // namespace

extern "C" {

// Refuses a frame that already has a bar. On FALSE the bitmap still belongs to the caller.
PLATFORM_API BOOL QrCapFrameCreated(HWND frame, HBITMAP bitmap, LPCSTR text) {
    if (!frame || !IsWindow(frame) || Find(frame)) return FALSE;
    Bar bar;
    bar.bitmap = bitmap;
    bar.text = text ? text : "";
    bar.oldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(frame, GWLP_WNDPROC));
    if (!bar.oldProc) return FALSE;
    // Stored before the procedure is swapped, so that FrameProc finds the bar from its first
    // message on.
    Bars()[frame] = bar;
    SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc));
    RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return TRUE;
}

PLATFORM_API void QrCapFrameClosing(HWND frame) {
    if (!Find(frame)) return;
    Release(frame);
    // FrameProc no longer has a bar to draw for this frame, so the repaint wipes the mark off the
    // caption.
    if (IsWindow(frame)) RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

PLATFORM_API void QrCapTextChanged(HWND window) {
    // Climbs from the given window to the nearest one with a bar, so a child of the frame may be
    // passed as well.
    for (HWND w = window; w; w = GetParent(w)) {
        if (Find(w)) {
            RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            return;
        }
    }
}

PLATFORM_API BOOL QrCapBitmapRect(HWND frame, RECT* rect) {
    const Bar* bar = Find(frame);
    return bar && rect && BarRect(frame, *bar, rect) ? TRUE : FALSE;
}

}  // extern "C"
