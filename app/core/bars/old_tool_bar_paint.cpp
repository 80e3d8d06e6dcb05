// COldToolBar's drawing: the image well with the system colours mapped in,
// the shared glyph and mask DCs, the dither brush, and the button faces in
// their normal, pressed, checked, indeterminate and disabled states.
#include <cstring>
#include <vector>

#include "old_tool_bar.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"

namespace app {

namespace {

// Raster operations: the brush where the mask is 0 (dest kept where 1),
// and the brush where the mask is 1.
constexpr DWORD kRopBrushOnZero = 0x00B8074A;
constexpr DWORD kRopBrushOnOne = 0x00E20746;

// The bitmap colours that follow the system colours, as colour-table
// entries (blue, green, red, 0).
struct ColourMapEntry {
    uint32_t rgbqFrom;
    int sysColour;
};
constexpr ColourMapEntry kColourMap[] = {
    {0x00000000, COLOR_BTNTEXT},
    {0x00808080, COLOR_BTNSHADOW},
    {0x00C0C0C0, COLOR_BTNFACE},
    {0x00FFFFFF, COLOR_BTNHIGHLIGHT},
};

// A COLORREF has red in its low byte, while a colour-table entry read as a 32-bit number has blue
// there, so the two are exchanged: RGB(1, 2, 3) is 0x00030201 and becomes 0x00010203.
uint32_t ColourTableEntry(COLORREF c) {
    return static_cast<uint32_t>(GetBValue(c)) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           (static_cast<uint32_t>(GetRValue(c)) << 16);
}

HBITMAP CreateDitherBitmap() {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 8;
    info.header.biHeight = 8;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    // Bit 0 shows the button face and bit 1 the highlight. The colours are fixed into the bitmap
    // here, so it has to be made again whenever the system colours change.
    info.colours[0] = {GetBValue(face), GetGValue(face), GetRValue(face), 0};
    info.colours[1] = {GetBValue(light), GetGValue(light), GetRValue(light), 0};
    // Rows of 32 bits: a checkerboard.
    uint32_t rows[8];
    // A scan line is padded to 32 bits, but the bitmap is 8 pixels wide, so only the first byte in
    // memory of each row shows: 0x55 in even rows and 0xAA in odd ones, which shifts the pattern
    // by one pixel from row to row.
    for (int i = 0; i < 8; ++i) rows[i] = (i & 1) ? 0x5555AAAAu : 0xAAAA5555u;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateDIBitmap(screen, &info.header, CBM_INIT, rows, reinterpret_cast<BITMAPINFO*>(&info),
                                      DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return bitmap;
}

// The DCs and brush every bar shares; made by the first bar, gone at exit.
struct SharedDrawing {
    HDC glyph = nullptr;
    HDC mono = nullptr;
    HBITMAP dither = nullptr;
    HBRUSH ditherBrush = nullptr;
    SharedDrawing() {
        glyph = ::CreateCompatibleDC(nullptr);
        mono = ::CreateCompatibleDC(nullptr);
        RemakeDither();
    }
    ~SharedDrawing() {
        if (ditherBrush) ::DeleteObject(ditherBrush);
        if (dither) ::DeleteObject(dither);
        if (glyph) ::DeleteDC(glyph);
        if (mono) ::DeleteDC(mono);
    }
    // The new bitmap and brush are both made before the old ones are deleted, so when either step
    // fails the previous brush stays in use.
    void RemakeDither() {
        HBITMAP bitmap = CreateDitherBitmap();
        HBRUSH brush = bitmap ? ::CreatePatternBrush(bitmap) : nullptr;
        if (!brush) {
            if (bitmap) ::DeleteObject(bitmap);
            return;
        }
        if (ditherBrush) ::DeleteObject(ditherBrush);
        if (dither) ::DeleteObject(dither);
        dither = bitmap;
        ditherBrush = brush;
    }
    bool Ready() const { return glyph && mono && ditherBrush; }
};

// Built on the first call. The bars share these DCs, so whatever is selected into them must be
// taken out again before another user draws.
SharedDrawing& Shared() {
    static SharedDrawing shared;
    return shared;
}

void Frame3d(HDC dc, int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight) {
    auto fill = [dc](int fx, int fy, int fw, int fh, COLORREF c) {
        const RECT r{fx, fy, fx + fw, fy + fh};
        HBRUSH brush = ::CreateSolidBrush(c);
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    };
    // The top and left strips stop one pixel short, leaving the top-right and bottom-left corners
    // to the bottomRight colour. For w = 23 the top strip covers offsets 0 to 21 and the right
    // strip takes 22.
    fill(x, y, w - 1, 1, topLeft);
    fill(x, y, 1, h - 1, topLeft);
    fill(x + w - 1, y, 1, h, bottomRight);
    fill(x, y + h - 1, w, 1, bottomRight);
}

void FillColour(HDC dc, int x, int y, int w, int h, COLORREF c) {
    const RECT r{x, y, x + w, y + h};
    HBRUSH brush = ::CreateSolidBrush(c);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

}  // namespace

HBITMAP LoadSysColorBitmap(HINSTANCE module, HRSRC resource) {
    HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? ::LockResource(loaded) : nullptr);
    const DWORD size = resource ? ::SizeofResource(module, resource) : 0;
    if (!data || size < sizeof(BITMAPINFOHEADER) + 64) return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biBitCount > 8 || header.biBitCount == 0) return nullptr;
    // The pixels follow a full colour table of 4 bytes per colour: with a 40-byte header and 4
    // bits per pixel they start at 40 + 16 * 4 = 104.
    const size_t pixelsAt = header.biSize + (size_t{4} << header.biBitCount);
    // Rows are rounded up to 32-bit units: 20 pixels of 4 bits are 80 bits, which take three units
    // or 12 bytes.
    const size_t stride = ((static_cast<size_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    const size_t height = static_cast<size_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    if (header.biWidth <= 0 || height == 0 || pixelsAt + stride * height > size) return nullptr;

    // The header and the 16 colours, the colours mapped to the system's.
    std::vector<uint8_t> scratch(data, data + header.biSize + 64);
    // Resource memory is read-only, so the colours are replaced in the scratch copy, while the
    // pixels are still read from the resource itself.
    auto* colours = reinterpret_cast<uint32_t*>(scratch.data() + header.biSize);
    for (int i = 0; i < 16; ++i)
        for (const ColourMapEntry& m : kColourMap)
            if ((colours[i] & 0x00FFFFFF) == m.rgbqFrom) {
                // The break after this keeps a replaced entry from matching a later row. If the
                // system's shadow colour were 0xC0C0C0, dark grey would otherwise be mapped to it
                // and then on to the face colour.
                colours[i] = ColourTableEntry(::GetSysColor(m.sysColour));
                break;
            }
    auto* info = reinterpret_cast<BITMAPINFO*>(scratch.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);

    HDC screen = ::GetDC(nullptr);
    // The bitmap is made to match the screen DC because a new memory DC holds a monochrome bitmap,
    // and one compatible with that would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, header.biWidth, static_cast<int>(height));
    ::ReleaseDC(nullptr, screen);
    if (!bitmap) return nullptr;
    HDC glyph = Shared().glyph;
    // The previous bitmap is put back after the copy, since a bitmap can be selected into only one
    // DC at a time and the result is later selected again for drawing.
    HGDIOBJ old = ::SelectObject(glyph, bitmap);
    ::StretchDIBits(glyph, 0, 0, header.biWidth, static_cast<int>(height), 0, 0, header.biWidth,
                    static_cast<int>(height), data + pixelsAt, info, DIB_RGB_COLORS, SRCCOPY);
    ::SelectObject(glyph, old);
    return bitmap;
}

// Selects the image well and a fresh monochrome mask into the shared DCs for a run of DrawButton
// calls. A true result must be matched by EndDrawButton; after false there is nothing to undo.
bool COldToolBar::PrepareDrawButton() {
    SharedDrawing& s = Shared();
    if (!s.Ready() || !m_hbmImageWell) return false;
    // The mask is two pixels smaller than the button each way, the size DrawButton later copies
    // from it.
    m_hbmMono = ::CreateBitmap(m_cxButton - 2, m_cyButton - 2, 1, 1, nullptr);
    m_oldGlyph = ::SelectObject(s.glyph, m_hbmImageWell);
    m_oldMono = m_hbmMono ? ::SelectObject(s.mono, m_hbmMono) : nullptr;
    if (!m_hbmMono || !m_oldGlyph || !m_oldMono) {
        // Some of the three steps may have worked; EndDrawButton undoes just those, as it tests
        // each handle.
        EndDrawButton();
        return false;
    }
    return true;
}

void COldToolBar::EndDrawButton() {
    SharedDrawing& s = Shared();
    // The original bitmaps go back in before the mask is deleted, because GDI does not delete a
    // bitmap that is still selected into a DC. The same holds for the image well when it is
    // replaced later.
    if (m_oldGlyph) ::SelectObject(s.glyph, m_oldGlyph);
    if (m_oldMono) ::SelectObject(s.mono, m_oldMono);
    if (m_hbmMono) ::DeleteObject(m_hbmMono);
    m_oldGlyph = m_oldMono = nullptr;
    m_hbmMono = nullptr;
}

// Makes a mask that is 0 where the image has its glyph and 1 elsewhere. Copying colour to
// monochrome turns pixels equal to the source DC's background colour into 1 and others into 0, so
// the first copy marks the face-coloured pixels.
void COldToolBar::CreateMask(int image, int x, int y, bool highlight, bool highlightShadow) {
    SharedDrawing& s = Shared();
    ::PatBlt(s.mono, 0, 0, m_cxButton - 2, m_cyButton - 2, WHITENESS);
    ::SetBkColor(s.glyph, afxData.clrBtnFace);
    ::BitBlt(s.mono, x, y, m_cxImage, m_cyImage, s.glyph, image * m_cxImage, 0, SRCCOPY);
    // The second copy is ORed in, so highlight pixels count as background too and only the darker
    // parts of the glyph remain 0.
    if (highlight) {
        ::SetBkColor(s.glyph, afxData.clrBtnHilite);
        ::BitBlt(s.mono, x, y, m_cxImage, m_cyImage, s.glyph, image * m_cxImage, 0, SRCPAINT);
    }
    // ANDing the mask with itself moved by one pixel right and down widens the glyph area: a 0 at
    // (5, 5) also clears (6, 6), where the highlight of a disabled glyph lies.
    if (highlightShadow) ::BitBlt(s.mono, 1, 1, m_cxButton - 3, m_cyButton - 3, s.mono, 0, 0, SRCAND);
}

// Needs the DCs as PrepareDrawButton leaves them: the image comes from the shared glyph DC and the
// masks are built in the mono DC.
void COldToolBar::DrawButton(HDC dc, int x, int y, int image, UINT style) {
    const bool win4 = afxData.bWin4 != FALSE;
    int w = m_cxButton, h = m_cyButton;
    if (!win4) {
        // The four frame lines leave out the corner pixels, which gives the button its rounded
        // look. What follows then works on the area inside the frame.
        FillColour(dc, x + 1, y, w - 2, 1, afxData.clrWindowFrame);
        FillColour(dc, x + 1, y + h - 1, w - 2, 1, afxData.clrWindowFrame);
        FillColour(dc, x, y + 1, 1, h - 2, afxData.clrWindowFrame);
        FillColour(dc, x + w - 1, y + 1, 1, h - 2, afxData.clrWindowFrame);
        ++x;
        ++y;
        w -= 2;
        h -= 2;
    }
    FillColour(dc, x, y, w, h, afxData.clrBtnFace);
    // The spare pixel of an odd difference goes to the right or bottom. On the win4 look a 23 x 22
    // button with a 16 x 15 image gives dx = (23 - 16 - 1) / 2 = 3 and dy = 7 / 2 = 3.
    int dx = (w - m_cxImage - 1) / 2, dy = (h - m_cyImage) / 2;
    const COLORREF face = afxData.clrBtnFace, shadow = afxData.clrBtnShadow, light = afxData.clrBtnHilite,
                   frame = afxData.clrWindowFrame;
    if (style & (kToolPressed | kToolChecked)) {
        Frame3d(dc, x, y, w, h, win4 ? frame : shadow, win4 ? light : face);
        if (win4) Frame3d(dc, x + 1, y + 1, w - 2, h - 2, shadow, face);
        // Moving the image by one pixel right and down makes the button look pushed in.
        ++dx;
        ++dy;
    } else {
        Frame3d(dc, x, y, w, h, light, win4 ? frame : shadow);
        Frame3d(dc, x + 1, y + 1, w - 2, h - 2, face, shadow);
    }
    SharedDrawing& s = Shared();
    // A held button shows its plain image whatever its other bits say. A disabled one that is not
    // held skips the copy, because its glyph is drawn from the mask alone.
    if ((style & kToolPressed) || !(style & kToolDisabled)) {
        ::BitBlt(dc, x + dx, y + dy, m_cxImage, m_cyImage, s.glyph, image * m_cxImage, 0, SRCCOPY);
        if (style & kToolPressed) return;
    }
    if (style & (kToolDisabled | kToolIndeterminate)) {
        // The copies below turn mask bits into the text and background colours of dc, so these
        // must be black for 0 and white for 1, or the raster operations would mix colours instead
        // of choosing between brush and destination.
        CreateMask(image, dx, dy, true, false);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
        if (style & kToolDisabled) {
            // The highlight copy lies one pixel right and down and is drawn first, so the shadow
            // copy that follows covers it except along the edges, which makes the glyph look
            // engraved.
            HBRUSH brush = ::CreateSolidBrush(light);
            HGDIOBJ old = ::SelectObject(dc, brush);
            ::BitBlt(dc, x + 1, y + 1, m_cxButton - 2, m_cyButton - 2, s.mono, 0, 0, kRopBrushOnZero);
            ::SelectObject(dc, old);
            ::DeleteObject(brush);
        }
        HBRUSH brush = ::CreateSolidBrush(shadow);
        HGDIOBJ old = ::SelectObject(dc, brush);
        ::BitBlt(dc, x, y, m_cxButton - 2, m_cyButton - 2, s.mono, 0, 0, kRopBrushOnZero);
        ::SelectObject(dc, old);
        ::DeleteObject(brush);
    }
    if (style & (kToolChecked | kToolIndeterminate)) {
        const int bx = afxData.cxBorder2, by = afxData.cyBorder2;
        // The mask is copied to (x + bx, y + by), so the glyph is placed that much nearer the
        // mask's origin to land on the image already drawn. For a disabled button the mask also
        // spares the highlight edge.
        CreateMask(image, dx - bx, dy - by, true, (style & kToolDisabled) != 0);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
        // The dithered area stays inside the frame: on the win4 look with a border of 2, a 23 x 22
        // button gets 23 - 4 = 19 by 18 pixels.
        const int d = ((style & kToolIndeterminate) && !win4) ? 3 : 2 * bx;
        // The dither brush goes where the mask is 1, so it fills the background around the glyph
        // and leaves the glyph itself as drawn.
        HGDIOBJ old = ::SelectObject(dc, s.ditherBrush);
        ::BitBlt(dc, x + bx, y + by, w - d, h - d, s.mono, 0, 0, kRopBrushOnOne);
        ::SelectObject(dc, old);
    }
}

void COldToolBar::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    // The base class has already painted by now, so without an image well the bar still shows its
    // borders. The DCs are prepared once for the whole run of buttons.
    if (!m_hbmImageWell || !PrepareDrawButton()) return;
    for (int i = 0; i < GetCount(); ++i) {
        const Element& e = m_elements[static_cast<size_t>(i)];
        // Separators have no face, and their image field holds a width that must not be used as an
        // image index.
        if (e.style & (kToolSeparator | kToolControl)) continue;
        CRect r;
        GetItemRect(i, r);
        DrawButton(dc->m_hDC, r.left, r.top, e.image, e.style);
    }
    EndDrawButton();
}

LRESULT COldToolBar::OnSysColorChangeMessage(WPARAM, LPARAM) {
    // CreateMask finds the background by comparing the image well with afxData's face and
    // highlight colours, while the well is coloured from GetSysColor. Both have to be refreshed
    // together, or the masks would no longer match the images.
    afxData.UpdateSysColors();
    Shared().RemakeDither();
    if (m_hRsrcImageWell) {
        // The old well is deleted only once its replacement exists, so a failed rebuild keeps the
        // images in their former colours.
        if (HBITMAP rebuilt = LoadSysColorBitmap(m_hInstImageWell, m_hRsrcImageWell)) {
            if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
            m_hbmImageWell = rebuilt;
        }
    }
    if (m_hWnd) Invalidate(TRUE);
    return 0;
}

}  // namespace app
