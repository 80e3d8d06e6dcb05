// Drawing: device contexts, mapping modes, pens, brushes, fonts, bitmaps and
// DIBs, regions and clipping, shapes, text and raster operations. Drawing
// stands on 32-bit image surfaces; raster operations work on the pixels.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/win_types.h"

// Gives 0x00BBGGRR, red lowest. Cutting each argument to a byte first keeps an oversized value out
// of its neighbours: RGB(255, 128, 0) is 0x000080FF, and RGB(256, 0, 0) is black. BitmapPixels
// words hold red and blue the other way round, so a COLORREF must be swapped before it is stored
// there.
#define RGB(r, g, b) \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
// The cast to BYTE does the masking, so the high byte of a PALETTERGB value does not disturb the
// result.
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))
// The high byte tells the kinds of COLORREF apart: 0 for plain RGB, 1 for a palette index, 2 for
// PALETTERGB. PALETTEINDEX(3) is 0x01000003, which read as RGB would be almost black.
#define PALETTEINDEX(i) (static_cast<COLORREF>(0x01000000 | static_cast<WORD>(i)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// Its high byte is 0xFF, which RGB, PALETTEINDEX and PALETTERGB cannot produce, so it can be told
// from a colour. Compare the whole value: its three colour bytes alone read as white.
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
// A failure value distinct from null, so a test for null alone misses it.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
// A memory DC has a type number of its own, so code that asks whether a handle is a DC has to
// accept this as well as OBJ_DC.
#define OBJ_MEMDC 10

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
// Selected into a DC, it leaves the inside of shapes unpainted; it is a real object, not a null
// handle.
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// Cuts a pen style down to its low four bits before it is compared with the PS_ values above.
#define PS_STYLE_MASK 0x0000000F

// Brush styles and hatches.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Mapping modes.
#define MM_TEXT 1
// From here to MM_TWIPS a unit is a fixed physical length and y grows upwards, so moving down the
// page takes negative y. At 96 dots per inch, 1440 twips or 100 MM_LOENGLISH units cover 96
// pixels.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Here and in MM_ANISOTROPIC the program sets the extents itself; this mode shrinks one viewport
// extent to keep both axes at the same scale, so set the window extent before the viewport extent.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Background modes, polygon fill modes, stretch modes.
#define TRANSPARENT 1
#define OPAQUE 2
// The background, fill and stretch modes reuse the same small numbers, so a constant handed to the
// wrong setter compiles and picks another mode: TRANSPARENT given to SetPolyFillMode means
// ALTERNATE.
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// Binary raster operations (SetROP2).
#define R2_BLACK 1
// The value less one is a truth table whose bit number is 2 * pen + destination. R2_COPYPEN is 13,
// and 12 is binary 1100: bits 2 and 3, the cases where the pen bit is set.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
// Drawing the same line twice in this mode restores the pixels, which is what makes it fit for
// rubber-band outlines.
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (the high word's low byte is the operation index).
#define SRCCOPY 0x00CC0020UL
// The operation index is a truth table whose bit number is 4 * pattern + 2 * source + destination.
// SRCPAINT's 0xEE has only bits 0 and 4 clear, the cases where source and destination are both 0,
// so it is source OR destination.
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
// Index 0x44 sets bits 2 and 6: source AND NOT destination.
#define SRCERASE 0x00440328UL
#define NOTSRCCOPY 0x00330008UL
#define NOTSRCERASE 0x001100A6UL
#define MERGECOPY 0x00C000CAUL
// Index 0xBB clears bits 2 and 6, which makes it NOT source OR destination; the pattern plays no
// part.
#define MERGEPAINT 0x00BB0226UL
#define PATCOPY 0x00F00021UL
// Index 0xFB clears bit 2 alone, so it is pattern OR NOT source OR destination. Despite its name
// it needs a source, unlike PATCOPY and PATINVERT.
#define PATPAINT 0x00FB0A09UL
#define PATINVERT 0x005A0049UL
#define DSTINVERT 0x00550009UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

// Region results and combine modes.
#define ERROR 0
// An empty region is a success and not zero, so testing a region call's result for truth tells
// whether it worked, not whether any area is left.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The order of the sources matters here: the first region less the second.
#define RGN_DIFF 4
#define RGN_COPY 5

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, so a test of `align & TA_RIGHT` is also true for centred text. Mask
// with TA_CENTER and compare the result with 0, 2 or 6.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
// Contains the TA_BOTTOM bit (24 is 16 + 8); mask with TA_BASELINE and compare, as for the
// horizontal values.
#define TA_BASELINE 24

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// DrawText formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Vertical centring, like DT_BOTTOM, goes together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures instead of drawing: the result goes into the caller's rectangle, so pass a copy if the
// original is still needed.
#define DT_CALCRECT 0x00000400
// Without this an ampersand is taken as a mnemonic mark, underlining the next character, so text
// from users or files needs it to show "&" as it is.
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// Font weights, charsets, pitch and family.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
// Not zero: a LOGFONTA cleared to zeros asks for ANSI_CHARSET, not for this.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define GREEK_CHARSET 161
#define RUSSIAN_CHARSET 204
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// The family sits in the high four bits and the pitch in the low two, so the two are combined with
// OR: FIXED_PITCH | FF_MODERN is 0x31.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// The sense is the reverse of the name: in tmPitchAndFamily this bit is set for a variable-pitch
// font and clear for a fixed-pitch one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
// Counts the terminating NUL, so a face name has at most 31 characters.
#define LF_FACESIZE 32

// GetDeviceCaps indexes.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define RASTERCAPS 38
#define TECHNOLOGY 2
// An answer to TECHNOLOGY, as are DT_RASPRINTER and DT_METAFILE; they share the DT_ prefix with
// the DrawText formats but not their meaning.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define DT_METAFILE 5

// DIBs.
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
// Three DWORD colour masks follow the header where the colour table would start, so code that
// finds the pixels by offset must step over them.
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the DC's selected palette instead of RGBQUADs:
// 256 entries take 512 bytes, not 1024.
#define DIB_PAL_COLORS 1
// For CreateDIBitmap's `init`: without it the bitmap is created but the bits passed along are not
// copied in.
#define CBM_INIT 0x04L

// System colours.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

struct LOGPEN {
    UINT lopnStyle;
    // A POINT, but the pen's width is its x; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning follows lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN,
    // hence the pointer size.
    ULONG_PTR lbHatch;
};

struct LOGFONTA {
    // The sign chooses what is measured: positive is the cell height, negative the character
    // height without internal leading, 0 a default size. 12 points at 96 dots per inch is -(12 *
    // 96 / 72) = -16.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, counter-clockwise: 900 runs the text upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;
using LPLOGFONTA = LOGFONTA*;

struct TEXTMETRICA {
    // Ascent plus descent. Internal leading is already inside the ascent, while external leading
    // is extra: with ascent 13, descent 3 and external leading 1, the height is 16 and lines are
    // 17 apart.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;
using LPTEXTMETRICA = TEXTMETRICA*;

// Extends TEXTMETRICA so that a pointer to it can go to a FONTENUMPROCA. The callback may cast
// back only when the font type has TRUETYPE_FONTTYPE; otherwise the added fields are not there to
// read.
struct NEWTEXTMETRICA : TEXTMETRICA {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

// The LOGFONTA has to stay first: an enumeration callback gets a pointer to it and casts that to
// the whole structure.
struct ENUMLOGFONTA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[64];
    BYTE elfStyle[32];
};

using FONTENUMPROCA = int(CALLBACK*)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Rows are padded, to 2 bytes in CreateBitmap's input and to 4 in a DIB: a monochrome row 10
    // pixels wide takes 2 bytes in the one and 4 in the other. Step by this, not by the width.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// Blue comes first, the reverse of COLORREF and PALETTEENTRY, so entries must be converted field
// by field, not copied as a DWORD.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// A row takes ((biWidth * biBitCount + 31) / 32) * 4 bytes when uncompressed: 5 pixels of 24 bits
// are 120 bits, padded to 16 bytes.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the first row in memory is the bottom one, negative the top one. Take the
    // absolute value before using it as a size.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 stands for the full table at 8 bits or fewer, so 256 colours for an 8-bit DIB, not none.
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of any length, so sizeof(BITMAPINFO) has room for one colour. An 8-bit
    // DIB with a full table needs 40 + 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    // First, so that GetObjectA asked for sizeof(BITMAP) bytes can fill just this part.
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries entries; allocate for the rest. 16 colours take 4 + 16 * 4 = 68
    // bytes.
    PALETTEENTRY palPalEntry[1];
};

struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};

struct RGNDATA {
    RGNDATAHEADER rdh;
    // Holds rdh.nCount RECTs, so a region of 3 rectangles takes 32 + 3 * 16 = 80 bytes. Ask
    // GetRegionData for the size with null `data` first, then allocate.
    char Buffer[1];
};

extern "C" {
// Device contexts and their state.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
PLATFORM_API HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode);
PLATFORM_API BOOL DeleteDC(HDC dc);
PLATFORM_API int SaveDC(HDC dc);
// A positive `saved` is a level SaveDC returned, a negative one counts back from the latest, -1
// being the last save. Levels saved after the restored one are lost.
PLATFORM_API BOOL RestoreDC(HDC dc, int saved);
PLATFORM_API int GetDeviceCaps(HDC dc, int index);
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Mapping.
PLATFORM_API int SetMapMode(HDC dc, int mode);
PLATFORM_API int GetMapMode(HDC dc);
// A logical point maps to (x - window origin) * viewport extent / window extent + viewport origin.
// With window origin 100, extents 1000 and 500 and viewport origin 20, x = 300 gives 200 * 500 /
// 1000 + 20 = 120.
PLATFORM_API BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
PLATFORM_API BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
PLATFORM_API BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
PLATFORM_API BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
PLATFORM_API BOOL GetWindowOrgEx(HDC dc, LPPOINT org);
PLATFORM_API BOOL GetWindowExtEx(HDC dc, LPSIZE ext);
PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT org);
PLATFORM_API BOOL GetViewportExtEx(HDC dc, LPSIZE ext);
// Converts the points in place. A rectangle passed as two points can come back with top above
// bottom in value where y grows upwards, so reorder it before testing for emptiness.
PLATFORM_API BOOL DPtoLP(HDC dc, LPPOINT points, int count);
PLATFORM_API BOOL LPtoDP(HDC dc, LPPOINT points, int count);

// Colours and modes.
PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API int SetBkMode(HDC dc, int mode);
PLATFORM_API int GetBkMode(HDC dc);
PLATFORM_API int SetROP2(HDC dc, int mode);
PLATFORM_API int GetROP2(HDC dc);
PLATFORM_API int SetPolyFillMode(HDC dc, int mode);
PLATFORM_API int SetStretchBltMode(HDC dc, int mode);
PLATFORM_API UINT SetTextAlign(HDC dc, UINT align);
PLATFORM_API UINT GetTextAlign(HDC dc);
PLATFORM_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
PLATFORM_API COLORREF GetNearestColor(HDC dc, COLORREF color);

// Objects.
PLATFORM_API HGDIOBJ GetStockObject(int index);
// Returns the object that was selected before; keep it and select it back before deleting yours or
// the DC.
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API int GetObjectA(HGDIOBJ object, int size, LPVOID out);
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* pen);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* font);
PLATFORM_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                               DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                               DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* palette);
PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
// Copies up to `count` entries from `start`; the number copied (the entry
// count when `entries` is null), 0 for a bad palette.
PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// The entry nearest to an RGB colour (squared distance, lowest index on a
// tie); CLR_INVALID for a bad or empty palette.
PLATFORM_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
PLATFORM_API UINT RealizePalette(HDC dc);
// True-colour surfaces keep exact colours, so there is nothing to remap.
PLATFORM_API BOOL UpdateColors(HDC dc);

// Bitmaps and DIBs.
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                      DWORD offset);
PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                    const BITMAPINFO* info, UINT usage);
// With null `bits` it fills in the header of `info` instead of copying rows, which is how a caller
// learns the size to allocate.
PLATFORM_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
PLATFORM_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                           UINT usage);
PLATFORM_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                               int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
PLATFORM_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT start,
                                   UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
PLATFORM_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
// Call it before touching a DIB section's pixels directly, so that drawing already asked for has
// reached them.
PLATFORM_API BOOL GdiFlush(void);

// Blits.
PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                             int srcWidth, int srcHeight, DWORD rop);
PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// Regions and clipping.
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect);
PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
PLATFORM_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// `dest` must be an existing region, whose old contents are replaced, and may also be one of the
// sources. `b` is not used with RGN_COPY.
PLATFORM_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
PLATFORM_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
PLATFORM_API int OffsetRgn(HRGN region, int dx, int dy);
PLATFORM_API int GetRgnBox(HRGN region, LPRECT box);
PLATFORM_API BOOL PtInRegion(HRGN region, int x, int y);
PLATFORM_API BOOL RectInRegion(HRGN region, const RECT* rect);
PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
PLATFORM_API DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);
PLATFORM_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
PLATFORM_API BOOL PaintRgn(HDC dc, HRGN region);
PLATFORM_API BOOL InvertRgn(HDC dc, HRGN region);
PLATFORM_API BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
// The DC takes a copy, so the caller still owns `region` and deletes it; null removes the clip.
// The region is in device units, while IntersectClipRect takes logical ones.
PLATFORM_API int SelectClipRgn(HDC dc, HRGN region);
PLATFORM_API int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int OffsetClipRgn(HDC dc, int dx, int dy);
PLATFORM_API int GetClipBox(HDC dc, LPRECT box);
// Copies into an existing region and answers 1, or 0 when the DC has no clip region, or -1 on
// failure; 0 is not an error here.
PLATFORM_API int GetClipRgn(HDC dc, HRGN region);
PLATFORM_API BOOL PtVisible(HDC dc, int x, int y);
PLATFORM_API BOOL RectVisible(HDC dc, const RECT* rect);

// Shapes.
PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
// The end point itself is not drawn, so joined lines do not paint their shared point twice, which
// matters with R2_XORPEN. The current position moves there.
PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
PLATFORM_API BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos);
PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count);
PLATFORM_API BOOL Polygon(HDC dc, const POINT* points, int count);
// `points` is one run cut up by `counts`: counts of 4 and 3 take points 0 to 3, then 4 to 6.
// `polygons` is the length of `counts`.
PLATFORM_API BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
PLATFORM_API BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
PLATFORM_API BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
PLATFORM_API BOOL InvertRect(HDC dc, const RECT* rect);
// Drawn by XOR, so a second call with the same rectangle removes it; an unpaired call leaves a
// stray frame.
PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT* rect);

// Fonts and text.
PLATFORM_API BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
PLATFORM_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
PLATFORM_API BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, LPSIZE size);
// Both ends are included, so `widths` needs last - first + 1 entries: 'A' to 'Z' takes 26.
PLATFORM_API BOOL GetCharWidthA(HDC dc, UINT first, UINT last, LPINT widths);
PLATFORM_API int GetTextFaceA(HDC dc, int count, LPSTR face);
PLATFORM_API BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
PLATFORM_API BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                              const INT* dx);
PLATFORM_API int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
PLATFORM_API int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
PLATFORM_API int EnumFontsA(HDC dc, LPCSTR face, FONTENUMPROCA proc, LPARAM data);
PLATFORM_API int SetTextCharacterExtra(HDC dc, int extra);

// System colours.
PLATFORM_API DWORD GetSysColor(int index);
// The brush belongs to the system, so callers do not delete it.
PLATFORM_API HBRUSH GetSysColorBrush(int index);
PLATFORM_API BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colors);

// Rectangle helpers (user32 in Win32, needed by drawing code everywhere).
PLATFORM_API BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
PLATFORM_API BOOL CopyRect(LPRECT dest, const RECT* src);
PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
// Left and top are inside, right and bottom are not, so a point on the edge two rectangles share
// belongs to one of them.
PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point);
PLATFORM_API BOOL OffsetRect(LPRECT rect, int dx, int dy);
// Moves every side outwards, so dx = 2 makes the rectangle 4 wider; negative values shrink it.
PLATFORM_API BOOL InflateRect(LPRECT rect, int dx, int dy);
PLATFORM_API BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b);
PLATFORM_API BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b);
// The result has to be a rectangle, so `b` is cut away only where it spans `a` completely in one
// direction; a hole or a corner leaves `a` whole.
PLATFORM_API BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b);
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b);
}

// The drawing-object handle types convert to HGDIOBJ where the calls take
// any object, as they do implicitly in the C interface.
template <class H>
concept GdiObjectHandle = std::is_same_v<H, HPEN> || std::is_same_v<H, HBRUSH> || std::is_same_v<H, HFONT> ||
                          std::is_same_v<H, HBITMAP> || std::is_same_v<H, HRGN> || std::is_same_v<H, HPALETTE> ||
                          std::is_same_v<H, HDC> || std::is_same_v<H, HMETAFILE>;

template <GdiObjectHandle H>
inline HGDIOBJ SelectObject(HDC dc, H object) {
    // The cast makes the argument an exact match for the plain function, which overload resolution
    // prefers to a template, so the call goes there and does not recurse.
    return SelectObject(dc, reinterpret_cast<HGDIOBJ>(object));
}
template <GdiObjectHandle H>
inline BOOL DeleteObject(H object) {
    return DeleteObject(reinterpret_cast<HGDIOBJ>(object));
}
template <GdiObjectHandle H>
inline int GetObjectA(H object, int size, LPVOID out) {
    return GetObjectA(reinterpret_cast<HGDIOBJ>(object), size, out);
}
template <GdiObjectHandle H>
inline DWORD GetObjectType(H object) {
    return GetObjectType(reinterpret_cast<HGDIOBJ>(object));
}

// From here on the preprocessor replaces the bare name wherever it stands, including members of
// other classes called GetObject, so including this header can rename them.
#define GetObject GetObjectA
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define CreateIC CreateICA
#define GetTextMetrics GetTextMetricsA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPointA
#define GetCharWidth GetCharWidthA
#define GetTextFace GetTextFaceA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define DrawText DrawTextA
#define EnumFontFamilies EnumFontFamiliesA
#define EnumFonts EnumFontsA

// Helpers for the window manager and the display backends.
namespace platform {
// The screen's resolution in dots per inch when the desktop gives none.
constexpr int kDefaultScreenDpi = 96;
// The screen's resolution: what the installed source gives (asked once, on
// first use), else kDefaultScreenDpi.
PLATFORM_API int ScreenDpi();
// Where the screen resolution comes from; the display layer installs the
// desktop's. A source answering 0 does not know it. Installing asks anew.
PLATFORM_API void SetScreenDpiSource(int (*source)());
// A length meant for 96 dots per inch, at the screen's resolution.
PLATFORM_API int ScaleToScreen(int length);

// A 32-bit colour bitmap that a display surface or window uses.
PLATFORM_API HBITMAP CreateSurfaceBitmap(int width, int height);
// Pixels of a bitmap as 0x00RRGGBB words, row by row; null for a bad handle.
PLATFORM_API uint32_t* BitmapPixels(HBITMAP bitmap, int* width, int* height, int* strideBytes);
// A DC drawing into `target` with device point (0,0) at `origin` of the
// bitmap, clipped to `visible` (device coordinates, null: the whole bitmap).
// DeleteDC releases it; the bitmap stays.
PLATFORM_API HDC CreateDeviceDC(HBITMAP target, POINT origin, HRGN visible);
// Resets a device DC for reuse: mapping, objects and clip back to defaults.
PLATFORM_API void ResetDeviceDC(HDC dc, POINT origin, HRGN visible);
// Moves a device DC (a window's own DC) onto `target` at `origin`, keeping
// its drawing state: the window's surface may have been replaced since.
PLATFORM_API void MoveDeviceDC(HDC dc, HBITMAP target, POINT origin, HRGN visible);
// The bitmap a DC draws into (a device DC's target, a memory DC's selection).
PLATFORM_API HBITMAP DeviceBitmap(HDC dc);
// Writes a bitmap as a PNG file; false when it cannot.
PLATFORM_API bool SaveBitmapPng(HBITMAP bitmap, const char* path);
// Face a Windows face name is drawn with ("Arial" -> "Liberation Sans").
PLATFORM_API const char* MappedFontFace(const char* face);
}  // namespace platform
