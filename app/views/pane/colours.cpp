/*
 * Supplies the views with colours and draws bitmaps with one colour left out. The palette and the
 * colour list are read from resources on first use, checked by the two parsers, and kept in one
 * static Colours with the shared background brush. FreeProgramColours releases all three and lets
 * a later call load them again. The bitmap functions at the end use none of this state.
 */
#include "pane/colours.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app_state.h"
#include "message_box.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"

namespace views {

namespace {

constexpr int kPaletteDevice = 0x0100;   // RASTERCAPS: the device has a palette

// The two tried flags record an attempt apart from its result, so a failed load is neither
// repeated nor reported again on each call.
struct Colours {
    HPALETTE palette = nullptr;
    bool paletteTried = false;
    std::unique_ptr<std::vector<uint32_t>> table;
    bool tableTried = false;
    HBRUSH background = nullptr;
    COLORREF backgroundColour = 0;
};

Colours& State() {
    static Colours c;
    return c;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is cast before the shift because a promoted byte is a signed int, and shifting it
// by 24 could reach the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The bytes of a resource of the language library; false when missing.
bool ResourceBytes(HMODULE from, LPCSTR name, const uint8_t** data, size_t* size) {
    // The data handed out belongs to the module: it is not freed here and can be read only while
    // that module stays loaded.
    HMODULE module = from ? from : app::App().resources;
    HRSRC found = module ? FindResourceA(module, name, RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    *data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    *size = found ? SizeofResource(module, found) : 0;
    return *data != nullptr;
}

void ReportMissing() { app::ShowMessageId(kMsgResourceMissing, MB_ICONHAND, {app::MsgArg(0)}); }

}  // namespace

bool ParseColorMap(const uint8_t* data, size_t size, std::vector<PALETTEENTRY>* out) {
    out->clear();
    if (!data || size < 4) return false;
    const uint16_t n = Get16(data + 2);
    // The size is checked for the whole list before any entry is read: 256 entries need 4 + 256 *
    // 6 = 1540 bytes. A count of 0 is refused.
    if (n == 0 || n > 256 || size < 4 + size_t{n} * 6) return false;
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = data + 4 + size_t{i} * 6;
        out->push_back(PALETTEENTRY{e[0], e[2], e[4], 0});
    }
    return true;
}

bool ParseColorTable(const uint8_t* data, size_t size, std::vector<uint32_t>* out) {
    out->clear();
    if (!data || size < 4) return false;
    const uint32_t n = Get32(data);
    // The limit is tested first, which keeps the size product small. Unlike the palette parser,
    // this one accepts a count of 0 and returns an empty list.
    if (n > kColourListMax || size < 4 + size_t{n} * 4) return false;
    for (uint32_t i = 0; i < n; ++i) out->push_back(Get32(data + 4 + size_t{i} * 4));
    return true;
}

HPALETTE LoadColorMapPalette(HMODULE from) {
    Colours& c = State();
    // After the first attempt the module argument no longer matters; the kept result is returned,
    // null included.
    if (c.palette || c.paletteTried) return c.palette;
    c.paletteTried = true;
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<PALETTEENTRY> entries;
    if (!ResourceBytes(from, "COLORMAP", &data, &size) || !ParseColorMap(data, size, &entries)) {
        ReportMissing();
        return nullptr;
    }
    // LOGPALETTE already contains one entry, so the block has room for one more than is copied.
    // The entry count is at most 256 and fits a WORD.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    std::memcpy(lp->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
    c.palette = CreatePalette(lp);
    return c.palette;
}

const std::vector<uint32_t>* LoadColorTable(HMODULE from) {
    Colours& c = State();
    if (c.table || c.tableTried) return c.table.get();
    c.tableTried = true;
    const uint8_t* data = nullptr;
    size_t size = 0;
    auto table = std::make_unique<std::vector<uint32_t>>();
    if (!ResourceBytes(from, MAKEINTRESOURCE(kColourListResource), &data, &size) || !ParseColorTable(data, size, table.get())) {
        ReportMissing();
        return nullptr;
    }
    c.table = std::move(table);
    // The list stays owned by the shared state, so the pointer is valid only until
    // FreeProgramColours.
    return c.table.get();
}

HPALETTE ProgramPalette() { return State().palette; }

void FreeProgramColours() {
    Colours& c = State();
    if (c.palette) DeleteObject(c.palette);
    if (c.background) DeleteObject(c.background);
    // Assigning a fresh state also clears the tried flags and frees the colour list.
    c = Colours{};
}

COLORREF DrawMatchColor(HDC dc, uint32_t colour) {
    const bool paletteDevice = dc && (GetDeviceCaps(dc, RASTERCAPS) & kPaletteDevice);
    if ((colour & 0x02000000) && paletteDevice) return colour;
    // The flag byte is masked off before matching, so only the red, green and blue parts count.
    // Without a device context the masked colour itself is returned.
    return dc ? GetNearestColor(dc, colour & 0x00FFFFFF) : (colour & 0x00FFFFFF);
}

COLORREF BackgroundColourFor(const ObjStyleBlock& style) {
    if (!ColourIsNone(style.fillColour)) return style.fillColour & kColourMask;
    const uint32_t t = style.textColour & 0xFFFFFF;
    const int r = t & 0xFF, g = (t >> 8) & 0xFF, b = (t >> 16) & 0xFF;
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    // The sum of the strongest and weakest part serves as a measure of lightness. Yellow text
    // (255, 255, 0) gives 255 and gets black; dark blue (0, 0, 128) gives 128 and gets white.
    return hi + lo > 254 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

HBRUSH DrawPrepareBackground(HDC dc, const ObjStyleBlock& style, HWND window) {
    Colours& c = State();
    const COLORREF colour = BackgroundColourFor(style);
    if (dc) {
        SetBkColor(dc, colour);
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, style.textColour & kColourMask);
    }
    // The brush is remade only when the colour changes, and the old one is deleted then. Callers
    // must therefore not delete the returned brush, nor keep it or leave it selected across a call
    // with another colour.
    if (!c.background || c.backgroundColour != colour) {
        if (c.background) DeleteObject(c.background);
        c.background = CreateSolidBrush(colour);
        c.backgroundColour = colour;
    }
    if (dc && window) {
        POINT p{0, 0};
        ClientToScreen(window, &p);
        // A window whose client area starts at screen x 100 gets a brush origin of 2.
        SetBrushOrgEx(dc, p.x % 7, p.y % 7, nullptr);
    }
    return c.background;
}

}  // namespace views

namespace views {

void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, COLORREF transparent,
                           int sourceX, int sourceY, bool mirrorX, bool mirrorY) {
    if (!dc || !bitmap || width <= 0 || height <= 0) return;
    HDC source = CreateCompatibleDC(dc);
    HDC maskDc = CreateCompatibleDC(dc);
    HDC imageDc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP image = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    HGDIOBJ oldImage = SelectObject(imageDc, image);
    // The mask: white where the picture has the transparent colour.
    SetBkColor(source, transparent);
    // Copying from a colour to a monochrome bitmap turns pixels of the source's background colour
    // white and all others black, so that colour has to be set before this copy.
    BitBlt(maskDc, 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);
    // The picture with its transparent parts black.
    BitBlt(imageDc, 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);
    // Mask bits set (transparent) become white, clear ones black.
    SetBkColor(imageDc, RGB(255, 255, 255));
    SetTextColor(imageDc, RGB(0, 0, 0));
    BitBlt(imageDc, 0, 0, width, height, maskDc, 0, 0, 0x00220326UL);   // DSna: the picture AND NOT the mask
    // These two colours decide how the monochrome mask is expanded on the target: white where the
    // picture is transparent, black elsewhere. The old ones are put back at the end.
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    // A mirrored copy starts at the last pixel and runs backwards: x 10 with width 20 starts at 29
    // with width -20.
    const int dx = mirrorX ? x + width - 1 : x, dy = mirrorY ? y + height - 1 : y;
    const int dw = mirrorX ? -width : width, dh = mirrorY ? -height : height;
    // AND with the mask keeps the target under transparent pixels and blackens the rest. The OR
    // that follows fills the blackened part and changes nothing where the picture is black, so the
    // order matters.
    StretchBlt(dc, dx, dy, dw, dh, maskDc, 0, 0, width, height, SRCAND);
    StretchBlt(dc, dx, dy, dw, dh, imageDc, 0, 0, width, height, SRCPAINT);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
    // The old objects go back first, because a bitmap still selected into a device context cannot
    // be deleted. The caller's bitmap is only deselected and stays the caller's.
    SelectObject(source, oldSource);
    SelectObject(maskDc, oldMask);
    SelectObject(imageDc, oldImage);
    DeleteObject(mask);
    DeleteObject(image);
    DeleteDC(source);
    DeleteDC(maskDc);
    DeleteDC(imageDc);
}

void DrawBitmapTransparent(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    BITMAP info{};
    // GetObjectA also fails for a handle that is no longer valid, and then nothing is drawn.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
    DrawTransparentBitmap(dc, bitmap, x, y, info.bmWidth, info.bmHeight, transparent, 0, 0, false, false);
}

}  // namespace views
