// Pictures the system draws itself: the standard icons and cursor, the
// OBM_ bitmaps and the tool bar's standard button strips. All are plain
// shapes on a key colour that becomes the mask.
#include <functional>

#include "icon_objects.h"
#include "platform/win_commctrl.h"
#include "platform/win_menus.h"

namespace platform::user {
namespace {

// Canvases for icons, cursors and tool bar strips start out filled with this colour, and whatever
// keeps it counts as background. No visible part of a picture may use it, or IconFromCanvas would
// turn that part into mask.
constexpr COLORREF kKey = kStandardMaskColour;
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kGrey = RGB(128, 128, 128);
constexpr COLORREF kNavy = RGB(0, 0, 128), kRed = RGB(192, 0, 0), kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlue = RGB(0, 64, 192), kGreen = RGB(0, 128, 0), kBrown = RGB(192, 160, 0);

// A memory DC over a fresh bitmap filled with one colour.
class Canvas {
public:
    // CreateBitmap gets no initial bits, so the contents are undefined until Box fills them. A new
    // memory DC holds a placeholder bitmap, kept in old_ because ours must be deselected before it
    // can be deleted or used in another DC.
    Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
        bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
        Box(0, 0, width, height, fill);
    }
    // The bitmap is deselected first, as GDI does not delete one that a DC still holds. After
    // Take, bitmap_ is null and just the DC is left to free; selecting old_ a second time changes
    // nothing.
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        if (bitmap_) DeleteObject(bitmap_);
    }
    // A copy would hold the same DC and bitmap and free them twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    // FillRect leaves out the right and bottom edges: Box(2, 4, 30, 9) paints x 2 to 29 and y 4 to
    // 8. Boxes that share an edge coordinate therefore touch without overlapping.
    void Box(int left, int top, int right, int bottom, COLORREF colour) {
        RECT r{left, top, right, bottom};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    // The border lies one pixel wide just inside the rectangle, so Frame after Box with the same
    // coordinates outlines that box. In the other order Box would paint over the border.
    void Frame(int left, int top, int right, int bottom, COLORREF colour) {
        RECT r{left, top, right, bottom};
        HBRUSH brush = CreateSolidBrush(colour);
        FrameRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    // Polygon joins the last point to the first by itself and, unlike Box, draws its outline
    // through the largest x and y given. The old pen and brush go back before the new ones are
    // deleted, since GDI objects must not be deleted while selected.
    void Shape(std::initializer_list<POINT> points, COLORREF fill, COLORREF outline) {
        HPEN pen = CreatePen(PS_SOLID, 1, outline);
        HBRUSH brush = CreateSolidBrush(fill);
        HGDIOBJ oldPen = SelectObject(dc_, pen), oldBrush = SelectObject(dc_, brush);
        Polygon(dc_, points.begin(), static_cast<int>(points.size()));
        SelectObject(dc_, oldPen);
        SelectObject(dc_, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    // The right and bottom edges of the bounding box are excluded: Round(1, 1, 31, 31) spans
    // pixels 1 to 30 both ways, which centres it on a 32-pixel icon.
    void Round(int left, int top, int right, int bottom, COLORREF fill, COLORREF outline) {
        HPEN pen = CreatePen(PS_SOLID, 1, outline);
        HBRUSH brush = CreateSolidBrush(fill);
        HGDIOBJ oldPen = SelectObject(dc_, pen), oldBrush = SelectObject(dc_, brush);
        Ellipse(dc_, left, top, right, bottom);
        SelectObject(dc_, oldPen);
        SelectObject(dc_, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    // With a one-pixel pen LineTo stops short of its end point, so a line from y 10 to y 14
    // colours rows 10 to 13.
    void Line(int x1, int y1, int x2, int y2, COLORREF colour, int width = 1) {
        HPEN pen = CreatePen(PS_SOLID, width, colour);
        HGDIOBJ old = SelectObject(dc_, pen);
        MoveToEx(dc_, x1, y1, nullptr);
        LineTo(dc_, x2, y2);
        SelectObject(dc_, old);
        DeleteObject(pen);
    }
    void Glyph(const char* text, int left, int top, int right, int bottom, COLORREF colour, int height) {
        // A negative height asks for the size of the characters themselves, without the font's
        // internal leading.
        HFONT font = CreateFontA(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ old = SelectObject(dc_, font);
        // An opaque background would put a filled box behind the character, over the shape already
        // drawn there.
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, colour);
        RECT r{left, top, right, bottom};
        DrawTextA(dc_, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc_, old);
        DeleteObject(font);
    }
    // BF_RECT draws the four sides and leaves the middle alone, so the fill colour stays and an
    // arrow or cross can go on top.
    void Edge(UINT edge) {
        RECT r{0, 0, width_, height_};
        DrawEdge(dc_, &r, edge, BF_RECT);
    }
    // Hands the bitmap over (deselected from the DC).
    HBITMAP Take() {
        // A bitmap can be selected into one DC at a time, so it must leave this one before the
        // caller uses it elsewhere. The caller now owns it, and later drawing on the canvas would
        // miss it.
        SelectObject(dc_, old_);
        HBITMAP b = bitmap_;
        bitmap_ = nullptr;
        return b;
    }

private:
    int width_, height_;
    HBITMAP bitmap_;
    HDC dc_;
    HGDIOBJ old_;
};

// Uses the canvas up: its bitmap is taken, read into image.color and deleted, so one canvas gives
// one image.
IconImage IconFromCanvas(Canvas& canvas, int size, bool isIcon, POINT hotspot) {
    IconImage image;
    HBITMAP bitmap = canvas.Take();
    PixelsFromBitmap(bitmap, image.width, image.height, image.color);
    DeleteObject(bitmap);
    image.isIcon = isIcon;
    image.hotspot = hotspot;
    image.mask.resize(image.color.size());
    // A COLORREF has red in its lowest byte, while these pixels have blue there, so the key is
    // rebuilt as 0x00RRGGBB. Navy, for instance, is 0x800000 as a COLORREF and 0x000080 as a
    // pixel.
    const uint32_t key = (GetRValue(kKey) << 16) | (GetGValue(kKey) << 8) | GetBValue(kKey);
    for (size_t i = 0; i < image.color.size(); ++i) {
        // The match is exact: a pixel one step away from the key stays part of the picture.
        image.mask[i] = image.color[i] == key;
        // By the Windows icon convention a set mask with black colour leaves the screen as it is;
        // the key colour left here would be mixed into it.
        if (image.mask[i]) image.color[i] = 0;
    }
    (void)size;
    return image;
}

// ---- Standard icons and the cursor ---------------------------------------

void DrawSystemIcon(Canvas& c, int id) {
    // The coordinates assume the 32 by 32 canvas of SystemIconImage. IDI_APPLICATION, 32512, has
    // no case of its own and reaches the default together with unknown ids.
    switch (id) {
    case 32513:  // hand: a red disc with a white cross
        c.Round(1, 1, 31, 31, kRed, kBlack);
        c.Line(10, 10, 22, 22, kWhite, 3);
        c.Line(22, 10, 10, 22, kWhite, 3);
        break;
    case 32514:  // question
        c.Round(1, 1, 31, 31, kBlue, kBlack);
        c.Glyph("?", 1, 1, 31, 31, kWhite, 22);
        break;
    case 32515:  // exclamation: a yellow triangle
        c.Shape({{16, 1}, {31, 30}, {1, 30}}, kYellow, kBlack);
        // The text box starts at y 8, not at the tip, so the mark is centred near y 19, where the
        // triangle is wide enough to hold it.
        c.Glyph("!", 1, 8, 31, 30, kBlack, 18);
        break;
    case 32516:  // asterisk: information
        c.Round(1, 1, 31, 31, kBlue, kBlack);
        c.Glyph("i", 1, 1, 31, 31, kWhite, 22);
        break;
    default:  // application: a window
        c.Box(2, 4, 30, 28, kWhite);
        // The title bar covers the top five rows of the white body, and the frame comes last so
        // that neither box hides it.
        c.Box(2, 4, 30, 9, kNavy);
        c.Frame(2, 4, 30, 28, kBlack);
        break;
    }
}

// ---- OBM_ bitmaps -----------------------------------------------------------

enum class ArrowShape { Up, Down, Left, Right };

// r is half the length of the base and r / 2, rounded down, is the distance from the centre to
// base and tip. Up at (8, 8) with r 4 has its base from (4, 10) to (12, 10) and its tip at (8, 6).
void Triangle(Canvas& c, ArrowShape a, int cx, int cy, int r, COLORREF colour) {
    switch (a) {
    case ArrowShape::Up: c.Shape({{cx - r, cy + r / 2}, {cx + r, cy + r / 2}, {cx, cy - r / 2}}, colour, colour); break;
    case ArrowShape::Down: c.Shape({{cx - r, cy - r / 2}, {cx + r, cy - r / 2}, {cx, cy + r / 2}}, colour, colour); break;
    case ArrowShape::Left: c.Shape({{cx + r / 2, cy - r}, {cx + r / 2, cy + r}, {cx - r / 2, cy}}, colour, colour); break;
    case ArrowShape::Right: c.Shape({{cx - r / 2, cy - r}, {cx - r / 2, cy + r}, {cx + r / 2, cy}}, colour, colour); break;
    }
}

// System colours are read at the time of the call, so a bitmap made earlier does not follow a
// later colour change.
HBITMAP ScrollArrow(ArrowShape a, bool pressed) {
    Canvas c(16, 16, GetSysColor(COLOR_BTNFACE));
    c.Edge(pressed ? EDGE_SUNKEN : EDGE_RAISED);
    // A pressed arrow moves one pixel right and down with the sunken edge. Its points then reach
    // 13 at most, still clear of the two-pixel edge at 14 and 15.
    const int shift = pressed ? 1 : 0;
    Triangle(c, a, 8 + shift, 8 + shift, 4, GetSysColor(COLOR_BTNTEXT));
    return c.Take();
}

// Monochrome pictures: black on white.
HBITMAP Monochrome(Canvas& c) {
    // Empties the canvas, copies the pixels out and deletes the colour bitmap; the result is a
    // second, separate bitmap.
    HBITMAP colour = c.Take();
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    PixelsFromBitmap(colour, w, h, pixels);
    DeleteObject(colour);
    return BitmapFromPixels(w, h, pixels, true);
}

// The picture is square, with the menu check mark's width as its side.
HBITMAP CheckMark() {
    const int side = LOWORD(GetMenuCheckMarkDimensions());
    Canvas c(side, side, kWhite);
    const int s = side;
    // The points are tenths of the side, multiplied before dividing so that little is lost to
    // rounding. For a side of 15 the tick runs from (3, 7) to (6, 10) and up to (12, 4).
    c.Line(s * 2 / 10, s / 2, s * 4 / 10, s * 7 / 10, kBlack, 2);
    c.Line(s * 4 / 10, s * 7 / 10, s * 8 / 10, s * 3 / 10, kBlack, 2);
    return Monochrome(c);
}

HBITMAP MenuArrow() {
    Canvas c(8, 8, kWhite);
    Triangle(c, ArrowShape::Right, 4, 4, 3, kBlack);
    return Monochrome(c);
}

// Unlike ScrollArrow this draws no edge, just the arrow on the button face.
HBITMAP ComboArrow() {
    Canvas c(16, 16, GetSysColor(COLOR_BTNFACE));
    Triangle(c, ArrowShape::Down, 8, 8, 4, GetSysColor(COLOR_BTNTEXT));
    return c.Take();
}

HBITMAP CloseBox() {
    Canvas c(16, 16, GetSysColor(COLOR_BTNFACE));
    c.Edge(EDGE_RAISED);
    c.Line(4, 4, 11, 11, GetSysColor(COLOR_BTNTEXT), 2);
    c.Line(11, 4, 4, 11, GetSysColor(COLOR_BTNTEXT), 2);
    return c.Take();
}

// ---- Tool bar strips ---------------------------------------------------------

using Picture = std::function<void(Canvas&, int)>;  // draws at x offset

void PageShape(Canvas& c, int x) { c.Shape({{x + 3, 1}, {x + 10, 1}, {x + 13, 4}, {x + 13, 14}, {x + 3, 14}}, kWhite, kBlack); }
void Folder(Canvas& c, int x) {
    c.Shape({{x + 1, 3}, {x + 6, 3}, {x + 7, 5}, {x + 14, 5}, {x + 14, 13}, {x + 1, 13}}, kBrown, kBlack);
}
void Lens(Canvas& c, int x) {
    c.Round(x + 1, 1, x + 10, 10, kWhite, kBlack);
    c.Line(x + 9, 9, x + 14, 14, kBlack, 2);
}
void Printer(Canvas& c, int x) {
    c.Box(x + 4, 1, x + 12, 7, kWhite);
    c.Frame(x + 4, 1, x + 12, 7, kBlack);
    c.Box(x + 1, 7, x + 15, 13, kGrey);
    c.Frame(x + 1, 7, x + 15, 13, kBlack);
}
// The tip sits at x + 3 or x + 13, and the head widens over four pixels back towards the shaft, so
// one shape serves both undo and redo.
void Bent(Canvas& c, int x, bool left) {
    const int tip = left ? x + 3 : x + 13;
    c.Line(x + 4, 10, x + 12, 10, kBlue, 2);
    c.Shape({{tip, 10}, {left ? tip + 4 : tip - 4, 6}, {left ? tip + 4 : tip - 4, 14}}, kBlue, kBlue);
}
// Rows lie three pixels apart from y 3: four rows use y 3, 6, 9 and 12.
void LinesShape(Canvas& c, int x, int rows) {
    for (int i = 0; i < rows; ++i) c.Line(x + 2, 3 + i * 3, x + 14, 3 + i * 3, kBlack);
}
void Tiles(Canvas& c, int x, int size) {
    // Tiles keep two pixels between them and stay inside 2 to 14. Size 5 starts at 2 and 9, giving
    // two by two; size 2 starts at 2, 6 and 10, giving three by three.
    for (int ty = 2; ty + size <= 14; ty += size + 2)
        for (int tx = 2; tx + size <= 14; tx += size + 2) c.Box(x + tx, ty, x + tx + size, ty + size, kBlue);
}
// The three lines end at y 9 and the arrow starts at y 10, so they do not collide. The arrow's
// colour is all that tells the sort pictures apart.
void Sort(Canvas& c, int x, COLORREF colour) {
    LinesShape(c, x, 3);
    c.Shape({{x + 11, 10}, {x + 15, 10}, {x + 13, 14}}, colour, colour);
}

// A picture's position is its image index in the strip and follows the STD_ constants, from
// STD_CUT at 0 to STD_PRINT at 14. Inserting or reordering entries would give buttons the wrong
// picture.
const std::vector<Picture>& StandardPictures() {
    static const std::vector<Picture> pictures = {
        [](Canvas& c, int x) { c.Line(x + 3, 2, x + 11, 12, kBlack); c.Line(x + 11, 2, x + 3, 12, kBlack);  // cut
                               // The white rings go on after the blades and cover their lower
                               // ends.
                               c.Round(x + 1, 10, x + 6, 15, kWhite, kBlack); c.Round(x + 9, 10, x + 14, 15, kWhite, kBlack); },
        [](Canvas& c, int x) { PageShape(c, x - 2); c.Shape({{x + 5, 4}, {x + 14, 4}, {x + 14, 15}, {x + 5, 15}}, kWhite, kBlack); },
        [](Canvas& c, int x) { c.Box(x + 2, 2, x + 12, 14, kBrown); c.Frame(x + 2, 2, x + 12, 14, kBlack);  // paste
                               c.Shape({{x + 7, 6}, {x + 15, 6}, {x + 15, 15}, {x + 7, 15}}, kWhite, kBlack); },
        [](Canvas& c, int x) { Bent(c, x, true); },   // undo
        [](Canvas& c, int x) { Bent(c, x, false); },  // redo
        [](Canvas& c, int x) { c.Line(x + 3, 3, x + 12, 12, kRed, 2); c.Line(x + 12, 3, x + 3, 12, kRed, 2); },
        [](Canvas& c, int x) { PageShape(c, x); },
        [](Canvas& c, int x) { Folder(c, x); },
        [](Canvas& c, int x) { c.Box(x + 1, 1, x + 15, 15, kNavy); c.Box(x + 4, 2, x + 12, 7, kWhite);  // save
                               c.Box(x + 5, 10, x + 11, 15, kGrey); },
        [](Canvas& c, int x) { PageShape(c, x); Lens(c, x + 2); },                    // print preview
        [](Canvas& c, int x) { PageShape(c, x); LinesShape(c, x + 2, 3); },               // properties
        [](Canvas& c, int x) { c.Glyph("?", x, 0, x + 16, 16, kNavy, 14); },     // help
        [](Canvas& c, int x) { Lens(c, x); },                                    // find
        [](Canvas& c, int x) { Lens(c, x); c.Line(x + 10, 2, x + 15, 2, kRed, 2); },  // replace
        [](Canvas& c, int x) { Printer(c, x); },
    };
    return pictures;
}

// The order follows the VIEW_ constants, from VIEW_LARGEICONS at 0 to VIEW_VIEWMENU at 12.
const std::vector<Picture>& ViewPictures() {
    static const std::vector<Picture> pictures = {
        [](Canvas& c, int x) { Tiles(c, x, 5); },      // large icons
        [](Canvas& c, int x) { Tiles(c, x, 2); },      // small icons
        [](Canvas& c, int x) { LinesShape(c, x, 4); },      // list
        [](Canvas& c, int x) { LinesShape(c, x, 4); c.Line(x + 7, 2, x + 7, 13, kBlack); },  // details
        [](Canvas& c, int x) { Sort(c, x, kBlue); },   // sort by name
        [](Canvas& c, int x) { Sort(c, x, kGreen); },  // by size
        [](Canvas& c, int x) { Sort(c, x, kRed); },    // by date
        [](Canvas& c, int x) { Sort(c, x, kBrown); },  // by type
        [](Canvas& c, int x) { Folder(c, x); Triangle(c, ArrowShape::Up, x + 8, 9, 3, kBlack); },
        [](Canvas& c, int x) { c.Box(x + 2, 3, x + 14, 10, kGrey); c.Line(x + 8, 10, x + 8, 14, kBlack); },
        [](Canvas& c, int x) { c.Box(x + 2, 3, x + 14, 10, kGrey); c.Line(x + 3, 14, x + 13, 2, kRed, 2); },
        [](Canvas& c, int x) { Folder(c, x); c.Glyph("*", x + 6, 4, x + 16, 14, kYellow, 10); },
        [](Canvas& c, int x) { LinesShape(c, x, 2); Triangle(c, ArrowShape::Down, x + 8, 12, 3, kBlack); },
    };
    return pictures;
}

// The order follows the HIST_ constants, starting with HIST_BACK at 0.
const std::vector<Picture>& HistoryPictures() {
    static const std::vector<Picture> pictures = {
        [](Canvas& c, int x) { Triangle(c, ArrowShape::Left, x + 8, 8, 5, kGreen); },
        [](Canvas& c, int x) { Triangle(c, ArrowShape::Right, x + 8, 8, 5, kGreen); },
        [](Canvas& c, int x) { c.Round(x + 2, 2, x + 14, 14, kYellow, kBlack); },  // favourites
        [](Canvas& c, int x) { Folder(c, x); c.Round(x + 8, 7, x + 15, 14, kYellow, kBlack); },
        [](Canvas& c, int x) { c.Round(x + 1, 1, x + 15, 15, kWhite, kBlack); c.Line(x + 8, 8, x + 8, 3, kBlack);  // history
                               c.Line(x + 8, 8, x + 12, 8, kBlack); },
    };
    return pictures;
}

}  // namespace

// For a cursor the id is not looked at: each one gets the same arrow. Icons carry their centre as
// the hot spot.
IconImage SystemIconImage(int id, bool icon) {
    Canvas c(32, 32, kKey);
    if (icon) {
        DrawSystemIcon(c, id);
        return IconFromCanvas(c, 32, true, POINT{16, 16});
    }
    // Cursors: the arrow, pointing at its hot spot.
    c.Shape({{0, 0}, {0, 17}, {4, 13}, {7, 20}, {9, 19}, {6, 12}, {11, 12}}, kWhite, kBlack);
    // The hot spot is the arrow's first point, its tip; moving the shape means moving this too.
    return IconFromCanvas(c, 32, false, POINT{0, 0});
}

// Each call draws a new bitmap, which belongs to the caller. The ids ending in D are the pressed
// arrows, and an unknown id gives null.
HBITMAP SystemBitmap(int id) {
    switch (id) {
    case OBM_CHECK: return CheckMark();
    case OBM_MNARROW: return MenuArrow();
    case OBM_COMBO: return ComboArrow();
    case OBM_CLOSE: return CloseBox();
    case OBM_UPARROW: return ScrollArrow(ArrowShape::Up, false);
    case OBM_DNARROW: return ScrollArrow(ArrowShape::Down, false);
    case OBM_LFARROW: return ScrollArrow(ArrowShape::Left, false);
    case OBM_RGARROW: return ScrollArrow(ArrowShape::Right, false);
    case OBM_UPARROWD: return ScrollArrow(ArrowShape::Up, true);
    case OBM_DNARROWD: return ScrollArrow(ArrowShape::Down, true);
    case OBM_LFARROWD: return ScrollArrow(ArrowShape::Left, true);
    case OBM_RGARROWD: return ScrollArrow(ArrowShape::Right, true);
    default: return nullptr;
    }
}

// Returns a new bitmap the caller owns and sets count to its number of pictures; an unknown id
// gives null and a count of 0. The background keeps the key colour, as no mask is made here.
HBITMAP StandardToolbarBitmap(UINT_PTR id, int& count) {
    const std::vector<Picture>* pictures = nullptr;
    constexpr int side = 16;
    switch (id) {
    case IDB_STD_SMALL_COLOR: case IDB_STD_LARGE_COLOR: pictures = &StandardPictures(); break;
    case IDB_VIEW_SMALL_COLOR: case IDB_VIEW_LARGE_COLOR: pictures = &ViewPictures(); break;
    case IDB_HIST_SMALL_COLOR: case IDB_HIST_LARGE_COLOR: pictures = &HistoryPictures(); break;
    default: count = 0; return nullptr;
    }
    count = static_cast<int>(pictures->size());
    Canvas c(side * count, side, kKey);
    // Picture i fills the cell from x = 16 * i. Nothing clips it there, so pixels drawn at offset
    // 16 or beyond land in the next cell.
    for (int i = 0; i < count; ++i) (*pictures)[static_cast<size_t>(i)](c, i * side);
    HBITMAP strip = c.Take();
    // In each pair of IDB_ ids the small strip is even and the large one is the odd number after
    // it.
    if (id % 2 == 0) return strip;
    // Large strips: the small pictures at 24 pixels.
    constexpr int kLarge = 24;
    HBITMAP large = CreateBitmap(kLarge * count, kLarge, 1, 32, nullptr);
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, strip), oldTo = SelectObject(to, large);
    // COLORONCOLOR repeats pixels instead of blending them. Blended edges would hold shades close
    // to the key that no longer match it.
    SetStretchBltMode(to, COLORONCOLOR);
    // The scale is exactly 3 to 2, so the cell boundary at 16 * i lands on 24 * i and pictures do
    // not run into each other.
    StretchBlt(to, 0, 0, kLarge * count, kLarge, from, 0, 0, side * count, side, SRCCOPY);
    // Both bitmaps leave their DCs first, so that strip can be deleted and large handed over free
    // for use.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(strip);
    return large;
}

}  // namespace platform::user
