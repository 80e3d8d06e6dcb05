/*
 * Shows a start-up picture with text lines over it and closes itself by timer. WM_INITDIALOG
 * copies the picture resource into a bounded block, turns it into a palette and a bitmap, sets the
 * fonts, centres the dialog and starts the timer; WM_SIZE moves the texts and WM_PAINT draws the
 * bitmap. The bitmap is shared by the whole process, while palette and fonts hang on the dialog as
 * window properties. Each tick tries to close, which succeeds only once the main frame exists;
 * destroying the dialog then frees all these objects.
 */
#include "splash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "sticky_note.h"

namespace {

constexpr size_t kHeaderBytes = 40;
constexpr uint32_t kMostColours = 256;
constexpr int kTextPoints = 7;
constexpr int kTextControls[] = {110, 111, 112, 115, 116, 117, 118, 119};
// The text controls plus 109, which is moved with them but is not in the list that gets the
// regular font.
constexpr int kPlacedControls[] = {110, 111, 112, 115, 116, 117, 118, 119, 109};
// The window properties the dialog keeps (positions of the atom table).
constexpr int kPropPalette = 0, kPropRegularFont = 2, kPropBoldFont = 4;

// The process's one splash picture.
HBITMAP& SplashBitmap() {
    // Null means there is no picture: PaintSplash then draws nothing, and FreeSplash resets it to
    // null so that a deleted handle is never painted.
    static HBITMAP bitmap = nullptr;
    return bitmap;
}

template <typename T>
T Prop(HWND dialog, int position) {
    // GetPropA gives null for a property that was never set, so callers test the result before
    // using it.
    return reinterpret_cast<T>(GetPropA(dialog, app::PropName(position)));
}

HPALETTE MakePalette(const SplashDib& dib) {
    // Pictures without a colour table, such as 24-bit ones with biClrUsed 0, need no palette;
    // callers take null as none.
    if (dib.colours == 0) return nullptr;
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + dib.colours * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(dib.colours);
    const uint8_t* table = dib.block.data() + kHeaderBytes;
    for (uint32_t i = 0; i < dib.colours; ++i) {
        const uint8_t* quad = table + 4 * i;  // blue, green, red, reserved
        palette->palPalEntry[i] = PALETTEENTRY{quad[2], quad[1], quad[0], 0};
    }
    return CreatePalette(palette);
}

// Loads the bundle's picture, makes its palette and the device-dependent
// bitmap, and sizes the dialog to the picture. Without a readable picture
// the splash shows its texts only.
void LoadPicture(HWND dialog) {
    HMODULE bundle = app::App().resources;
    HRSRC found = bundle ? FindResourceA(bundle, "splash", RT_BITMAP) : nullptr;
    HGLOBAL loaded = found ? LoadResource(bundle, found) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!data) return;
    // SplashReadDib copies what it needs, so nothing below reads the resource memory again.
    const SplashDib dib = SplashReadDib(data, SizeofResource(bundle, found));
    if (!dib.valid) return;
    HPALETTE palette = MakePalette(dib);
    HDC dc = GetDC(dialog);
    HPALETTE previous = nullptr;
    if (dc && palette) {
        // The palette has to be selected and realized before CreateDIBitmap, which matches the
        // picture's colours to what this DC can show.
        previous = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    if (dc) {
        const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.block.data());
        // The bits follow the header and the colour table: with 256 colours they start at 40 + 4 *
        // 256 = 1064.
        const uint8_t* bits = dib.block.data() + kHeaderBytes + 4 * dib.colours;
        if (SplashBitmap()) DeleteObject(SplashBitmap());
        SplashBitmap() = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
        if (previous) SelectPalette(dc, previous, FALSE);
        ReleaseDC(dialog, dc);
    }
    // The dialog owns the palette from here on: PaintSplash selects it for every paint and
    // FreeSplash deletes it.
    if (palette) SetPropA(dialog, app::PropName(kPropPalette), palette);
    // The height is negative for a picture stored top row first, hence the absolute value. A
    // change of size sends WM_SIZE at once, so PlaceTexts runs inside this call, before SetFonts.
    SetWindowPos(dialog, nullptr, 0, 0, dib.header.biWidth, std::abs(dib.header.biHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT TextFont(HDC dc, int weight) {
    LOGFONTA lf{};
    return DlgDescribeUiFont(&lf, dc, weight, kTextPoints) ? CreateFontIndirectA(&lf) : nullptr;
}

void SetFonts(HWND dialog) {
    HWND first = GetDlgItem(dialog, IDC_SPLASH_LINE_FIRST);
    HDC dc = first ? GetDC(first) : nullptr;
    HFONT regular = nullptr, bold = nullptr;
    if (dc) {
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(first, WM_GETFONT, 0, 0)));
        regular = TextFont(dc, FW_NORMAL);
        bold = TextFont(dc, FW_BOLD);
        SelectObject(dc, previous);
        ReleaseDC(first, dc);
    }
    for (int id : kTextControls)
        if (regular) SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(regular), 0);
    // Runs after the regular font is set, so bold wins for a control that is in both lists.
    for (int id : {IDC_SPLASH_TITLE, IDC_SPLASH_WHITE_LINE})
        if (bold) SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(bold), 0);
    // WM_SETFONT does not hand over ownership, so the fonts are kept as properties for FreeSplash
    // to delete.
    SetPropA(dialog, app::PropName(kPropRegularFont), regular);
    SetPropA(dialog, app::PropName(kPropBoldFont), bold);
}

// A timer with a callback does not reach the dialog procedure through dispatching, so the tick is
// passed on as WM_TIMER by hand.
void CALLBACK SplashTimer(HWND dialog, UINT, UINT_PTR id, DWORD time) {
    AppSplashDlgProc(dialog, WM_TIMER, id, static_cast<LPARAM>(time));
}

BOOL InitSplash(HWND dialog) {
    LoadPicture(dialog);
    char title[256] = {};
    HMODULE bundle = app::App().resources;
    if (bundle && LoadStringA(bundle, IDS_SPLASH_TITLE, title, sizeof title)) SetDlgItemTextA(dialog, IDC_SPLASH_TITLE, title);
    SetFonts(dialog);
    // Centring reads the window's current size, so it has to follow LoadPicture, which sets it.
    WndCenterOver(dialog, GetDesktopWindow(), FALSE);
    HWND ok = GetDlgItem(dialog, IDOK);
    // With a timer running the OK button is not needed. If the timer cannot be created, the button
    // is the way to close the splash, so it is shown and enabled.
    if (SetTimer(dialog, SPLASH_TIMER, SPLASH_TIMER_MS, SplashTimer)) {
        if (ok) ShowWindow(ok, SW_HIDE);
    } else if (ok) {
        ShowWindow(ok, SW_SHOWNOACTIVATE);
        EnableWindow(ok, TRUE);
    }
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

// The template's dialog-unit positions become pixel positions on the picture.
void PlaceTexts(HWND dialog) {
    HDC dc = GetDC(dialog);
    if (!dc) return;
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    // Both divisors are kept at 1 or more, so odd font metrics cannot cause a division by zero.
    const unsigned h = tm.tmHeight > 0 ? static_cast<unsigned>(tm.tmHeight) : 1;
    const unsigned w = static_cast<unsigned>(std::max(1, SplashWidthDivisor(tm.tmAveCharWidth)));
    for (int id : kPlacedControls) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) continue;
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        // Negative positions are raised to 0 first, since the unsigned arithmetic would turn them
        // into huge values. With an average width of 6 the divisor is 10, so a left edge of 100
        // becomes 100 * 4 / 10 = 40; with a font height of 16 a top edge of 100 becomes 50.
        const int x = static_cast<int>(static_cast<unsigned>(std::max<LONG>(r.left, 0)) * 4 / w);
        const int y = static_cast<int>(static_cast<unsigned>(std::max<LONG>(r.top, 0)) * 8 / h);
        MoveWindow(control, x, y, r.right - r.left, r.bottom - r.top, FALSE);
    }
}

void PaintSplash(HWND dialog) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(dialog, &ps);
    HPALETTE palette = Prop<HPALETTE>(dialog, kPropPalette);
    HPALETTE previous = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);
    if (HBITMAP bitmap = SplashBitmap()) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before that is deleted, because it lives on for
        // later paints and for DeleteObject.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (previous) SelectPalette(dc, previous, FALSE);
    EndPaint(dialog, &ps);
}

// Closes once the main frame exists and hands it the start-up; before
// that only hides (the timer tries again).
void CloseSplash(HWND dialog) {
    HWND frame = app::App().mainWindow;
    if (!frame || !IsWindow(frame)) {
        // The timer is left running, so after an early close the hidden dialog is destroyed by a
        // later tick, once the frame exists.
        ShowWindow(dialog, SW_HIDE);
        return;
    }
    KillTimer(dialog, SPLASH_TIMER);
    // Sends WM_DESTROY before returning, so FreeSplash has already run when the next line
    // executes.
    DestroyWindow(dialog);
    if (app::App().splashWindow == dialog) app::App().splashWindow = nullptr;
    BringWindowToTop(frame);
    EnableWindow(frame, FALSE);
    // Posted rather than sent, so the frame handles it from its message queue after this procedure
    // has returned.
    PostMessageA(frame, WM_SPLASH_CLOSED, 0, 0);
}

void FreeSplash(HWND dialog) {
    for (int position : {kPropRegularFont, kPropBoldFont, kPropPalette}) {
        if (HGDIOBJ object = Prop<HGDIOBJ>(dialog, position)) DeleteObject(object);
        RemovePropA(dialog, app::PropName(position));
    }
    if (SplashBitmap()) {
        DeleteObject(SplashBitmap());
        SplashBitmap() = nullptr;
    }
}

}  // namespace

SplashDib SplashReadDib(const uint8_t* data, size_t size) {
    SplashDib dib;
    if (!data || size < kHeaderBytes) return dib;
    std::memcpy(&dib.header, data, kHeaderBytes);
    const BITMAPINFOHEADER& h = dib.header;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biBitCount == 0 || h.biBitCount > 32) return dib;
    // The colour table: biClrUsed, or a full table for up to 8 bits; never
    // more than 256 entries nor more than the resource holds.
    uint64_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
    // The last bound keeps the table inside the resource, so the subtraction for the available
    // bytes below cannot wrap: a 60-byte resource keeps at most (60 - 40) / 4 = 5 entries.
    colours = std::min<uint64_t>({colours, kMostColours, (size - kHeaderBytes) / 4});
    dib.colours = static_cast<uint32_t>(colours);
    // Rows are rounded up to whole DWORDs: 10 pixels of 24 bits are 240 bits, which gives 271 / 32
    // = 8 DWORDs or 32 bytes. Even the largest width and height keep stride times rows below 2^64,
    // so the size check sees the true product.
    const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    const uint64_t needed = stride * rows;
    const size_t tableEnd = kHeaderBytes + 4 * dib.colours;
    const size_t available = size - tableEnd;
    // The copy holds every row the system reads; the resource fills what it has.
    if (needed > (uint64_t{1} << 28)) return dib;
    dib.imageBytes = static_cast<size_t>(needed);
    // If the image needs 320 bytes and the resource holds 300 after the table, 300 are copied and
    // the last 20 stay zero from the assign.
    dib.bitsCopied = std::min<size_t>({available, dib.imageBytes, h.biSizeImage ? h.biSizeImage : dib.imageBytes});
    dib.block.assign(tableEnd + dib.imageBytes, 0);
    std::memcpy(dib.block.data(), data, tableEnd);
    std::memcpy(dib.block.data() + tableEnd, data + tableEnd, dib.bitsCopied);
    auto* copy = reinterpret_cast<BITMAPINFOHEADER*>(dib.block.data());
    // The copied table starts right after 40 bytes, and the system looks for it at biSize, so the
    // two must agree; biClrUsed likewise has to match the entries kept.
    copy->biSize = kHeaderBytes;
    copy->biClrUsed = dib.colours;
    copy->biSizeImage = static_cast<DWORD>(dib.imageBytes);
    copy->biCompression = 0;
    dib.header = *copy;
    dib.valid = true;
    return dib;
}

// Widths up to 5 are used as they are and larger ones grow by 4: 5 gives 5, 6 gives 10.
int SplashWidthDivisor(int averageCharWidth) { return averageCharWidth > 5 ? averageCharWidth + 4 : averageCharWidth; }

HBRUSH SplashCtlColorStatic(HWND dialog, HDC dc, HWND control) {
    if (control == GetDlgItem(dialog, IDOK)) return nullptr;
    if (control == GetDlgItem(dialog, IDC_SPLASH_WHITE_LINE)) SetTextColor(dc, RGB(255, 255, 255));
    // Transparent text and a hollow brush let the picture show behind the lines. Null for the OK
    // button makes the dialog procedure return 0, which leaves it to the default colours.
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

INT_PTR CALLBACK AppSplashDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return InitSplash(dialog);
    case WM_SIZE: PlaceTexts(dialog); return 0;
    case WM_PAINT: PaintSplash(dialog); return 0;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            SplashCtlColorStatic(dialog, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_COMMAND:
        // Compares the whole wParam, so only an OK command with notification code 0, as a button
        // click sends, gets through.
        if (wParam != IDOK) return 0;
        CloseSplash(dialog);
        return 1;
    case WM_TIMER:
    case WM_CLOSE: CloseSplash(dialog); return 1;
    case WM_DESTROY: FreeSplash(dialog); return 0;
    default: return 0;
    }
}

// The screen, as the desktop window's rectangle.
RECT DesktopRect() {
    RECT desktop{};
    if (!GetWindowRect(GetDesktopWindow(), &desktop) || IsRectEmpty(&desktop))
        desktop = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return desktop;
}

void WndCenterOver(HWND window, HWND reference, BOOL repaint) {
    const RECT desktop = DesktopRect();
    // Without a qualifying window in the chain the screen is the reference.
    RECT area = desktop;
    // Climbs to the first visible window that overlaps the screen. InitSplash passes the desktop
    // window itself, which ends the loop at once and centres on the screen.
    for (HWND w = reference; w; w = GetParent(w)) {
        if (w == GetDesktopWindow()) break;
        RECT r{}, common{};
        GetWindowRect(w, &r);
        if (IsWindowVisible(w) && IntersectRect(&common, &r, &desktop)) {
            area = r;
            break;
        }
    }
    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    int x = (area.left + area.right - width) / 2;
    int y = (area.top + area.bottom - height) / 2;
    // The bottom edge is corrected before the top, so a window taller than the screen keeps its
    // top visible: 1200 high on 1080 gives -60, then -120, then 0.
    if (y + height > desktop.bottom) y = desktop.bottom - height;
    if (y < 0) y = 0;
    if (x < 0) x = 0;
    if (x + width > desktop.right) x = desktop.right - width;
    MoveWindow(window, x, y, width, height, repaint);
}
